// "&Respond to Message..." answers the focused row of the Messages tab only
// while that row is also selected: a reply window to its sender opens.
#include "../core/message_records.h"
#include "core/folders.h"
#include "core/paths.h"
#include "forms/user_action.h"
#include "messages_window_env.h"
#include "net/loop_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"

#include <QAction>
#include <QApplication>
#include <gtest/gtest.h>

#include <set>

using namespace cl;

namespace {

class RespondMessage : public cltest::MessagesWindowTest {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        MessagesWindowTest::SetUp();
        context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
        login = std::make_unique<ui::TLoginForm>(*context);
        main = std::make_unique<ui::TMainForm>(*context);
        for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
        seen = before;
        MessagesAdd(cltest::message_record(1, 0, true, "Bob"));
        MessagesAdd(cltest::message_record(2, 0, true, "Cy"));
        ListAll();
        ASSERT_EQ(m->message_list->count(), 2);
    }
    void TearDown() override {
        // Every window the test opened, those Opened() reported too.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!before.count(w)) w->close();
        // In the reverse order of SetUp: the login window took over the login
        // state, logged in, and gives back the one from before it, so the
        // logout must reach that one.
        main.reset();
        login.reset();
        MessagesWindowTest::TearDown();
        net::set_loop(nullptr);
    }
    // The addressees of the windows opened since the last call.
    std::string Opened() {
        std::string out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (seen.insert(w).second)
                if (auto* u = qobject_cast<TUser_Action*>(w)) out += (out.empty() ? "" : " ") + u->to.display;
        return out;
    }
    void Respond() { m->findChild<QAction*>("RespondtoMessage1")->trigger(); }
    net::LoopFake loop;
    std::unique_ptr<ui::ClientContext> context;
    std::unique_ptr<ui::TLoginForm> login;
    std::unique_ptr<ui::TMainForm> main;
    std::set<QWidget*> before;
    std::set<QWidget*> seen;
};

}  // namespace

TEST_F(RespondMessage, OnlyAFocusedAndSelectedRowIsAnswered) {
    m->message_list->setCurrentRow(-1);
    Respond();
    EXPECT_EQ(Opened(), "") << "no focused row";
    m->message_list->setCurrentRow(1);
    m->message_list->item(1)->setSelected(false);
    Respond();
    EXPECT_EQ(Opened(), "") << "focused, not selected";
    m->message_list->item(1)->setSelected(true);
    const int index = TMain_Menu::MessageListState().message_rows[1];
    Respond();
    EXPECT_EQ(Opened(), messagesi(index).from.display);
    EXPECT_EQ(m->findChild<QAction*>("ResondUser")->statusTip().toStdString(),
              "Respond to the sender of the selected message");
}
