// The administration window against a socat peer answering fixture replies,
// its probe against that peer, and the probe against a real kestrumsvr.
#include "admin_support.h"
#include "app.h"
#include "core/paths.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "net/MivraConsManager.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/main/MivraMain.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using cl::ui::TMainConfig;
using namespace admintest;

TEST_F(AdminWindow, OpensOnTheLogPageWithTheResultLineDroppedAndOnlyOneWindow) {
    AdminPeer peer;
    ASSERT_TRUE(peer.start());
    Connect(peer.peer.port);
    TMainConfig* w = Open();
    EXPECT_EQ(w->Tabs->currentWidget(), w->LogTab);
    EXPECT_EQ(cl::StdStr(w->LogName->currentText()), "error.log");
    EXPECT_EQ(cl::StdStr(w->ShowLast->currentText()), "2K");
    EXPECT_EQ(cl::StdStr(w->DataBox->text()), "error.log");
    EXPECT_EQ(cl::StdStr(w->Data->toPlainText()), "[error] first line\n[error] second line\n");
    EXPECT_TRUE(w->SearchButton->isEnabled());
    EXPECT_EQ(cl::StdStr(w->windowTitle()).find("Server Configuration") != std::string::npos, true);
    EXPECT_EQ(cl::ui::OpenMainConfig(), w);
}

TEST_F(AdminWindow, ALogWithoutItsResultLineIsShownWholeAndControlsWaitForTheReply) {
    ktest::TempDir fixtures;
    ktest::write_file(fixtures.file("cmd_admin_logs"), "line a\nresult success\n");
    AdminPeer peer;
    ASSERT_TRUE(peer.start(fixtures.path()));
    Connect(peer.peer.port);
    TMainConfig* w = Open();
    EXPECT_EQ(cl::StdStr(w->Data->toPlainText()), "line a\nresult success\n");
    w->ShowLog();
    EXPECT_FALSE(w->SearchButton->isEnabled());
    EXPECT_FALSE(w->ShowLast->isEnabled());
    EXPECT_TRUE(nettest::pump_until([&] { return w->replies >= 2; }, 20000));
    EXPECT_TRUE(w->SearchButton->isEnabled());
}

TEST_F(AdminWindow, SettingsRowsSearchAndAPasswordKeptOutOfTheRequestLog) {
    ktest::TempDir fixtures;
    const std::string listing =
        "result success\nmessage2 Slave entries are ignored\nmessage3 Some settings wait for a restart\n"
        "name port\nvalue 8132\ntype ini_no_change\ndescription The port\n"
        "name Logging\nvalue\ntype ini_sep\ndescription\n"
        "name log_actions\nvalue checked\ntype ini_flag\ndescription Log every action\n"
        "name log_debug\nvalue\ntype ini_flag\ndescription Debug lines\n"
        "name smtp_password\nvalue <hidden>\ntype ini_pass\ndescription Mail password\n";
    ktest::write_file(fixtures.file("main_config"), listing);
    ktest::write_file(fixtures.file("cmd_config_save"), listing);
    ktest::write_file(fixtures.file("cmd_admin_logs"), "result success\n");
    AdminPeer peer;
    ASSERT_TRUE(peer.start(fixtures.path()));
    Connect(peer.peer.port);
    TMainConfig* w = Open();
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->IniTab); }));
    ASSERT_EQ(w->settings.size(), 5u);
    EXPECT_EQ(cl::StdStr(w->full_ini_help->toPlainText()), "Some settings wait for a restart");
    auto* port = qobject_cast<QLineEdit*>(w->settings[0].value_control);
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->font().bold());
    EXPECT_EQ(w->settings[1].value_control, nullptr);
    EXPECT_TRUE(w->settings[1].name_label->font().bold());
    EXPECT_EQ(w->settings[2].row_panel->y(), 2 * 18);
    auto* pass = qobject_cast<QLineEdit*>(w->settings[4].value_control);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(cl::MivraConsManager::LogSafeArgs("&smtp_password=%3Chidden%3E").find("hidden"), std::string::npos);

    // "log" is in the name of one row, the title of another and two descriptions.
    w->FindSetting->setText("log");
    const char* expected[] = {"Match 1 of 4", "Match 2 of 4", "Match 3 of 4", "Match 4 of 4", "Match 1 of 4"};
    for (const char* e : expected) {
        w->DoFindSetting();
        EXPECT_EQ(PanelText(w->status), e);
    }
    w->FindSetting->setText("port");
    w->DoFindSetting();
    EXPECT_EQ(PanelText(w->status), "Match 1 of 2");
    w->FindSetting->setText("nowhere");
    w->DoFindSetting();
    EXPECT_EQ(PanelText(w->status), "No matching results");

    // A click on a description replaces the warning with that description.
    QTest::mouseClick(w->settings[2].description_label, Qt::LeftButton);
    EXPECT_EQ(cl::StdStr(w->full_ini_help->toPlainText()), "Log every action");

    // An edit marks the page; a save sends the placeholder back as it came.
    port->setText("8133");
    emit port->textEdited(port->text());
    EXPECT_TRUE(w->settings_changed);
    std::string sent;
    TMainConfig::RequestSeen() = [&](const char*, const std::string& args) { sent = args; };
    ASSERT_TRUE(Await(w, [&] { w->SaveValues(); }));
    TMainConfig::RequestSeen() = nullptr;
    EXPECT_EQ(sent, "&cmd_config_save=cmd_config_save&port=8133&log_actions=on&log_debug=&smtp_password=%3Chidden%3E");
    EXPECT_EQ(PanelText(w->status), "Changes Saved");
    EXPECT_FALSE(w->settings_changed);
    EXPECT_EQ(w->settings.size(), 5u);
}

