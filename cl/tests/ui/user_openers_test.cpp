// The lower layers' message-window openers reach the main window's real
// window of the right kind (chat mode, details sheet), and are refused with
// a log line while no main window exists.
#include "app.h"
#include "core/controller.h"
#include "core/friend_notices.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/userref.h"
#include "forms/popup.h"
#include "forms/user_openers.h"
#include "forms/userwin.h"
#include "net/loop_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/messages/MivraUserAction.h"
#include "ui/ugroups/UGroup.h"

#include <QPlainTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "../core/collect.h"

using namespace cl;
using namespace cl::ui;

namespace {

user Bob() { return MakeUser(1, 6, "Bob"); }

class UserOpeners : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        ControllerReset();
        PrefsReset();
        context = std::make_unique<ClientContext>(CurrentContext());
        login = std::make_unique<TLoginForm>(*context);
        main = std::make_unique<TMainForm>(*context);
    }
    void TearDown() override {
        TMain::FreeUGroupEditors();
        FreeMain_Menu();
        PopupFree();
        main.reset();
        login.reset();
        TLogin::self() = TLogin::Members{};
        net::set_loop(nullptr);
        PrefsReset();
        ControllerReset();
    }
    // The window the call opened: one more in the main window's list, of the real kind.
    TUserActionWindow* Opened(const std::function<void()>& call) {
        const std::size_t before = main->windows.size();
        call();
        EXPECT_EQ(main->windows.size(), before + 1);
        if (main->windows.size() != before + 1) return nullptr;
        return qobject_cast<TUserActionWindow*>(main->windows.back().form);
    }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
    std::unique_ptr<TMainForm> main;
};

// Every entry point, with ordinary users set for chat mode: only the paths
// that allow chat handling (or ask for chat) open in chat mode, only the
// details opener on the Details sheet.
TEST_F(UserOpeners, EachPathOpensTheRealWindowOfItsKind) {
    Prefs().chat_mode_other_users = true;
    struct Row {
        const char* path;
        std::function<void()> call;
        bool chat, details;
    } rows[] = {
        {"UserWindow", [] { UserWindow(Bob()); }, true, false},
        {"UserWindowWithAttachments", [] { UserWindowWithAttachments(Bob(), {}); }, false, false},
        {"UserChatWindow", [] { UserChatWindow(Bob()); }, true, false},
        {"UserDetailsWindow", [] { UserDetailsWindow(Bob()); }, false, true},
        {"OpenUserWindow without chat handling", [] { TMain::OpenUserWindow(Bob(), false); }, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        TUserActionWindow* w = Opened(r.call);
        ASSERT_TRUE(w) << "the real message window";
        EXPECT_EQ(UserCString(w->to), std::string("1:6:Bob"));
        EXPECT_EQ(w->chat_mode, r.chat);
        EXPECT_EQ(w->MainTab->currentWidget() == w->UserDetailstab, r.details);
    }
    Prefs().chat_mode_other_users = false;
    TUserActionWindow* plain = Opened([] { UserWindow(Bob()); });
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->chat_mode) << "chat handling follows the preference";
}

// The user-group editor's double clicks on a member and on its owner, the
// friend notice's "Send Message" and the reminder to oneself.
TEST_F(UserOpeners, WindowCallersReachTheMainWindow) {
    Prefs().chat_mode_other_users = true;
    auto* editor = new TUGroupForm;
    editor->show();
    editor->SetGroup(1, 4, "Sales", false);
    TUGroupForm::GetOptionsCallback(editor, "HTTP/1.0 200",
                                    "result success\ncreator 1:1:Alice\ncan_me_send_to 1\n"
                                    "member 1:1:Alice:alice-localhost\n"
                                    "member_options 0:1:0:0:0:0:0:0:0:0:0:0:0\n"
                                    "member 2:7:Cy:cy-remote\n"
                                    "member_options 1:1:0:0:0:0:0:0:0:1:0:0:0\n");
    ASSERT_EQ(editor->members_list->count(), 2);
    editor->members_list->setCurrentRow(1);
    TUserActionWindow* member = Opened([editor] { editor->members_listDblClick(); });
    ASSERT_TRUE(member);
    EXPECT_EQ(UserCString(member->to), std::string("2:7:Cy"));
    EXPECT_TRUE(member->chat_mode) << "the member's window takes chat handling";

    TUserActionWindow* owner = Opened([editor] {
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(editor->Creator, &dbl);
    });
    ASSERT_TRUE(owner);
    EXPECT_EQ(UserCString(owner->to), std::string("1:1:Alice"));

    Main_Menu();  // installs the notice hook
    ASSERT_TRUE(TMain_Menu::NoticeHooks().open_user_window);
    TUserActionWindow* notice = Opened([] { TMain_Menu::NoticeHooks().open_user_window(Bob()); });
    ASSERT_TRUE(notice);
    EXPECT_EQ(UserCString(notice->to), std::string("1:6:Bob"));
    EXPECT_TRUE(notice->chat_mode);

    OwnUser() = MakeUser(1, 3, "Me");
    TUserActionWindow* reminder = Opened([] { TMain_Menu::CreateReminderToSelf(); });
    ASSERT_TRUE(reminder);
    EXPECT_EQ(UserCString(reminder->to), std::string("1:3:Me"));
    EXPECT_FALSE(reminder->chat_mode) << "a reminder is written in the message view";
    auto* memo = reminder->findChild<QPlainTextEdit*>("send_text");
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->toPlainText().left(27), QString("Type your reminder message "));
}

// Without a main window (before it is made, after it went) nothing opens,
// the caller sees no window and the refusal is logged.
TEST_F(UserOpeners, WithoutAMainWindowTheRequestIsRefusedAndLogged) {
    main.reset();
    int level = LogLevel();
    LogSetLevel(3);
    LogRingInit(200);
    EXPECT_EQ(TMain::OpenUserWindow(Bob(), true), nullptr);
    EXPECT_EQ(TMain::OpenUserChatWindow(Bob()), nullptr);
    EXPECT_EQ(TMain::OpenUserDetailsWindow(Bob()), nullptr);
    UserWindowWithAttachments(Bob(), {"/no/such/file"});  // no window to put files in
    collected.clear();
    LogRingDump(collect);
    LogRingFree();
    LogSetLevel(level);
    int refused = 0;
    for (const std::string& l : collected) refused += l.find("refused: no main window") != std::string::npos;
    EXPECT_EQ(refused, 4);
    bool chat_logged = false;
    for (const std::string& l : collected) chat_logged |= l.find("OpenUserChatWindow(1:6:Bob)") != std::string::npos;
    EXPECT_TRUE(chat_logged);
}

}  // namespace
