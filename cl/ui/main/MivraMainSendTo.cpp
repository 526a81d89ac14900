/*
 * Connects the send-to entries with the main window and lets a starting program pass a file to the
 * instance already running. The hooks are shared by the whole program, so InstallSendTo fills them
 * and RemoveSendTo must empty them when the window goes. In between, a pick opens the user's or
 * group's message window with the file attached. The chooser uses none of these hooks, only the
 * platform's list of names and its link to the other instance.
 */
#include "ui/main/MivraMainSendTo.h"

#include "core/friend_changes.h"
#include "core/sendto.h"
#include "forms/popup.h"
#include "ui/main/MivraMain.h"
#include "core/instance.h"
#include "core/log.h"
#include "forms/qtext.h"
#include "ui/messages/MivraUserAction.h"

#include <QAction>
#include <QCursor>
#include <QMenu>

namespace cl::TMain_Menu {

void InstallSendTo() {
    send_to_hooks& h = SendToHooks();
    h.per_column = [] { return GetPopupMenuItemsPerColumn(true); };
    h.send_file = [](const user& to, const std::string& file) {
        ui::TMainForm* main = ui::Main();
        if (!main) return;
        TUser_Action* w = to.is_user_group ? main->OpenUGroupWindow(to.hid, to.uid, to.display)
                                           : main->OpenUserWindow(to, true);
        if (!w) return;
        (void)w->SetAttachments({file});  // a file it refuses is left out
        // Reset after attaching, so that the file alone does not leave the window marked as
        // changed.
        w->changes_made = false;
    };
    FriendChangeHooks().FriendsChanged = [] { FriendsChanged(); };
}

void RemoveSendTo() {
    SendDllFree();
    // Assigning a fresh struct empties all its hooks together, including one added later.
    SendToHooks() = send_to_hooks{};
    FriendChangeHooks().FriendsChanged = nullptr;
}

}  // namespace cl::TMain_Menu

namespace cl::TLogin {

int SendFileChooser(const std::string& file) {
    platform::SendToList list;
    if (!platform::sendto().read_list(list) || list.entries.empty()) return 0;
    // "/tmp/a.txt" is shown as "a.txt", and a name without a slash is shown whole. The record sent
    // below still carries the full path.
    const std::size_t slash = file.rfind('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    QMenu menu;
    menu.setObjectName("SendToChooser");
    // The captions carry a "%s" for the file name: filled in as text, never as a format.
    auto filled = [&base](std::string caption) {
        const std::size_t at = caption.find("%s");
        if (at != std::string::npos) caption.replace(at, 2, base);
        return caption;
    };
    QAction* plain = menu.addAction(QStr(filled(list.captions[2])));
    menu.addSeparator();
    for (const std::string& e : list.entries) {
        if (e == "-") menu.addSeparator();
        else if (e != "--") menu.addAction(QStr(e))->setData(QStr(e));  // the menu makes its own columns
    }
    QAction* picked = menu.exec(QCursor::pos());
    if (!picked) return -1;
    // Tested before the data is read, because this entry carries none and would give an empty
    // name.
    if (picked == plain) return 0;
    const std::string name = StdStr(picked->data().toString());
    LogDebug("SendFileChooser picked [%s]", name.c_str());
    return platform::instance().send_record(platform::kSendFile2Record, SendFile2Data(file, name)) == 1 ? 1 : -1;
}

}  // namespace cl::TLogin
