// The login window as the application's shell, on the fake desktop: the
// active-application and full-screen test, the task-bar button, its close
// and minimise, the window procedure's trace line.
#include "../recorded.h"
#include "app.h"
#include "core/desktop.h"
#include "core/instance.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "platform/fake/desktop_fake.h"
#include "platform/fake/instance_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class LoginShell : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        platform::set_instance(&inst);
        platform::set_desktop(&desk);
        context = std::make_unique<ClientContext>(CurrentContext());
        login = std::make_unique<TLoginForm>(*context);
        cltest::MainCalls().clear();
        PrefsReset();
    }
    void TearDown() override {
        login.reset();
        SetTaskBar(true);
        platform::set_desktop(nullptr);
        platform::set_instance(nullptr);
        PrefsReset();
    }
    // A window of another program in front, at this rectangle and with this title.
    void front(platform::WindowRect r, std::optional<std::string> title) {
        desk.windows[platform::FakeDesktop::kForeign] = {r, std::move(title)};
        desk.foreground = platform::FakeDesktop::kForeign;
    }
    platform::FakeInstance inst;
    platform::FakeDesktop desk;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
};

}  // namespace

TEST_F(LoginShell, FullScreenIsAWindowCoveringTheScreenThatIsNotTheDesktop) {
    struct {
        const char* name;
        platform::WindowRect rect;
        std::optional<std::string> title;
        bool full_screen;
    } cases[] = {
        {"a player", {0, 0, 1280, 1024}, "Film", true},
        {"the desktop", {0, 0, 1280, 1024}, "Program Manager", false},
        {"no title", {0, 0, 1280, 1024}, std::nullopt, false},
        {"one pixel short", {0, 0, 1279, 1024}, "Film", false},
        {"parked off screen", {-100, -100, -100, -100}, "Film", false},
    };
    for (auto& c : cases) {
        front(c.rect, c.title);
        EXPECT_FALSE(login->MyApplicationActive()) << c.name << ": another program is in front";
        EXPECT_EQ(login->FullScreenInFront, c.full_screen) << c.name;
    }
    desk.windows[platform::FakeDesktop::kForeign].rect.reset();
    login->MyApplicationActive();
    EXPECT_FALSE(login->FullScreenInFront) << "a rectangle that cannot be read";
    desk.foreground = 0;
    EXPECT_FALSE(login->MyApplicationActive());
}

TEST_F(LoginShell, LeavingFullScreenTellsOfHeldBackMessagesOnceWhenTheLevelsDiffer) {
    login->LoggedIn = true;
    TPreferences& p = Prefs();
    for (int fs_level : {2, 0}) {
        TMain_Menu::ok_messages1().clear();
        TMain_Menu::MessageListState().unread_count = 3;
        p.message_notify_priority = 0;
        p.message_notify_priority_fs = fs_level;
        front({0, 0, 1280, 1024}, "Film");
        login->MyApplicationActive();
        login->TellUnreadPending = true;
        front({10, 10, 500, 500}, "Editor");
        login->MyApplicationActive();
        login->MyApplicationActive();
        size_t told = std::count_if(TMain_Menu::ok_messages1().begin(), TMain_Menu::ok_messages1().end(),
                                    [](const ok_message_type& n) { return n.text == "You have 3 unread messages"; });
        EXPECT_EQ(told, fs_level == 2 ? 1u : 0u) << fs_level;
        EXPECT_EQ(login->TellUnreadPending, fs_level != 2);
    }
    TMain_Menu::ok_messages1().clear();
    TMain_Menu::MessageListState() = TMain_Menu::message_list_state{};
}

TEST_F(LoginShell, ActiveWhenTheClientsEnabledWindowIsInFront) {
    login->show();
    QApplication::setActiveWindow(login.get());
    if (QApplication::activeWindow() != login.get()) GTEST_SKIP() << "this platform keeps no active window";
    desk.foreground = static_cast<std::uint64_t>(login->winId());
    EXPECT_TRUE(login->MyApplicationActive());
    login->setEnabled(false);
    EXPECT_FALSE(login->MyApplicationActive()) << "a disabled window";
    login->setEnabled(true);
    front({0, 0, 10, 10}, "Other");
    EXPECT_FALSE(login->MyApplicationActive());
}

