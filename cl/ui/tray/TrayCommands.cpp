// Stand-ins until the tray commands and the State section land (they
// replace this file): each command logs its name and tag, the State section
// is an empty section captioned with the online state.
#include "ui/tray/TrayCommands.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/text.h"
#include "ui/tray/TrayMenu.h"

namespace cl::TLogin {

void AddTrayState() {
    std::uint8_t* merged = &Prefs().menu_merge_state;
    const std::string online = alang_get("Online");
    MMenuItem* sub = BeginExpandOption(nullptr, LangAnsiStringf("State (%s)", online.c_str()), merged);
    EndExpandOption(sub, merged);
}

#define CL_TRAY_STANDIN(name) \
    void name(MMenuItem* sender) { LogDebug("%s(%d)", #name, sender ? sender->Tag : -1); }
CL_TRAY_COMMANDS(CL_TRAY_STANDIN)
#undef CL_TRAY_STANDIN

}  // namespace cl::TLogin
