// The to-do window on a real kestrumsvr: it loads the text the server holds
// (or the held or disk copy without asking), saves the edited text with the
// reminder and visibility, reports a save the server refuses as kept on the
// local disk while the cache is on (and keeps the changes to save again
// while it is off), and asks before closing with unsaved changes.
#include "../net/net_support.h"
#include "admin_support.h"
#include "controller_env.h"
#include "core/files.h"
#include "core/login_items.h"
#include "core/message_cache.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/todo.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/deferred.h"
#include "testsupport.h"
#include "ui/main/MivraMain.h"
#include "ui/todo/MivraToDo.h"

#include <QPointer>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace cl;

namespace {

// A status panel's text without its mark.
std::string Panel(const StatusBar* bar, size_t panel) { return admintest::PanelText(bar, panel); }

class ToDoWindowServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        TLogin::PendingCallsInit();
        TMain_Menu::SetLocalPrefsBlock(&block);
        ToDoClear();
        Prefs().SetDefaults();
        MessageCacheSetUser("127.0.0.1_1-user1");
        curl = nettest::which("curl");
    }
    void TearDown() override {
        SetModalHook(nullptr);
        for (TToDo* w : Windows()) TMain::CloseWindow2(w, true);
        nettest::pump_until([] { return false; }, 50);
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        MessageCacheSetEnabled(true, true);
        MessageCacheClear();
        ToDoClear();
        Prefs().SetDefaults();
        ControllerOnServer::TearDown();
        TLogin::PendingCallsDestroy();
    }
    std::vector<TToDo*> Windows() {
        std::vector<TToDo*> out;
        for (const ui::window& w : main->windows)
            if (auto* t = qobject_cast<TToDo*>(w.form)) out.push_back(t);
        return out;
    }
    TToDo* Shown() {
        std::vector<TToDo*> all = Windows();
        return all.size() == 1 ? all[0] : nullptr;
    }
    // user1 on a fresh server, its to-do text set over curl first when given.
    bool Start(const std::string& text = "") {
        if (!nettest::start_server_with_user1(server).empty()) return false;
        if (!text.empty()) {
            auto saved = CurlServer(curl, {"-d", "v1=2.6b&auth_user=user1&auth_pass=pw1&cmd=save_todo&visible_to=0",
                                           "--data-urlencode", "todo=" + text});
            if (saved.out.find("result success") == std::string::npos) return false;
        }
        return LogInUser1();
    }
    // The text the server answers for user1.
    std::string ServerText() {
        auto r = CurlServer(curl, {"-d", "v1=2.6b&auth_user=user1&auth_pass=pw1&cmd=todo"});
        return GetItem(r.out, "todo");
    }
    bool Saved(TToDo* w, const std::string& status) {
        return nettest::pump_until([&] { return Panel(w->status, 0).find(status) != std::string::npos; }, 10000);
    }
    local_prefs block;
    std::string curl;
};

TEST_F(ToDoWindowServer, LoadsTheServersTextAndSavesTheEditedOne) {
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_TRUE(Start("eggs")) << server.logs();
    ASSERT_GT(ToDoState().server_validity, 0) << "the login names the server's version";
    EXPECT_EQ(ToDoState().held_validity, 0);
    TMain::ShowToDo();
    TToDo* w = Shown();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ToDo->isEnabled()) << "disabled until the text is there";
    ASSERT_TRUE(nettest::pump_until([&] { return w->ToDo->isEnabled(); }, 10000)) << Panel(w->status, 1);
    EXPECT_EQ(StdStr(w->ToDo->toPlainText()), "eggs");
    EXPECT_TRUE(ToDoHeldIsCurrent());
    std::string disk;
    ASSERT_TRUE(LoadFile(MessageCacheToDoFile(), disk));
    EXPECT_EQ(disk, "eggs") << "the loaded text is kept on disk";
    // Filling the controls marked nothing; the first change enables both saves.
    EXPECT_FALSE(w->changes_made);
    EXPECT_FALSE(w->SaveButton->isEnabled());
    EXPECT_FALSE(w->SaveItem->isEnabled());
    EXPECT_EQ(StdStr(w->ToDoBox->title()).rfind("To Do - Last modified at ", 0), 0u) << StdStr(w->ToDoBox->title());

    w->ToDo->setPlainText("buy milk");
    for (QWidget* c : std::initializer_list<QWidget*>{w->SaveButton, w->SaveAndCloseButton})
        EXPECT_TRUE(c->isEnabled()) << StdStr(c->objectName());
    EXPECT_TRUE(w->SaveItem->isEnabled());
    EXPECT_TRUE(w->SaveAndCloseItem->isEnabled());
    w->ShowCheckbox->setChecked(true);
    w->ShowEdit->setText("10:15");
    w->ShowCombo->setCurrentIndex(4);
    const int before = ToDoState().held_validity;
    w->SaveButton->click();
    ASSERT_TRUE(Saved(w, "Saved on server")) << Panel(w->status, 1);
    EXPECT_FALSE(w->changes_made);
    EXPECT_FALSE(w->SaveButton->isEnabled());
    EXPECT_GE(ToDoState().held_validity, before);
    EXPECT_EQ(ServerText(), "buy milk");
    EXPECT_EQ(Prefs().todo_show, 1);
    EXPECT_EQ(Prefs().todo_show_time, 615);
    EXPECT_EQ(Prefs().todo_show_repeat, 30);
    // The reminder the server keeps comes back with the next login: the
    // preferences line holds the on flag, the time and the repeat in a row.
    auto login = CurlServer(curl, {"-d", "r_login=1&user=user1&pass=pw1&v1=2.6b"});
    EXPECT_NE(GetItem(login.out, "prefs").find(":1:615:30:"), std::string::npos) << GetItem(login.out, "prefs");

    // A closed window is released; the next showing holds the text without asking.
    QPointer<TToDo> gone = w;
    ASSERT_TRUE(TMain::CloseWindow(w));
    ASSERT_TRUE(nettest::pump_until([&] { return gone.isNull(); }, 2000));
    TMain::ShowToDo();
    TToDo* again = Shown();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->ToDo->isEnabled()) << "the held text is current";
    EXPECT_EQ(StdStr(again->ToDo->toPlainText()), "buy milk");
}

