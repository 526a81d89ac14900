// The account window and the friend editor against a real server: rows
// built from the server's form create an account that the server then
// knows; the delete and close questions put the cautious answer first; a
// rename in the friend editor reaches the server and the friends array.
#include "controller_env.h"
#include "core/friend_changes.h"
#include "core/friend_lists.h"
#include "core/records.h"
#include "core/reply.h"
#include "core/times.h"
#include "forms/layout.h"
#include "forms/modal.h"
#include "forms/ownerdraw.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/accounts/MivraNewUser.h"
#include "ui/common/MivraConfirm.h"
#include "ui/friends/FriendWindows.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class AccountServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        SetModalHook(nullptr);
        FreeConfirm();  // a box left showing would answer the next question unasked
        FreeFriendWindows();
        FreeNewUser();
        ControllerOnServer::TearDown();
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
    }
    void Connect() {
        main->SetMivraHost("127.0.0.1", server.port, cl::proxy_settings{}, nettest::manager_settings(false));
    }
    static QLineEdit* Edit(TNewUser* w, const char* field) {
        return w->findChild<QLineEdit*>(QString("value_") + field);
    }
    std::string Uid(const std::string& name) {
        auto r = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-uid", name});
        return r.status == 0 ? r.out : "";
    }
};

TEST_F(AccountServer, RowsOfTheServersFormCreateTheAccount) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    Connect();
    const std::string form = PostAndWait("&cmd=cmd_newuser");
    ASSERT_TRUE(IsSuccess(form)) << form;
    TNewUser* w = NewUserWindow();
    w->DoNewPrepare(form, false);
    w->show();
    ASSERT_GE(w->detail_rows.size(), 4u) << form;
    // Placed one template height apart from 5, then stacked 24 pixels apart.
    int widest = 0;
    for (size_t i = 0; i < w->detail_rows.size(); i++) {
        const INFO_VALUE& row = w->detail_rows[i];
        EXPECT_EQ(row.row_panel->property("placed_top").toInt(), static_cast<int>(i) * 23 + 5) << row.name;
        EXPECT_EQ(row.row_panel->y(), static_cast<int>(i) * 24) << row.name;
        EXPECT_EQ(row.row_panel->height(), 24) << row.name;
        // The value fills the row right of the name, visible.
        ASSERT_NE(row.value_control, nullptr) << row.name;
        EXPECT_TRUE(row.value_control->isVisible()) << row.name;
        EXPECT_EQ(row.value_control->mapTo(row.row_panel, QPoint(0, 0)).x(), row.name_panel->width()) << row.name;
        EXPECT_GT(row.value_control->width(), 100) << row.name;
        // A field the user may not change shows disabled (it is still sent).
        EXPECT_EQ(row.value_control->isEnabled(), row.editable) << row.name;
        widest = std::max(widest, TextWidth(row.label, row.label->font(), StdStr(row.label->text())));
    }
    for (const INFO_VALUE& row : w->detail_rows) EXPECT_EQ(row.name_panel->width(), widest + 15) << row.name;
    EXPECT_EQ(w->detail_rows[0].name, "user");

    EXPECT_FALSE(w->changes);
    for (const char* f : {"user", "pass", "pass2", "display"}) ASSERT_NE(Edit(w, f), nullptr) << f << "\n" << form;
    EXPECT_EQ(Edit(w, "pass")->echoMode(), QLineEdit::Password);
    Edit(w, "user")->setText("carol");
    Edit(w, "pass")->setText("Secret12");
    Edit(w, "pass2")->setText("Secret12");
    Edit(w, "display")->setText("Carol");
    EXPECT_TRUE(w->changes);
    w->CreateButton->click();
    ASSERT_TRUE(nettest::pump_until([&] { return !w->isVisible(); }, 10000)) << GetStatus2Text(w->status);
    EXPECT_EQ(w->user_name, "carol");
    EXPECT_EQ(w->display_name, "Carol");
    EXPECT_EQ(w->ok_title, "Create New User Succeeded");
    EXPECT_EQ(w->ok_text.rfind("Your Kestrum account has been successfully created\r\n", 0), 0u) << w->ok_text;
    EXPECT_NE(Uid("carol"), "");
    // The hidden window is kept for its next use, but not the password typed twice.
    EXPECT_EQ(StdStr(Edit(w, "pass")->text()), "");
    EXPECT_EQ(StdStr(Edit(w, "pass2")->text()), "");
    EXPECT_EQ(StdStr(Edit(w, "display")->text()), "Carol");
    EXPECT_FALSE(w->changes);

    // The same name again: the server's error stays in the window, the values kept.
    w->DoNewPrepare(form, false);
    Edit(w, "user")->setText("carol");
    Edit(w, "pass")->setText("Other12");
    Edit(w, "pass2")->setText("Other12");
    Edit(w, "display")->setText("Carol 2");
    w->CreateButton->click();
    ASSERT_TRUE(nettest::pump_until([&] { return w->CreateButton->isEnabled(); }, 10000));
    EXPECT_NE(GetStatus2Text(w->status).find("already exists"), std::string::npos) << GetStatus2Text(w->status);
    EXPECT_EQ(StdStr(Edit(w, "display")->text()), "Carol 2");
}

