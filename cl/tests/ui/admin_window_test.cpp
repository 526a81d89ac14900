// The administration window against a real kestrumsvr, user1 its
// administrator: the log page, the settings page with its search and save,
// the manager commands; the close questions; and the probe against the same
// server. One reply the server never writes comes from a stand-in peer.
#include "admin_support.h"
#include "app.h"
#include "admin_server.h"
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

class AdminWindowServer : public cltest::AdminOnServer {
protected:
    // The server started with the settings lines, user1 made its
    // administrator and logged in; "" when done, else what went wrong.
    std::string StartAsAdmin(const std::string& settings = "") {
        if (std::string failed = nettest::start_server_with_user1(server, settings); !failed.empty()) return failed;
        auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", Ini(), "-admin", "user1"});
        if (made.status != 0) return "-admin: " + made.out + made.err;
        return LogInUser1() ? "" : "user1 did not log in";
    }
    std::string Ini() const { return server.dir.file("kestrumsvr.ini"); }
    // The window shown and its first log reply taken.
    TMainConfig* Open() {
        TMainConfig* w = cl::ui::OpenMainConfig();
        w->resize(800, 600);
        w->repaint();
        EXPECT_TRUE(nettest::pump_until([&] { return w->replies >= 1; }, 20000));
        return w;
    }
    static const cl::ui::INISETTING* Row(TMainConfig* w, const std::string& name) {
        for (const auto& s : w->settings)
            if (s.name == name) return &s;
        return nullptr;
    }
    static int RowIndex(TMainConfig* w, const std::string& name) {
        for (size_t i = 0; i < w->settings.size(); i++)
            if (w->settings[i].name == name) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(AdminWindowServer, OpensOnTheLogPageWithTheResultLineDroppedAndOnlyOneWindow) {
    ASSERT_EQ(StartAsAdmin(), "");
    // A line of our own in the error log, found again by a search.
    const std::string log = server.dir.file("log/error.log");
    ASSERT_TRUE(ktest::write_file(log, ktest::read_file(log) + "[error] the garden gate is stuck\n"));
    TMainConfig* w = Open();
    EXPECT_EQ(w->Tabs->currentWidget(), w->LogTab);
    EXPECT_EQ(cl::StdStr(w->LogName->currentText()), "error.log");
    EXPECT_EQ(cl::StdStr(w->ShowLast->currentText()), "2K");
    EXPECT_EQ(cl::StdStr(w->DataBox->text()), "error.log");
    std::vector<std::string> shown = Lines(cl::StdStr(w->Data->toPlainText()));
    ASSERT_GE(shown.size(), 3u) << cl::StdStr(w->Data->toPlainText());
    EXPECT_EQ(shown[0].rfind("Showing last 2,048 bytes of ", 0), 0u) << shown[0];
    EXPECT_NE(shown[0].find("error.log matching search \"\""), std::string::npos) << shown[0];
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const std::string& l) { return l.rfind("result ", 0) == 0; }));
    EXPECT_NE(std::find(shown.begin(), shown.end(), "[error] the garden gate is stuck"), shown.end());
    EXPECT_TRUE(w->SearchButton->isEnabled());
    EXPECT_NE(cl::StdStr(w->windowTitle()).find("Server Configuration"), std::string::npos);
    EXPECT_EQ(cl::ui::OpenMainConfig(), w);

    // A search: the controls wait for its reply, which holds the matching line alone.
    w->SearchFor->setText("garden gate");
    w->ShowLog();
    EXPECT_FALSE(w->SearchButton->isEnabled());
    EXPECT_FALSE(w->ShowLast->isEnabled());
    EXPECT_TRUE(nettest::pump_until([&] { return w->replies >= 2; }, 20000));
    EXPECT_TRUE(w->SearchButton->isEnabled());
    shown = Lines(cl::StdStr(w->Data->toPlainText()));
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find("matching search \"garden gate\""), std::string::npos) << shown[0];
    EXPECT_EQ(std::count_if(shown.begin(), shown.end(), [](const std::string& l) { return l.rfind("[error]", 0) == 0; }), 1)
        << cl::StdStr(w->Data->toPlainText());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "[error] the garden gate is stuck"), shown.end());
}

