/*
 * Replaces a window's saved draft in an order that keeps the older copy until the new one is
 * stored; a refusal or a failed store leaves both that copy and draft_mid as they were.
 */
#include "ui/common/LocalDrafts.h"

#include "core/compose.h"
#include "core/lang.h"
#include "core/message_cache.h"
#include "core/message_arrival.h"
#include "core/message_cleanup.h"
#include "core/prefs.h"
#include "core/text.h"
#include "forms/status.h"
#include "net/cons_calls.h"

namespace cl::ui {

bool SaveLocalDraft(StatusBar* status, int& draft_mid, const std::function<message()>& make) {
    if (!Prefs().save_messages_to_disk) {
        StatusText(status,
                   LangAnsiStringf("You must have enabled the \"%s\" preference to do that",
                                   alang_get("Save copies of old instant messages on local disk drive").c_str()),
                   true);
        return false;
    }
    // Called only past the preference test, so a refused save builds no record.
    const message m = make();
    // Told as saved only once the cache holds it on disk.
    if (!StoreLocalDraft(m)) {
        const std::string reason =
            LangAnsiStringf("Can't save to %s", MessageCacheFile("messages.dat").c_str());
        StatusText(status, LangAnsiStringf("Message draft could not be saved - %s", reason.c_str()), true);
        return false;
    }
    // Zero or less means no earlier draft. With draft_mid 41 and a new mid of 57, 41 is deleted
    // and draft_mid becomes 57.
    if (draft_mid > 0) TMain_Menu::MessageIDDeleted(draft_mid);
    draft_mid = m.mid;
    StatusText2(status, "");
    StatusText(status, alang_get("Draft saved"));
    return true;
}

}  // namespace cl::ui