TEST_F(AccountServer, RealNamesInEveryScriptAreStoredAsTyped) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    Connect();
    const std::string form = PostAndWait("&cmd=cmd_newuser");
    ASSERT_TRUE(IsSuccess(form)) << form;
    TNewUser* w = NewUserWindow();
    const std::string names[] = {"Grüße aus Köln", "Привет мир", "你好世界", "🙂 emoji", "café"};
    int n = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string user = "carol" + std::to_string(++n);
        w->DoNewPrepare(form, false);
        w->show();
        Edit(w, "user")->setText(QStr(user));
        Edit(w, "pass")->setText("Secret12");
        Edit(w, "pass2")->setText("Secret12");
        Edit(w, "display")->setText(QStr(name));
        w->CreateButton->click();
        ASSERT_TRUE(nettest::pump_until([&] { return !w->isVisible(); }, 10000)) << GetStatus2Text(w->status);
        EXPECT_EQ(w->display_name, name);
        // The server keeps the name as typed: the user's own login names it.
        auto login = ktest::run_program({nettest::which("curl"), "-sS", "--http0.9", "-m", "10", "-d",
                                         "r_login=1&user=" + user + "&pass=Secret12&v1=2.6b", server.url("/")});
        EXPECT_NE(login.out.find(":" + name + ":"), std::string::npos) << login.out;
    }
}

TEST_F(AccountServer, FiveFieldsMakeTheDetailsBoxFiveRowsHigh) {
    TNewUser* w = NewUserWindow();
    std::string reply = "result success\r\nuf_start 1:1\r\n";
    for (const char* f : {"a", "b", "c", "d", "e"}) reply += std::string("uf ") + f + ":" + f + ":t::0:0:::\r\n";
    for (int round = 0; round < 2; round++) {
        w->DoNewPrepare(reply, false);
        w->show();
        ASSERT_EQ(w->detail_rows.size(), 5u);
        EXPECT_EQ(w->DetailsScrollBox->height(), 5 * 23 + 22) << round;
        EXPECT_TRUE(w->admin_rows.empty());
        EXPECT_TRUE(w->DeleteButton->isHidden()) << "no delete button in a new-account mode";
        w->hide();
    }
}

TEST_F(AccountServer, QuestionsPutTheCautiousAnswerFirst) {
    std::vector<std::string> asked;
    int answer = 0;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text + " [" + StdStr(Confirm()->FirsIButton->text()) + "|" +
                        StdStr(Confirm()->SecondButton->text()) + "]");
        return ModalAnswer{answer, ""};
    });
    TNewUser* w = NewUserWindow();
    w->modify_mode = true;
    w->own_account = true;
    w->DeleteButtonClick();
    w->own_account = false;
    w->DeleteButtonClick();
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "Are you sure you want to delete your Kestrum account? This will permanently remove all "
                         "your old instant messages. [&No|&Yes]",
                         "Delete this user's Kestrum account? [&No|&Yes]"}));
    EXPECT_TRUE(w->CreateButton->isEnabled()) << "nothing was sent";
    asked.clear();
    w->changes = true;
    EXPECT_FALSE(w->CanClose());
    EXPECT_TRUE(w->changes);
    answer = 1;
    EXPECT_TRUE(w->CanClose());
    EXPECT_FALSE(w->changes);
    EXPECT_EQ(asked, (std::vector<std::string>{"Changes have not been saved [&Cancel Close|&Don't Save]",
                                               "Changes have not been saved [&Cancel Close|&Don't Save]"}));
}

// A friend's account form and the administrator's new-account form are
// held by the main window, which asks the form before it closes it: Cancel
// and the close box close it once, and unsaved changes are asked about
// once. The form's answer began the close again, round and round until the
// stack ran out.
TEST_F(AccountServer, AccountFormsOfTheMainWindowCloseOnce) {
    int asked = 0, answer = 0;
    SetModalHook([&](const ModalQuestion&) {
        asked++;
        return ModalAnswer{answer, ""};
    });
    TNewUser* w = NewUserWindow();
    for (const bool admin : {false, true})
        for (const bool by_box : {false, true}) {
            SCOPED_TRACE(std::string(admin ? "administrator's form" : "friend's form") +
                         (by_box ? ", close box" : ", Cancel"));
            w->modify_mode = !admin;
            w->admin_mode = admin;
            for (const bool changed : {true, false}) {
                main->OpenWindow(w);
                w->show();
                ASSERT_GE(main->RegistryIndex(w), 0);
                w->changes = changed;
                asked = 0;
                answer = changed ? 0 : 1;  // "&Cancel Close" keeps it
                if (by_box) w->close();
                else w->CancelButtonClick();
                EXPECT_EQ(asked, changed ? 1 : 0);
                EXPECT_EQ(w->isVisible(), changed);
                EXPECT_EQ(main->RegistryIndex(w) >= 0, changed);
            }
        }
}