TEST_F(AdminWindowServer, SettingsRowsSearchAndAPasswordKeptOutOfTheRequestLog) {
    ASSERT_EQ(StartAsAdmin("smtp_pass s3cret\n"), "");
    TMainConfig* w = Open();
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->IniTab); }));
    ASSERT_GT(w->settings.size(), 20u);
    const size_t rows = w->settings.size();
    // The first rows: a separator, then the data folder, which waits for a restart.
    EXPECT_EQ(w->settings[0].value_control, nullptr);
    EXPECT_TRUE(w->settings[0].name_label->font().bold());
    const auto* path = Row(w, "path");
    ASSERT_TRUE(path);
    auto* path_edit = qobject_cast<QLineEdit*>(path->value_control);
    ASSERT_TRUE(path_edit);
    EXPECT_TRUE(path_edit->font().bold());
    const int manager = RowIndex(w, "manager");
    ASSERT_GT(manager, 0);
    EXPECT_EQ(w->settings[static_cast<size_t>(manager)].row_panel->y(), manager * 18);
    auto* manager_edit = qobject_cast<QLineEdit*>(w->settings[static_cast<size_t>(manager)].value_control);
    ASSERT_TRUE(manager_edit);
    EXPECT_FALSE(manager_edit->font().bold());
    // The password row: masked, and the stored password never reaches the client.
    const auto* pass = Row(w, "smtp_pass");
    ASSERT_TRUE(pass);
    auto* pass_edit = qobject_cast<QLineEdit*>(pass->value_control);
    ASSERT_TRUE(pass_edit);
    EXPECT_EQ(pass_edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(cl::StdStr(pass_edit->text()).find("s3cret"), std::string::npos);
    EXPECT_EQ(cl::MivraConsManager::LogSafeArgs("&smtp_pass=s3cret").find("s3cret"), std::string::npos);

    // A value of its own is found once, a press again finds it again; no row holds the other word.
    ASSERT_TRUE(manager_edit);
    manager_edit->setText("keeper@garden.example");
    emit manager_edit->textEdited(manager_edit->text());
    EXPECT_TRUE(w->settings_changed);
    w->FindSetting->setText("keeper@garden");
    for (int press = 0; press < 2; press++) {
        w->DoFindSetting();
        EXPECT_EQ(PanelText(w->status), "Match 1 of 1") << press;
    }
    w->FindSetting->setText("xyzzy-nowhere");
    w->DoFindSetting();
    EXPECT_EQ(PanelText(w->status), "No matching results");

    // A description shows what fits beside its row, the rest cut with an
    // ellipsis; a search still reads it whole.
    const auto& row = w->settings[static_cast<size_t>(manager)];
    const QString whole = "mail address that receives the administrator's error and warning mails";
    w->IniSettingsScrollBox->viewport()->resize(w->name_width + w->ScaleX(330) + 120, 200);
    w->FitDescriptions();
    // The columns stand from the row's left edge on, whatever the description's
    // width; the names' column holds the longest name whole, and the heads
    // stand over the columns.
    row.row_panel->layout()->activate();
    EXPECT_EQ(row.name_label->x(), 0);
    EXPECT_EQ(row.description_label->x(), w->name_width + w->ScaleX(330));
    EXPECT_GE(w->name_width, w->ScaleX(200));
    for (const auto& s : w->settings)
        if (s.type != cl::ini_separator) {
            EXPECT_EQ(s.name_label->width(), w->name_width) << s.name;
            EXPECT_GE(s.name_label->width(), s.name_label->sizeHint().width()) << s.name;
        }
    const int frame = w->IniSettingsScrollBox->frameWidth();
    EXPECT_EQ(w->ini_heads[1]->x(), frame + w->name_width);
    EXPECT_EQ(w->ini_heads[2]->x(), frame + w->name_width + w->ScaleX(330));
    EXPECT_TRUE(row.description_label->text().endsWith(QChar(0x2026))) << cl::StdStr(row.description_label->text());
    EXPECT_LE(row.description_label->fontMetrics().horizontalAdvance(row.description_label->text()), 120);
    EXPECT_EQ(row.description_label->toolTip(), whole);
    w->FindSetting->setText("error and warning mails");
    w->DoFindSetting();
    EXPECT_EQ(PanelText(w->status), "Match 1 of 1");

    // A click on a description shows that description in the help box.
    QTest::mouseClick(row.description_label, Qt::LeftButton);
    EXPECT_EQ(cl::StdStr(w->full_ini_help->toPlainText()),
              "mail address that receives the administrator's error and warning mails");

    // A save sends the edit and an empty password, which keeps the stored one.
    std::string sent;
    TMainConfig::RequestSeen() = [&](const char*, const std::string& args) { sent = args; };
    ASSERT_TRUE(Await(w, [&] { w->SaveValues(); }));
    TMainConfig::RequestSeen() = nullptr;
    EXPECT_EQ(sent.rfind("&cmd_config_save=cmd_config_save&", 0), 0u) << sent;
    EXPECT_NE(sent.find("&manager=keeper%40garden.example&"), std::string::npos) << sent;
    EXPECT_NE((sent + "&").find("&smtp_pass=&"), std::string::npos) << sent;
    EXPECT_EQ(PanelText(w->status), "Changes Saved");
    EXPECT_FALSE(w->settings_changed);
    EXPECT_EQ(w->settings.size(), rows);
    const std::string ini = ktest::read_file(Ini());
    EXPECT_NE(ini.find("\nmanager keeper@garden.example\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("\nsmtp_pass s3cret\n"), std::string::npos) << ini;
    ASSERT_TRUE(Row(w, "manager"));
    EXPECT_EQ(cl::StdStr(qobject_cast<QLineEdit*>(Row(w, "manager")->value_control)->text()), "keeper@garden.example");
}

// The settings file cannot be written: the server answers failure, and the
// window keeps its rows and its edit for another try.
TEST_F(AdminWindowServer, AFailedSaveKeepsTheRowsAndTheChangeFlag) {
    server.env["KESTRUM_FAIL"] = "rename:kestrumsvr.ini:1:ENOSPC";
    ASSERT_EQ(StartAsAdmin(), "");
    const std::string before = ktest::read_file(Ini());
    TMainConfig* w = Open();
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->IniTab); }));
    const size_t rows = w->settings.size();
    ASSERT_GT(rows, 20u);
    auto* manager = qobject_cast<QLineEdit*>(Row(w, "manager")->value_control);
    ASSERT_TRUE(manager);
    manager->setText("keeper@garden.example");
    emit manager->textEdited(manager->text());
    ASSERT_TRUE(Await(w, [&] { w->SaveValues(); }));
    EXPECT_EQ(w->settings.size(), rows);
    EXPECT_TRUE(w->settings_changed);
    EXPECT_EQ(cl::StdStr(manager->text()), "keeper@garden.example");
    EXPECT_EQ(PanelText(w->status, 1).rfind("Can't save ini file settings", 0), 0u) << PanelText(w->status, 1);
    EXPECT_NE(PanelText(w->status), "Changes Saved");
    EXPECT_TRUE(w->SaveButton->isEnabled());
    EXPECT_EQ(ktest::read_file(Ini()), before);
}