TEST_F(ToDoWindowServer, AHeldOrDiskCopyAsNewAsTheServersIsShownWithoutARequest) {
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_TRUE(Start("on the server")) << server.logs();
    const int server_version = ToDoState().server_validity;
    ToDoState().text = "held";
    ToDoState().held_validity = server_version;
    TMain::ShowToDo();
    TToDo* w = Shown();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->ToDo->isEnabled());
    EXPECT_EQ(StdStr(w->ToDo->toPlainText()), "held");
    EXPECT_EQ(Panel(w->status, 0), "") << "nothing was asked";
    TMain::CloseWindow2(w, true);

    struct Case {
        const char* what;
        int version;
        const char* shown;
    } cases[] = {{"equal", server_version, "from disk"}, {"older", server_version - 1, "on the server"}};
    for (const Case& c : cases) {
        ToDoState() = todo_state{};
        ToDoState().server_validity = server_version;
        ASSERT_TRUE(SaveFile(MessageCacheToDoFile(), "from disk"));
        ASSERT_TRUE(SaveFile(MessageCacheToDoDatFile(), std::to_string(c.version)));
        TMain::ShowToDo();
        TToDo* d = Shown();
        ASSERT_NE(d, nullptr) << c.what;
        nettest::pump_until([&] { return d->ToDo->isEnabled(); }, 10000);
        EXPECT_EQ(StdStr(d->ToDo->toPlainText()), c.shown) << c.what;
        TMain::CloseWindow2(d, true);
        nettest::pump_until([] { return false; }, 50);
    }
}

TEST_F(ToDoWindowServer, ARefusedSaveIsKeptOnDiskWithTheCacheOnAndStaysToSaveWithItOff) {
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_TRUE(Start()) << server.logs();
    TMain::ShowToDo();
    TToDo* w = Shown();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(nettest::pump_until([&] { return w->ToDo->isEnabled(); }, 10000)) << Panel(w->status, 1);
    const std::string too_long(50001, 'z');  // above the server's limit
    w->ToDo->setPlainText(QStr(too_long));
    w->SaveAndCloseButton->click();
    ASSERT_TRUE(Saved(w, "so saved on local disk drive instead")) << Panel(w->status, 1);
    EXPECT_NE(Panel(w->status, 0).find("Failed to save on server (Error: Maximum size is"), std::string::npos)
        << Panel(w->status, 0);
    std::string disk;
    ASSERT_TRUE(LoadFile(MessageCacheToDoFile(), disk));
    EXPECT_EQ(disk, too_long);
    EXPECT_FALSE(w->changes_made);
    nettest::pump_until([] { return false; }, 300);
    EXPECT_EQ(Shown(), w) << "a failed Save and Close leaves the window open";
    EXPECT_NE(ServerText().size(), too_long.size());

    // With the cache off the changes stay, so the save can be repeated.
    MessageCacheSetEnabled(false, false);
    w->ToDo->setPlainText(QStr(too_long + "y"));
    w->SaveButton->click();
    EXPECT_TRUE(nettest::pump_until([&] { return Panel(w->status, 1).find("Maximum size") != std::string::npos; },
                                    10000))
        << Panel(w->status, 1);
    EXPECT_TRUE(w->changes_made);
    EXPECT_TRUE(w->SaveButton->isEnabled());
}

TEST_F(ToDoWindowServer, TheFormsValuesAndTheCloseQuestion) {
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_TRUE(Start("x")) << server.logs();
    TMain_Menu::LoginItemsState().visibility_level_names = {"Only Me", "Everyone"};
    Prefs().todo_visibility = 4711;  // matches no entry
    Prefs().todo_show_repeat = 45;   // not in the table
    TMain::ShowToDo();
    TToDo* w = Shown();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(nettest::pump_until([&] { return w->ToDo->isEnabled(); }, 10000));
    EXPECT_EQ(w->ToDoVisible->currentIndex(), 0);
    EXPECT_EQ(StdStr(w->ShowCombo->currentText()), "1 hour") << "an unknown repeat shows 60 minutes";
    EXPECT_FALSE(w->changes_made);

    // A time that cannot be read stays in the status bar; nothing is sent.
    w->ShowEdit->setText("half past");
    w->SaveButton->click();
    EXPECT_EQ(Panel(w->status, 0), "Invalid time format");
    nettest::pump_until([] { return false; }, 300);
    EXPECT_EQ(Panel(w->status, 0), "Invalid time format");
    EXPECT_EQ(ServerText(), "x");
    EXPECT_EQ(Prefs().todo_visibility, 0) << "the first entry's value goes with the next save";

    // Unsaved changes: "Cancel Close" keeps the window, "Discard it" closes it.
    int asked = 0, answer = 2;
    SetModalHook([&](const ModalQuestion& q) {
        if (q.text.find("Changes have not been saved") != std::string::npos) asked++;
        return ModalAnswer{answer == 1 ? 1 : 0, ""};
    });
    EXPECT_FALSE(TMain::CloseWindow(w));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Shown(), w);
    answer = 1;
    EXPECT_TRUE(TMain::CloseWindow(w));
    EXPECT_EQ(asked, 2);
}

}  // namespace