TEST_F(AccountServer, RenameInTheFriendEditorReachesTheServerAndTheList) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user2", "pw2"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(LogInUser1());
    ASSERT_TRUE(IsSuccess(PostAndWait("&u_friends_add=1&hid=1&uid=2&display=Two")));
    user two;
    two.hid = 1;
    two.uid = 2;
    two.display = "Two";
    two.user_name = "user2";
    TMain_Menu::AddFriend(two);

    TModifyFriend* editor = TMain::ModifyFriendWindow(two, false);
    EXPECT_EQ(StdStr(editor->windowTitle()), "Modify Friend - Two");
    EXPECT_EQ(StdStr(editor->t_email->text()), "user2");
    // "Name <address>" is cut to the address and waits for a second OK; nothing is sent.
    editor->t_email->setText("Two Smith <two@example.org>");
    editor->OKButton->click();
    EXPECT_EQ(StdStr(editor->t_email->text()), "two@example.org");
    editor->t_email->setText("@two");
    editor->OKButton->click();
    EXPECT_NE(GetStatus2Text(editor->status).find("It can not begin with @"), std::string::npos);

    editor->t_email->setText("user2");
    editor->t_name->setText("Twosome");
    EXPECT_EQ(StdStr(editor->windowTitle()), "Modify Friend - Twosome");
    editor->OKButton->click();
    // The entry of user 2, once, under its new name (the first administrator is listed too).
    auto renamed = [] {
        int named = 0, others = 0;
        for (const user& f : TMain_Menu::FriendsState().Friends)
            if (f.uid == 2) (f.display == "Twosome" ? named : others)++;
        return named == 1 && others == 0;
    };
    ASSERT_TRUE(nettest::pump_until(renamed, 10000)) << GetStatus2Text(editor->status);
    std::string rest = PostAndWait("&cmd=cmd_update_data"), name, value;
    bool listed = false;
    while (UtilNextLine(rest, name, value, false))
        if ((name == "f" || name == "friend") && FriendFromData(value, ClientNow()).display == "Twosome") listed = true;
    EXPECT_TRUE(listed) << "the server keeps the new name";
}

TEST_F(AccountServer, FriendEditorCaptionIdentityAndHotKey) {
    user fresh;
    fresh.display = "Newbie";
    TModifyFriend* editor = TMain::ModifyFriendWindow(fresh, false);
    EXPECT_EQ(StdStr(editor->windowTitle()), "Add Friend - Newbie");
    EXPECT_EQ(StdStr(editor->t_email->text()), "");
    user numbers;
    numbers.hid = 5;
    numbers.uid = 12;
    numbers.display = "N";
    numbers.hot_key = scCtrl | scAlt | 'N';
    numbers.tell_offline = true;
    TModifyFriend* second = TMain::ModifyFriendWindow(numbers, true, "Who");
    EXPECT_NE(second, editor);
    EXPECT_EQ(StdStr(second->t_email->text()), "5:12");
    EXPECT_EQ(second->HotKey->HotKey(), scCtrl | scAlt | 'N');
    EXPECT_TRUE(second->TellOffline->isChecked());
    EXPECT_FALSE(second->TellOnline->isChecked());
    EXPECT_EQ(StdStr(second->GroupBox2->title()), "Who");
    EXPECT_TRUE(second->focus_hot_key);
    // The same friend again: the open editor, not a second one.
    EXPECT_EQ(TMain::ModifyFriendWindow(numbers, false), second);
    EXPECT_EQ(ModifyFriendWindows().size(), 2u);
    // A key alone, or with Shift alone, gets Alt; with Ctrl it stays as pressed.
    QTest::keyClick(second->HotKey, Qt::Key_B);
    EXPECT_EQ(second->HotKey->HotKey(), scAlt | 'B');
    QTest::keyClick(second->HotKey, Qt::Key_B, Qt::ShiftModifier);
    EXPECT_EQ(second->HotKey->HotKey(), scAlt | scShift | 'B');
    QTest::keyClick(second->HotKey, Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(second->HotKey->HotKey(), scCtrl | 'B');
}

}  // namespace
