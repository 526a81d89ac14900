#include "ui/main/MivraMainRecent.h"

#include "core/friend_changes.h"
#include "core/lang.h"
#include "core/message_view.h"
#include "core/log.h"
#include "core/message_list.h"
#include "core/message_users.h"
#include "core/replies.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "forms/wutil.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/tray/TrayCommands.h"

namespace cl::TMain_Menu {

void GetUserMessageHistory(const user& u, int& from_index, int& to_index) {
    from_index = to_index = -1;
    for (int i = messages_len - 1; i >= 0 && (from_index < 0 || to_index < 0); i--) {
        const message& m = *messages[i];
        if (!IsSentMessage(m)) {
            if (from_index < 0 && SameUser(m.from, u)) from_index = i;
            continue;
        }
        if (to_index >= 0) continue;
        for (const user& r : TMain::GetRecipients(m, true, false))
            if (SameUser(r, u)) to_index = i;
    }
}

void MostRecentMessageDoUser(const user& u, int mode) {
    CL_FN("TMain_Menu::MostRecentMessageDoUser");
    SetBusy();
    bool found = false;
    if (mode == 0 || mode == 2) {
        int from = -1, to = -1;
        GetUserMessageHistory(u, from, to);
        int index = mode == 0 ? from : to;
        if (index >= 0) {
            ViewMessageWindow(index, true, false);
            found = true;
        }
    }
    if (mode == 3) {
        const std::vector<user>& listed = MessageListState().message_users;
        int row = -1;
        for (size_t i = 0; i < listed.size(); i++)
            if (MessageUserEqual(listed[i], u)) row = static_cast<int>(i);  // the last one wins
        if (row >= 0) {
            // The selector changes must not each refill the list.
            bool& held = MessageListState().set_messages_held;
            held = true;
            if (Main_MenuExists()) {
                ui::TMain_MenuForm* m = Main_Menu();
                m->search_for->clear();
                m->MessageListType->setCurrentIndex(9);  // "All"
                m->MessageListFrom->setCurrentIndex(row + 1);
            }
            held = false;
            LogStep("sm.1");
            SetMessages();
            TLogin::TrayOldMessages();
            found = true;
        } else {
            ClearBusy();
            bool known = false;
            for (const user& m : MessageUserCandidates()) known = known || MessageUserEqual(m, u);
            if (IsIgnoring(u))
                AddOKMessage(alang_get("That user is currently hidden from the message list users because you are "
                                       "ignoring them."),
                             false, false);
            else if (known)
                AddOKMessage(alang_get("That user is currently hidden from the message list users. Right click on "
                                       "the list to change the preference"),
                             false, false);
            else
                AddOKMessage(alang_get("No matching messages"), false, false);
            return;
        }
    }
    ClearBusy();
    if (!found) AddOKMessage(alang_get("No matching message"), false, false);
}

void MostRecentMessageDo(MMenuItem* sender, int mode) {
    if (GetSelectedUser(sender)) MostRecentMessageDoUser(PopupUser(), mode);
}
void MostRecentFrom(MMenuItem* sender) { MostRecentMessageDo(sender, 0); }
void MostRecentTo(MMenuItem* sender) { MostRecentMessageDo(sender, 2); }
void ViewMessageHistoryWith(MMenuItem* sender) { MostRecentMessageDo(sender, 3); }

}  // namespace cl::TMain_Menu