TEST_F(AdminWindowServer, CommandsActionAndReportsInDataViews) {
    ASSERT_EQ(StartAsAdmin(), "");
    TMainConfig* w = Open();
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->ManagerTab); }));
    ASSERT_GT(w->CommandsBox->count(), 3);
    EXPECT_EQ(w->CommandsBox->currentIndex(), 0);
    EXPECT_EQ(cl::StdStr(w->CommandButton->text()), "Kestrum Status");
    EXPECT_EQ(cl::StdStr(w->CommandMemo->toPlainText()), "Check out the status of the server.");
    const auto choose = [&](const char* name) {
        const int i = w->CommandsBox->findText(QString::fromUtf8(name));
        EXPECT_GE(i, 0) << name;
        w->CommandsBox->setCurrentIndex(i);
        EXPECT_EQ(cl::StdStr(w->CommandButton->text()), name);
    };
    // An action: its outcome in the status bar.
    choose("Reload");
    ASSERT_TRUE(Await(w, [&] { w->CommandButtonClick(); }));
    EXPECT_EQ(PanelText(w->status), "Kestrum config file kestrumsvr.ini reloaded OK");
    EXPECT_TRUE(w->CommandButton->isEnabled());

    // Reports: titled by the command, or by the file name the server gives.
    const auto viewers = [&] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const cl::ui::window& v : main->windows)
            if (v.wind_type == cl::ui::kWindowDataView && v.form) {
                std::string text;
                for (auto* edit : v.form->findChildren<QTextEdit*>()) text += cl::StdStr(edit->toPlainText());
                for (auto* edit : v.form->findChildren<QPlainTextEdit*>()) text += cl::StdStr(edit->toPlainText());
                out.push_back({cl::StdStr(v.form->windowTitle()), text});
            }
        return out;
    };
    choose("View list of all users");
    ASSERT_TRUE(Await(w, [&] { w->CommandButtonClick(); }));
    choose("User Status");
    ASSERT_TRUE(Await(w, [&] { w->CommandButtonClick(); }));
    const auto shown = viewers();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "Results of Command [View list of all users]");
    EXPECT_NE(shown[0].second.find("There are 1 users registered on this server"), std::string::npos) << shown[0].second;
    EXPECT_EQ(shown[1].first, "user_status.txt");
    EXPECT_NE(shown[1].second.find("user1"), std::string::npos) << shown[1].second;
}