TEST_F(AdminWindow, AFailedSaveKeepsTheRowsAndTheChangeFlag) {
    ktest::TempDir fixtures;
    ktest::write_file(fixtures.file("main_config"), "result success\nname port\nvalue 1\ntype ini_text\ndescription P\n");
    ktest::write_file(fixtures.file("cmd_admin_logs"), "result success\n");
    AdminPeer peer;  // no cmd_config_save: "Invalid Request"
    ASSERT_TRUE(peer.start(fixtures.path()));
    Connect(peer.peer.port);
    TMainConfig* w = Open();
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->IniTab); }));
    ASSERT_EQ(w->settings.size(), 1u);
    w->settings_changed = true;
    ASSERT_TRUE(Await(w, [&] { w->SaveValues(); }));
    EXPECT_EQ(w->settings.size(), 1u);
    EXPECT_TRUE(w->settings_changed);
    EXPECT_EQ(PanelText(w->status, 1), "Invalid Request");
    EXPECT_TRUE(w->SaveButton->isEnabled());
}

TEST_F(AdminWindow, CommandsActionAndReportsInDataViews) {
    AdminPeer peer;
    ASSERT_TRUE(peer.start());
    Connect(peer.peer.port);
    TMainConfig* w = Open();
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->ManagerTab); }));
    ASSERT_EQ(w->CommandsBox->count(), 3);
    EXPECT_EQ(w->CommandsBox->currentIndex(), 0);
    EXPECT_EQ(cl::StdStr(w->CommandMemo->toPlainText()), "Removes old files");
    EXPECT_EQ(cl::StdStr(w->CommandButton->text()), "Clean Up");
    ASSERT_TRUE(Await(w, [&] { w->CommandButtonClick(); }));
    EXPECT_EQ(PanelText(w->status), "Clean up done");
    EXPECT_TRUE(w->CommandButton->isEnabled());

    auto viewer_titles = [&] {
        std::vector<std::string> titles;
        for (const cl::ui::window& v : main->windows)
            if (v.wind_type == cl::ui::kWindowDataView && v.form) titles.push_back(cl::StdStr(v.form->windowTitle()));
        return titles;
    };
    w->CommandsBox->setCurrentIndex(1);
    EXPECT_EQ(cl::StdStr(w->CommandButton->text()), "Show Users");
    ASSERT_TRUE(Await(w, [&] { w->CommandButtonClick(); }));
    w->CommandsBox->setCurrentIndex(2);
    ASSERT_TRUE(Await(w, [&] { w->CommandButtonClick(); }));
    EXPECT_EQ(viewer_titles(), (std::vector<std::string>{"Results of Command [Show Users]", "named.txt"}));
}

