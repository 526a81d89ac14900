// The instant-message window on the controller: closing with unsent text,
// the upload caption and the Details sheet. Headless, on the test loop.
#include "app.h"
#include "core/controller.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/standins_users.h"
#include "net/loop_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/messages/MivraUserAction.h"

#include <QTest>
#include <ctime>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::ui;

namespace {

class UserAction : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        ControllerReset();
        context = std::make_unique<ClientContext>(CurrentContext());
        login = std::make_unique<TLoginForm>(*context);
        main = std::make_unique<TMainForm>(*context);
        menu = std::make_unique<TForm>();
        menu->setObjectName("Main_Menu");
        TMain::SetMainWindow(menu.get(), window_placement{});
    }
    void TearDown() override {
        SetModalHook(nullptr);
        main.reset();
        login.reset();
        menu.reset();
        TLogin::self() = TLogin::Members{};
        net::set_loop(nullptr);
        ControllerReset();
    }
    void answer(int result) {
        SetModalHook([this, result](const ModalQuestion& q) {
            asked.push_back(q.text);
            return ModalAnswer{result, ""};
        });
    }
    TUserActionWindow* OpenToBob() {
        user bob;
        bob.hid = 1;
        bob.uid = 6;
        bob.display = "Bob";
        auto* w = qobject_cast<TUserActionWindow*>(main->OpenUserWindow(bob, false));
        EXPECT_NE(w, nullptr) << "the controller makes the real window";
        return w;
    }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TForm> menu;
    std::vector<std::string> asked;
};

TEST_F(UserAction, EscAsksBeforeUnsentTextGoesAndCancelCloseKeepsEverything) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    EXPECT_EQ(StdStr(w->windowTitle()), "Message To Bob");
    EXPECT_EQ(StdStr(w->MessageTo->text()), "Bob");
    answer(1);
    QTest::keyClick(w->send_text, Qt::Key_Escape);
    EXPECT_TRUE(asked.empty()) << "nothing typed: no question";
    EXPECT_LT(main->RegistryIndex(w), 0);

    w = OpenToBob();
    ASSERT_TRUE(w);
    QTest::keyClicks(w->send_text, "draft words");
    EXPECT_TRUE(w->changes_made);
    answer(2);  // "&Cancel Close"
    QTest::keyClick(w->send_text, Qt::Key_Escape);
    ASSERT_EQ(asked, std::vector<std::string>{"Message has not been sent"});
    EXPECT_GE(main->RegistryIndex(w), 0) << "a refused close keeps the window";
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "draft words");
    EXPECT_TRUE(w->changes_made);

    // The close box refused the same way keeps it too (not hidden, text kept).
    w->show();
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_GE(main->RegistryIndex(w), 0);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "draft words");

    answer(1);  // "&Discard it"
    QTest::keyClick(w->send_text, Qt::Key_Escape);
    EXPECT_LT(main->RegistryIndex(w), 0);
}

TEST_F(UserAction, CtrlEnterIsNeverTypedAndSendsOnlyWithItsPreference) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    Prefs().send_message_on_ctrl_s = 0;
    QTest::keyClicks(w->send_text, "x");
    QTest::keyClick(w->send_text, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "x");
    EXPECT_FALSE(w->sending);
    Prefs().send_message_on_ctrl_s = 1;
    QTest::keyClick(w->send_text, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(StdStr(w->send_text->toPlainText()), "x");
    EXPECT_TRUE(w->sending) << "the send is posted";
    EXPECT_FALSE(w->SendButton->isEnabled());
}

TEST_F(UserAction, TheUploadCaptionWaitsThreeSecondsThenShowsAtMost99Percent) {
    TUserActionWindow* w = OpenToBob();
    ASSERT_TRUE(w);
    w->saved_caption = "Message To Bob";
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    w->send_started_at = now;
    w->progress_shown_at = 0;
    TUserActionWindow::SendProgress(w, 1, 50, 100, nullptr, 0);
    EXPECT_EQ(StdStr(w->windowTitle()), "Message To Bob") << "not in the first 3 seconds";
    w->send_started_at = now - 10;
    TUserActionWindow::SendProgress(w, 1, 100, 100, nullptr, 0);
    EXPECT_EQ(StdStr(w->windowTitle()), "[99%] Message To Bob");
}

}  // namespace
