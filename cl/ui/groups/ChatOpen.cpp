// The controller's opener of group windows: a chat room's window is made
// once per room and host, starts listening, takes the saved users-box width
// and placement and docks into the main window when the preference says so;
// a discussion group's window comes from its own opener.
#include "core/group_open.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/userref.h"
#include "forms/control.h"
#include "forms/qtext.h"
#include "ui/groups/MivraChatExample.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QApplication>
#include <QLayout>

namespace cl {

namespace {

void ShowChatRoom(ui::TMainForm* main, const group& g, bool auto_opened) {
    int index = main->WindowIndex(ui::kWindowChat, g.hid, g.gid);
    if (index >= 0) {
        main->OpenWindow(main->windows[static_cast<size_t>(index)].form);
        return;
    }
    auto* chat = new TChatExample();
    main->AdoptWindow(chat);
    chat->LogItAll("After new");
    chat->ClearMessages();
    chat->ClearUsers();
    chat->hid = g.hid;
    chat->gid = g.gid;
    chat->title = g.title;
    chat->setWindowTitle(QStr(alang_get("Chat Room - ") + g.title));
    chat->connected = 1;
    main->GroupListen(g.hid, g.gid, nullptr);

    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    // The users box takes its width once the window's controls have their
    // sizes; the messages take what is left.
    auto users_width = [chat](int width) {
        for (QWidget* w : {chat->parentWidget(), static_cast<QWidget*>(chat)})
            if (w && w->layout()) w->layout()->activate();
        AlignChildren(chat);
        for (QWidget* w : {static_cast<QWidget*>(chat->MainPanel), static_cast<QWidget*>(chat->TopPanel)})
            w->layout()->activate();
        const int total = chat->Splitter1->width() - chat->Splitter1->handleWidth();
        chat->Splitter1->setSizes({std::max(total - width, 1), width});
    };
    int wanted = TChatExample::kUsersBoxWidth;
    if (block && block->chat_users_width > 0) wanted = block->chat_users_width;
    users_width(wanted);
    const TPreferences& prefs = Prefs();
    const bool docked = auto_opened ? prefs.chat_dock_auto_opened : prefs.chat_dock_manual_opened;
    ui::TMain_MenuForm* menu = docked && Main_MenuExists() ? Main_Menu() : nullptr;
    ui::OpenWindowParameters p = ui::DefaultOpenWindowParameters();
    p.spare = false;
    if (block) {
        p.width = block->chat_window.width;
        p.height = block->chat_window.height;
        p.left = block->chat_window.left;
        p.top = block->chat_window.top;
        p.state = block->chat_window.state;
    }
    // A docked window shows only once it is docked.
    p.register_only = menu != nullptr;
    index = main->OpenWindow(chat, p);
    if (index >= 0) main->windows[static_cast<size_t>(index)].wind_type = ui::kWindowChat;
    if (!menu) return;

    IPageControl* dock = menu->DockPages;
    const int side = prefs.chat_dock_position;
    const TAlign edges[] = {alLeft, alRight, alTop, alBottom};
    const TAlign edge = side >= 0 && side <= 3 ? edges[side] : alRight;
    if ((edge == alLeft || edge == alRight) && wanted > prefs.chat_dock_width / 3) wanted = prefs.chat_dock_width / 3;
    LogDebug("%d current vals=%d,%d %d,%d", side, dock->width(), dock->height(), prefs.chat_dock_width,
             prefs.chat_dock_height);
    dock->SetDockPosition(edge);
    LogDebug("Set positoin. Width=%d height=%d align=%d", dock->width(), dock->height(), static_cast<int>(Align(dock)));
    // A drop on the middle of the chosen edge keeps that edge.
    const int w = dock->width(), h = dock->height();
    const int x = edge == alLeft ? 0 : edge == alRight ? w - 1 : w / 2;
    const int y = edge == alTop ? 0 : edge == alBottom ? h - 1 : h / 2;
    dock->DockDrop(chat, x, y);
    chat->setVisible(true);
    // The page has its docked size now: its controls take it, then the users
    // box keeps its width in it.
    users_width(wanted);
    if (index >= 0 && main->windows[static_cast<size_t>(index)].previous_activate)
        main->windows[static_cast<size_t>(index)].previous_activate();
    dock->SetActiveDockedForm(chat);
}

void ShowGroupWindowNow(const group& g, bool auto_opened) {
    LogDebug("Showing group %s", GroupCString(g));
    ui::TMainForm* main = ui::Main();
    if (!main) return;
    if (g.is_chat) return ShowChatRoom(main, g, auto_opened);
    TMain::ShowDiscussionWindow(g);
}

}  // namespace

namespace TMain {
void InstallGroupWindowOpener() { GroupWindowOpener() = ShowGroupWindowNow; }
}  // namespace TMain

}  // namespace cl