TEST_F(AdminWindow, CloseQuestionsInOrderAndCancelOnTheSecondKeepsBoth) {
    TMainConfig* w = cl::ui::OpenMainConfig();
    w->settings_changed = true;
    w->slaves_changed = true;
    std::vector<std::string> asked;
    int answer_no = 2;  // the question at which "&Cancel Close" is chosen
    cl::SetModalHook([&](const cl::ModalQuestion& q) {
        asked.push_back(q.text);
        return cl::ModalAnswer{static_cast<int>(asked.size()) == answer_no ? 0 : 1, ""};
    });
    EXPECT_FALSE(w->CanClose());
    EXPECT_EQ(asked, (std::vector<std::string>{"Configuration changes have not been saved",
                                               "Slave changes have not been saved"}));
    EXPECT_TRUE(w->settings_changed);
    EXPECT_TRUE(w->slaves_changed);
    asked.clear();
    answer_no = 0;
    w->groups_changed = true;
    EXPECT_TRUE(w->CanClose());
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_FALSE(w->settings_changed);
    EXPECT_FALSE(w->slaves_changed);
    EXPECT_TRUE(w->groups_changed);  // its page clears it when it loads
    EXPECT_TRUE(w->first_time);

    // The close box asks too; a permitted close frees the window.
    w->settings_changed = true;
    asked.clear();
    answer_no = 1;
    w->reject();
    EXPECT_EQ(asked.size(), 1u);
    ASSERT_EQ(cl::ui::MainConfigIfMade(), w);
    answer_no = 0;
    w->reject();
    EXPECT_TRUE(nettest::pump_until([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return cl::ui::MainConfigIfMade() == nullptr || !cl::ui::MainConfigIfMade()->isVisible();
    }, 5000));
}

TEST(AdminProbe, SettingsPageAndAnUneditedSaveAgainstThePeer) {
    AdminPeer peer;
    ASSERT_TRUE(peer.start());
    ktest::RunOptions opt;
    opt.timeout = std::chrono::seconds(60);
    ktest::RunResult r = ktest::run_program(
        {ktest::bin_path("mivra-probe"), "admin", "127.0.0.1", std::to_string(peer.peer.port), "settings", "--save"},
        opt);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                                "REQ GET &cmd=cmd_admin_logs&log_size=2&log_name=error.log&log_search=",
                                "REQ GET &main_config=main_config", "row 0 restart port 8132",
                                "row 1 separator Logging", "row 2 flag log_actions on",
                                "help Some settings wait for a restart",
                                "REQ POST &cmd_config_save=cmd_config_save&port=8132&log_actions=on",
                                "status Changes Saved"}));
}

// The real server's listing: its rows as the settings page shows them, a
// password row without its value, and an unedited save that keeps the
// stored password.
TEST(AdminProbe, ARealServerListingMakesRowsAndAnUneditedSaveKeepsThePassword) {
    ktest::ServerRun server;
    ASSERT_TRUE(StartAnnAdmin(server, "smtp_pass s3cret\n")) << server.proc.out();
    const std::string ini = server.dir.file("kestrumsvr.ini");
    ktest::RunResult r = AdminProbe(server.port, {"settings", "--save", "--login", "ann", "annpw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    const auto row = [&](const std::string& tail) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("row ", 0) == 0 && l.size() > tail.size() && l.compare(l.find(' ', 4) + 1, std::string::npos, tail) == 0;
        });
    };
    EXPECT_TRUE(has("REQ GET &main_config=main_config")) << r.out;
    EXPECT_TRUE(row("separator Common Settings")) << r.out;
    EXPECT_TRUE(row("text port " + std::to_string(server.port))) << r.out;
    EXPECT_TRUE(row("password smtp_pass")) << r.out;
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
    EXPECT_EQ(lines.back(), "status Changes Saved") << r.out;
    EXPECT_NE(ktest::read_file(ini).find("\nsmtp_pass s3cret\n"), std::string::npos) << ktest::read_file(ini);
}

}  // namespace