TEST_F(LoginShell, TaskBarButtonChangesOnlyOnAChangeOfState) {
    SetTaskBar(true);
    desk.skip_taskbar_calls.clear();
    SetTaskBar(true);
    EXPECT_TRUE(desk.skip_taskbar_calls.empty());
    SetTaskBar(false);
    SetTaskBar(false);
    ASSERT_EQ(desk.skip_taskbar_calls.size(), 1u);
    EXPECT_EQ(desk.skip_taskbar_calls[0], std::make_pair(static_cast<std::uint64_t>(login->winId()), true));
    EXPECT_FALSE(TaskBarState());
    SetTaskBar(true);
    EXPECT_EQ(desk.skip_taskbar_calls.back().second, false);
}

TEST_F(LoginShell, MinimisingGoesToTheTrayAndClosingAsksTheController) {
    login->show();
    EXPECT_TRUE(login->WMSysCommand(kScMinimizeCommand)) << "not passed on";
    EXPECT_FALSE(login->isVisible());
    EXPECT_FALSE(TaskBarState());
    EXPECT_FALSE(login->WMSysCommand(kScCloseCommand));
    EXPECT_TRUE(login->FormCloseQuery()) << "the controller lets the client end";
    login->ApplicationRestore();
    EXPECT_TRUE(login->isVisible()) << "nobody logged in: the login window comes back";
    EXPECT_TRUE(TaskBarState());
    EXPECT_FALSE(login->IsApplicationMinimized());
    login->hide();
    EXPECT_TRUE(login->IsApplicationMinimized());
}

TEST_F(LoginShell, TheWindowProcedureGivesTheTraceItsEndLine) {
    EXPECT_GT(WndProcTraceEndLine(), 0);
}

TEST_F(LoginShell, CompleteLoginCheckOpensTheMainWindowThroughTheRegistry) {
    TMainForm main(*context);
    TForm menu;
    menu.setObjectName("Main_Menu");
    TMain::SetMainWindow(&menu, window_placement{});
    login->show();
    login->CompleteLoginCheck();
    EXPECT_FALSE(login->isVisible());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(main.RegistryIndex(&menu), 0);
    EXPECT_FALSE(login->isEnabled());
    EXPECT_TRUE(login->LoginButton->isEnabledTo(login.get())) << "its controls enabled again";
    menu.hide();
}

TEST_F(LoginShell, WithAModalDialogUpTheLoginWindowWaitsDisabled) {
    TMainForm main(*context);
    TForm menu;
    TMain::SetMainWindow(&menu, window_placement{});
    login->show();
    showing_modal = true;
    login->CompleteLoginCheck();
    showing_modal = false;
    EXPECT_TRUE(login->isVisible());
    EXPECT_FALSE(menu.isVisible());
    EXPECT_FALSE(login->LoginButton->isEnabled());
    // Nobody logged in and the window in view: the controller enables it with the others.
    login->setEnabled(false);
    main.EnableAll(true);
    EXPECT_TRUE(login->isEnabled());
}

// Whether a window counts as active: the client must be the active
// application; a window docked in the main window only while its page is
// the current one and the main window is active; any other by its own state.
TEST_F(LoginShell, ADockedWindowIsActiveOnlyOnItsPageOfTheActiveMainWindow) {
    TMain_MenuForm* m = Main_Menu();
    auto to_front = [this](QWidget* w) {
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w, 2000)) return false;
        desk.foreground = static_cast<std::uint64_t>(w->winId());
        return true;
    };
    auto* first = new QWidget;
    auto* second = new QWidget;
    for (QWidget* w : {first, second}) {
        m->DockPages->addTab(w, "room");
        m->DockPages->DockDo(w);
    }
    m->DockPages->setCurrentIndex(1);
    ASSERT_TRUE(to_front(m));
    EXPECT_TRUE(TMain_MenuForm::IsWindowActive(second)) << "its page, the main window active";
    EXPECT_FALSE(TMain_MenuForm::IsWindowActive(first)) << "another page";
    m->DockPages->setCurrentIndex(0);
    EXPECT_TRUE(TMain_MenuForm::IsWindowActive(first));
    EXPECT_FALSE(TMain_MenuForm::IsWindowActive(second));

    // Another window of the client in front: no docked window is active,
    // that window is by its own state.
    QWidget other;
    ASSERT_TRUE(to_front(&other));
    EXPECT_FALSE(TMain_MenuForm::IsWindowActive(first));
    EXPECT_TRUE(TMain_MenuForm::IsWindowActive(&other));
    EXPECT_FALSE(TMain_MenuForm::IsWindowActive(m));
    // Another program in front: nothing of the client is active.
    front({10, 10, 500, 500}, "Editor");
    EXPECT_FALSE(TMain_MenuForm::IsWindowActive(&other));
    EXPECT_FALSE(TMain_MenuForm::IsWindowActive(nullptr));
    FreeMain_Menu();
}
