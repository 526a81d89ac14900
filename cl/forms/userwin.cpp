/*
 * Turns a user, or a name given by another program, into a message window. The entry points for a
 * known user first check or complete the record and then go through the openers in user_openers.h,
 * while UserWindowDo looks the name up itself and fills a new window step by step. A null window
 * from an opener means nobody can serve the request, so it is tested before the window is touched.
 * The menu functions pass the menus on to TMain, and MakeWindowMenus builds the empty bar for
 * them.
 */
#include "forms/userwin.h"

#include "forms/edit_menu.h"
#include "core/lang.h"
#include "forms/control.h"
#include "forms/qtext.h"
#include "forms/user_openers.h"

#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "core/tray_window.h"
#include "core/ugroups_tab.h"
#include "core/userref.h"

namespace cl {

namespace {

bool IsAccount(const user& u) { return u.uid > 0 && u.hid > 0; }

// The account's local choice that lets another program send unseen.
bool SilentSendAllowed() {
    // A missing block, or a stored value other than 1, counts as not allowed.
    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    return block && block->command_line_send_hidden == 1;
}

// The message window to the user: e-mail recipients on the main server,
// anything else that is no account only logged.
TUser_Action* OpenTo(user u, const std::function<TUser_Action*(const user&)>& open) {
    // The user comes in by value because the host is filled in here; the caller's record keeps its
    // own hid.
    if (u.uid == kEmailUid) {
        u.hid = MainHostId();
    } else if (!IsAccount(u)) {
        LogInfo("Can't open user window on {%s}", UserCString(u));
        return nullptr;
    }
    return open(u);
}

}  // namespace

int UserWindowDo(const std::string& name, const std::string& text, const std::vector<std::string>& files,
                 bool send_now, bool show, long long notify_window, int encrypt, int sign) {
    CL_FN_HERE();
    // Never the message text: logs hold no message bodies.
    LogDebug("UserWindowDo(%s,%d,%d bytes)", name.c_str(), send_now ? 1 : 0, static_cast<int>(text.size()));
    user to;
    to.hid = MainHostId();
    to.uid = kEmailUid;
    to.display = name;
    // Until something matches, the name stands as an e-mail recipient on the main server. The
    // loops run to their end, so the last match wins, and a friend of the same name replaces a
    // group, as the whole record is assigned.
    for (const ugroup& g : TMain_Menu::UGroups()) {
        if (g.name != name) continue;
        to.display = g.name;
        to.hid = g.hid;
        to.uid = g.ugid;
        to.is_user_group = true;
    }
    for (const user& f : TMain_Menu::Friends())
        if (f.display == name) to = f;

    TUser_Action* w = TMain::NewUserAction();
    if (!w) return 3;
    w->ClearAll();
    if (to.is_user_group)
        w->SetUgroup(to, TMain::GetDefaultFilterIndex());
    else
        w->SetUser(to);
    // Set after ClearAll and the recipient, so an explicit choice is not overwritten by them; -1
    // keeps what those calls left.
    if (encrypt != -1) w->encrypt_checked = encrypt != 0;
    if (sign != -1) w->sign_checked = sign != 0;
    // This exit comes before the destroyed connection below, so deleting the window here sends no
    // notice; the caller learns of the failure from the 3.
    if (!w->SetAttachments(files).empty()) {
        TMain::DeleteSoon(w);
        return 3;
    }
    w->SetMessageText(text);
    w->changes_made = true;
    w->notify_window = notify_window;
    // A window that goes before its send ended (closed unsent) ends the
    // outside program's wait; after the notice this finds nothing to close.
    if (notify_window)
        QObject::connect(w, &QObject::destroyed, [notify_window] { TLogin::DropNotifyWindow(notify_window); });
    if (!send_now) show = true;
    // Another program may not send unseen unless the user allowed it: the
    // window is shown for the user to confirm the send.
    if (send_now && !show && !SilentSendAllowed()) {
        show = true;
        send_now = false;
    }
    if (show) {
        const local_prefs* block = TMain_Menu::LocalPrefsBlock();
        w->OpenAt(block ? block->message_window : local_prefs{}.message_window);
    }
    if (send_now) w->SendMessage();
    return 2;
}

void UserWindowWithAttachments(const user& u, const std::vector<std::string>& files) {
    CL_FN_HERE();
    TUser_Action* w = OpenTo(u, [](const user& to) { return TMain::OpenUserWindow(to, false); });
    if (!w) return;
    // Files that cannot be attached are dropped.
    w->SetAttachments(files);
    // Reset after the attachments are set, so that closing the window untouched does not ask about
    // unsaved changes.
    w->changes_made = false;
}

void UserWindow(const user& u) {
    CL_FN_HERE();
    OpenTo(u, [](const user& to) { return TMain::OpenUserWindow(to, true); });
}

void UserChatWindow(const user& u) {
    CL_FN_HERE();
    OpenTo(u, [](const user& to) { return TMain::OpenUserChatWindow(to); });
}

void UserDetailsWindow(const user& u) {
    CL_FN_HERE();
    // Unlike OpenTo, this drops a user who is no account without a log line.
    if (IsAccount(u)) TMain::OpenUserDetailsWindow(u);
}

void UserDoubleClicked(const user& u) {
    CL_FN_HERE();
    if (Prefs().double_click_makes_talk_request)
        TMain::NewTalk(u);
    else
        UserWindow(u);
}

void GetHelpMenuItems(QMenu* help) {
    CL_FN_HERE();
    TMain::GetHelpMenuItems(help);
}

void GetEditMenuItems(QMenu* edit) {
    CL_FN_HERE();
    TMain::GetEditMenuItems(edit);
}

// The form owns the bar and the bar its menus, so the returned pointers are valid only while the
// form lives.
window_menus MakeWindowMenus(QWidget* form) {
    window_menus m;
    m.bar = new QMenuBar(form);
    m.bar->setObjectName("MainMenu1");
    auto menu = [&m](const char* name, const char* caption) {
        QMenu* item = m.bar->addMenu(QStr(alang_get(caption)));
        item->setObjectName(name);
        return item;
    };
    m.file = menu("File1", "&File");
    m.edit = menu("Edit1", "&Edit");
    m.windows = menu("Windows1", "&Windows");
    m.help = menu("Help1", "&Help");
    // Measured once the menus are in, because the height hint depends on their captions.
    m.bar->setFixedHeight(m.bar->sizeHint().height());
    SetAlign(m.bar, alTop);
    return m;
}

// The numbered log lines stand between the calls, so a log that stops early shows which menu was
// being filled.
void GetMenuItems(QMenu* file, QMenu* edit, QMenu* window, QMenu* help) {
    CL_FN_HERE();
    LogDebug("*** GetMenuItems1()");
    TMain::GetFileMenuItems(file);
    LogDebug("*** GetMenuItems2()");
    TMain::GetEditMenuItems(edit);
    LogDebug("*** GetMenuItems3()");
    TMain::GetWinMenuItems(window);
    LogDebug("*** GetMenuItems4()");
    TMain::GetHelpMenuItems(help);
    LogDebug("*** GetMenuItems5()");
}

void GetMenuItems(QMenu* edit, QMenu* window, QMenu* help) {
    CL_FN_HERE();
    TMain::GetEditMenuItems(edit);
    TMain::GetWinMenuItems(window);
    TMain::GetHelpMenuItems(help);
}

}  // namespace cl