// The server leads every log reply with its result line; a peer that does
// not (a stand-in, as no real server can be made to answer so) has its
// reply shown whole.
TEST_F(AdminWindow, ALogWithoutItsResultLineIsShownWhole) {
    ktest::TempDir fixtures;
    ktest::write_file(fixtures.file("cmd_admin_logs"), "line a\nresult success\n");
    AdminPeer peer;
    ASSERT_TRUE(peer.start(fixtures.path()));
    Connect(peer.peer.port);
    TMainConfig* w = Open();
    EXPECT_EQ(cl::StdStr(w->Data->toPlainText()), "line a\nresult success\n");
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

// The real server's listing: the probe asks as the window does, its rows as
// the settings page shows them, a password row without its value, and an
// unedited save that keeps the stored password.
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
    EXPECT_TRUE(has("REQ GET &cmd=cmd_admin_logs&log_size=2&log_name=error.log&log_search=")) << r.out;
    EXPECT_TRUE(has("REQ GET &main_config=main_config")) << r.out;
    EXPECT_TRUE(row("separator Common Settings")) << r.out;
    EXPECT_TRUE(row("text port " + std::to_string(server.port))) << r.out;
    EXPECT_TRUE(row("password smtp_pass")) << r.out;
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("REQ POST &cmd_config_save=cmd_config_save&", 0) == 0 && (l + "&").find("&smtp_pass=&") != std::string::npos;
    })) << r.out;
    EXPECT_EQ(r.out.find("s3cret"), std::string::npos) << r.out;
    EXPECT_EQ(lines.back(), "status Changes Saved") << r.out;
    EXPECT_NE(ktest::read_file(ini).find("\nsmtp_pass s3cret\n"), std::string::npos) << ktest::read_file(ini);
}

}  // namespace
