// The administration window's slave page against a real kestrumsvr: the
// slave table with the requests it sends, what slaves.dat holds afterwards,
// and the probe.
#include "admin_support.h"
#include "admin_server.h"
#include "core/fonts.h"
#include "forms/fonts.h"
#include "forms/status.h"
#include "lang_env.h"
#include "net/MivraConsManager.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace admintest;

// One slave row's texts: host id, address, password shown, max groups, IP, port, program.
std::string RowText(const cl::ui::SLAVESETTING& s) {
    auto t = [](const QLineEdit* e) { return cl::StdStr(e->text()); };
    return cl::StdStr(s.hid_label->text()) + "|" + t(s.host_edit) + "|" + t(s.password_edit) + "|" +
           t(s.maxgroups_edit) + "|" + t(s.ip_edit) + "|" + t(s.port_edit) + "|" + t(s.program_edit);
}

std::vector<std::string> Rows(const TMainConfig* w) {
    std::vector<std::string> out;
    for (const cl::ui::SLAVESETTING& s : w->slaves) out.push_back(RowText(s));
    return out;
}

std::string AddRow(const TMainConfig* w) {
    auto t = [](const QLineEdit* e) { return cl::StdStr(e->text()); };
    return t(w->add_hid) + "|" + t(w->add_host) + "|" + t(w->add_password) + "|" + t(w->add_maxgroups) + "|" +
           t(w->add_ip) + "|" + t(w->add_port) + "|" + t(w->add_program);
}

// "Delete" of the row showing that host id, clicked; false when no row shows it.
bool ClickDelete(TMainConfig* w, const std::string& hid) {
    for (const cl::ui::SLAVESETTING& s : w->slaves)
        if (cl::StdStr(s.hid_label->text()) == hid) {
            QTest::mouseClick(s.delete_button, Qt::LeftButton);
            return true;
        }
    return false;
}

// The add row filled by typing (host id and address; the rest as offered).
void TypeAddRow(TMainConfig* w, const std::string& hid, const std::string& host, const std::string& password = "") {
    for (auto [edit, text] : {std::pair{w->add_hid, hid}, {w->add_host, host}, {w->add_password, password}}) {
        edit->clear();
        QTest::keyClicks(edit, cl::QStr(text));
    }
}

const std::string kStars = "%2A%2A%2A%2A%2A%2A%2A%2A";  // the placeholder as sent
const std::string kRow3 = "&c_hid_{}=3&c_host_{}=127.0.0.3&c_password_{}=" + kStars +
                          "&c_maxgroups_{}=2&c_ip_{}=&c_port_{}=8132&c_program_{}=%2Fkestrum";
const std::string kRow5 = "&c_hid_{}=5&c_host_{}=127.0.0.5&c_password_{}=" + kStars +
                          "&c_maxgroups_{}=4&c_ip_{}=10.0.0.5&c_port_{}=8140&c_program_{}=%2Fk5";
// slaves.dat holding slaves 3 and 5 as kRow3 and kRow5 show them.
const std::string kTwoSlaves = "hid 3\nhost 127.0.0.3\npassword three-pw\nport 8132\nprogram /kestrum\nmax_groups 2\n"
                               "hid 5\nhost 127.0.0.5\npassword five-pw\nport 8140\nprogram /k5\nmax_groups 4\n"
                               "match_ip 10.0.0.5\n";
// The add row's defaults as these tests set them.
const std::string kSettings = "slave_default_global_groups 10\n";

// A group of the save at position n: c_i_n=n then the fields with {} made n.
std::string At(int n, std::string fields) {
    const std::string i = std::to_string(n);
    for (size_t at = fields.find("{}"); at != std::string::npos; at = fields.find("{}", at)) fields.replace(at, 2, i);
    return "&c_i_" + i + "=" + i + fields;
}
std::string Gone(int n, int hid) { return At(n, "&c_hid_{}=" + std::to_string(hid) + "&c_del_{}=ON"); }
std::string New(int hid, const std::string& host) {
    return "&c_hid_{}=" + std::to_string(hid) + "&c_host_{}=" + host +
           "&c_password_{}=&c_maxgroups_{}=10&c_ip_{}=&c_port_{}=8132&c_program_{}=%2Fkestrum";
}

// The slave page against a real server with ann as its administrator and
// slaves 3 and 5 stored: what the window shows and the requests it sends.
class AdminSlaves : public cltest::AdminOnServer {
protected:
    void SetUp() override {
        cltest::AdminOnServer::SetUp();
        TMainConfig::RequestSeen() = [this](const char* method, const std::string& args) {
            if (!std::strcmp(method, "POST")) posts.push_back(args);
        };
    }
    // The server started, ann logged in, the window on the slave page with its list taken.
    TMainConfig* OpenSlaves() {
        EXPECT_TRUE(ktest::write_file(server.dir.file("slaves.dat"), kTwoSlaves));
        EXPECT_TRUE(StartAnnAdmin(server, kSettings)) << server.proc.out();
        EXPECT_TRUE(LogIn("ann", "annpw"));
        TMainConfig* w = cl::ui::OpenMainConfig();
        w->repaint();
        EXPECT_TRUE(nettest::pump_until([&] { return w->replies >= 1; }, 20000));
        EXPECT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->SlaveTab); }));
        return w;
    }
    std::vector<std::string> Hids(const TMainConfig* w) {
        std::vector<std::string> out;
        for (const cl::ui::SLAVESETTING& s : w->slaves) out.push_back(cl::StdStr(s.hid_label->text()));
        return out;
    }
    std::vector<std::string> posts;
};

TEST_F(AdminSlaves, TwoSlavesAndTheAddRowAndAnAddWithoutChanges) {
    TMainConfig* w = OpenSlaves();
    EXPECT_TRUE(w->slaves_loaded);
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"3|127.0.0.3|********|2||8132|/kestrum",
                                                 "5|127.0.0.5|********|4|10.0.0.5|8140|/k5"}));
    EXPECT_EQ(AddRow(w), "6|||10||8132|/kestrum");
    EXPECT_FALSE(w->add_panel->isHidden());
    EXPECT_FALSE(w->slaves_changed);
    EXPECT_TRUE(w->SaveSlavesButton->isEnabled());
    // The add row on top, the rows below it; every password column masked with "*".
    EXPECT_EQ(w->add_panel->y(), 0);
    EXPECT_EQ(w->slaves[0].row_panel->y(), 18);
    EXPECT_EQ(w->slaves[1].row_panel->y(), 36);
    EXPECT_EQ(cl::StdStr(w->slaves[0].password_edit->displayText()), "********");
    QTest::keyClicks(w->add_password, "ab1");
    EXPECT_EQ(cl::StdStr(w->add_password->displayText()), "***");
    EXPECT_EQ(w->slaves[1].password_edit->echoMode(), QLineEdit::Password);
    w->add_password->clear();

    QTest::mouseClick(w->AddButton, Qt::LeftButton);
    ASSERT_EQ(w->slaves.size(), 3u);
    EXPECT_EQ(RowText(w->slaves[2]), "6|||10||8132|/kestrum");
    EXPECT_EQ(w->slaves[2].row_panel->y(), 54);
    EXPECT_EQ(cl::StdStr(w->add_hid->text()), "7");
    EXPECT_TRUE(w->slaves_changed);

    // Any edit of a row marks the page; a reload discards it all and shows the file as it now stands.
    w->slaves_changed = false;
    QTest::keyClicks(w->slaves[0].port_edit, "0");
    EXPECT_TRUE(w->slaves_changed);
    ASSERT_TRUE(ktest::write_file(server.dir.file("slaves.dat"),
                                  "hid 7\nhost 127.0.0.7\nport 8132\nprogram /kestrum\nmax_groups 1\n"));
    ASSERT_TRUE(Await(w, [&] { QTest::mouseClick(w->ReloadSlavesButton, Qt::LeftButton); }));
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"7|127.0.0.7||1||8132|/kestrum"}));
    EXPECT_EQ(AddRow(w), "8|||10||8132|/kestrum");
    EXPECT_FALSE(w->slaves_changed);
}

// At a large font every column is as wide as its head's text and the rows'
// controls stand under their heads, as high as a line of the font.
TEST_F(AdminSlaves, AtALargeFontEveryHeadIsWholeOverItsColumn) {
    TMainConfig* w = OpenSlaves();
    cltest::FontSizeScope fonts;
    cl::SetDefaultFontSize(22);
    cl::FontChangeCheckNow();
    w->DoLang(true);
    QApplication::processEvents();
    QWidget* header = w->findChild<QWidget*>("SlaveHeader");
    ASSERT_TRUE(header);
    const QList<QLabel*> heads = header->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(heads.size(), 8);
    ASSERT_EQ(w->slaves.size(), 2u);
    const cl::ui::SLAVESETTING& row = w->slaves[0];
    const std::vector<QWidget*> under = {row.delete_button, row.hid_label,     row.host_edit, row.password_edit,
                                         row.maxgroups_edit, row.ip_edit,      row.port_edit, row.program_edit};
    for (int i = 0; i < heads.size(); i++) {
        QLabel* head = heads[i];
        const std::string name = cl::StdStr(head->objectName());
        EXPECT_GT(head->fontMetrics().height(), 20) << name << ": the size reached the header";
        if (!head->text().isEmpty()) {
            EXPECT_GE(head->width(), head->sizeHint().width()) << name;
        }
        // Inside the header's width up to the end of the program's head.
        if (i < heads.size() - 1) {
            EXPECT_LE(head->geometry().right(), header->minimumWidth()) << name;
        }
        const QPoint at = under[static_cast<size_t>(i)]->mapTo(w, QPoint(0, 0));
        EXPECT_EQ(at.x() - w->slave_rows_holder->mapTo(w, QPoint(0, 0)).x(), head->x()) << name;
        EXPECT_GE(under[static_cast<size_t>(i)]->height(), under[static_cast<size_t>(i)]->fontMetrics().height())
            << name;
    }
    EXPECT_GE(row.delete_button->width(), row.delete_button->fontMetrics().horizontalAdvance("Delete")) << "Delete";
    EXPECT_EQ(w->slaves[1].row_panel->y() - row.row_panel->y(), row.row_panel->height());
    EXPECT_EQ(w->add_hid->x(), heads[1]->x());
}

// Each case from a fresh list of slaves 3 and 5: the edits,
// the request the save sends, and the list the server answers with.
TEST_F(AdminSlaves, TheSlaveTableSentByASave) {
    TMainConfig* w = OpenSlaves();
    const std::string head = "&cmd_slave_save=cmd_slave_save";
    const struct {
        const char* what;
        std::function<void()> edit;
        std::string sent;
        std::vector<std::string> stored;
    } cases[] = {
        {"delete 3, the add row filled but not added",
         [&] {
             ASSERT_TRUE(ClickDelete(w, "3"));
             TypeAddRow(w, "6", "127.0.0.6");
         },
         head + At(0, kRow5) + Gone(1, 3) + At(2, New(6, "127.0.0.6")),
         {"5", "6"}},
        {"delete 5, then add 5 again",
         [&] {
             ASSERT_TRUE(ClickDelete(w, "5"));
             TypeAddRow(w, "5", "127.0.0.55");
             QTest::mouseClick(w->AddButton, Qt::LeftButton);
         },
         head + At(0, kRow3) + At(1, New(5, "127.0.0.55")),
         {"3", "5"}},
        {"an empty add row is not sent", [&] {}, head + At(0, kRow3) + At(1, kRow5), {"3", "5"}},
        {"a host id that is no number is shown, not sent",
         [&] {
             // The server's next host id passes every one it handed out, deleted or not.
             const std::string next = cl::StdStr(w->add_hid->text());
             TypeAddRow(w, "x7", "127.0.0.7");
             QTest::mouseClick(w->AddButton, Qt::LeftButton);
             ASSERT_EQ(w->slaves.size(), 3u);
             EXPECT_EQ(cl::StdStr(w->slaves[2].hid_label->text()), "x7");
             EXPECT_EQ(cl::StdStr(w->add_hid->text()), next);
             TypeAddRow(w, "9", "127.0.0.9");
             QTest::mouseClick(w->AddButton, Qt::LeftButton);
             EXPECT_EQ(cl::StdStr(w->add_hid->text()), "10");
         },
         head + At(0, kRow3) + At(1, kRow5) + At(3, New(9, "127.0.0.9")),
         {"3", "5", "9"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(ktest::write_file(server.dir.file("slaves.dat"), kTwoSlaves)) << c.what;
        ASSERT_TRUE(Await(w, [&] { QTest::mouseClick(w->ReloadSlavesButton, Qt::LeftButton); })) << c.what;
        ASSERT_EQ(w->slaves.size(), 2u) << c.what;
        c.edit();
        posts.clear();
        ASSERT_TRUE(Await(w, [&] { QTest::mouseClick(w->SaveSlavesButton, Qt::LeftButton); })) << c.what;
        ASSERT_EQ(posts.size(), 1u) << c.what;
        EXPECT_EQ(posts[0], c.sent) << c.what;
        // The reply is the new list, which replaces the rows.
        EXPECT_EQ(Hids(w), c.stored) << c.what;
        EXPECT_EQ(PanelText(w->status), "Slave Changes Saved") << c.what;
        EXPECT_FALSE(w->slaves_changed) << c.what;
        EXPECT_TRUE(w->deleted_hids.empty()) << c.what;
    }
}

// slaves.dat cannot be written, twice: each save answers failure and the
// window keeps its rows and sends the same deletion again.
TEST_F(AdminSlaves, AFailedSaveKeepsTheRowsAndSendsTheSameDeletionsAgain) {
    server.env["KESTRUM_FAIL"] = "rename:slaves.dat:1:ENOSPC,rename:slaves.dat:2:ENOSPC";
    TMainConfig* w = OpenSlaves();
    ASSERT_TRUE(ClickDelete(w, "3"));
    TypeAddRow(w, "6", "127.0.0.6", "n3w-secret");
    for (int round = 0; round < 2; ++round) {
        posts.clear();
        w->SaveSlaves();
        EXPECT_FALSE(w->SaveSlavesButton->isEnabled());
        EXPECT_FALSE(w->ReloadSlavesButton->isEnabled());
        ASSERT_TRUE(nettest::pump_until([&] { return w->SaveSlavesButton->isEnabled(); }, 20000));
        ASSERT_EQ(posts.size(), 1u);
        EXPECT_NE(posts[0].find(Gone(1, 3)), std::string::npos) << posts[0];
        EXPECT_EQ(PanelText(w->status, 1), "Slave changes not saved - slaves.dat could not be written");
        EXPECT_EQ(Rows(w), (std::vector<std::string>{"5|127.0.0.5|********|4|10.0.0.5|8140|/k5"}));
        EXPECT_EQ(w->deleted_hids, (std::vector<int>{3}));
        EXPECT_TRUE(w->slaves_changed);
        EXPECT_TRUE(w->ReloadSlavesButton->isEnabled());
    }
    EXPECT_EQ(ktest::read_file(server.dir.file("slaves.dat")), kTwoSlaves);
    // The typed password went, and no request log shows it.
    EXPECT_NE(posts[0].find("c_password_2=n3w%2Dsecret"), std::string::npos) << posts[0];
    EXPECT_EQ(cl::MivraConsManager::LogSafeArgs(posts[0]).find("n3w"), std::string::npos);
    EXPECT_EQ(cl::MivraConsManager::LogSafeArgs(posts[0]).find(kStars), std::string::npos);
}

// The same table against a real server with ann as its administrator: what
// slaves.dat holds after each save, the passwords kept through their
// placeholders, and a refused save kept on the page.
class AdminSlavesOnServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        cl::ui::FreeMainConfig();
        cltest::ControllerOnServer::TearDown();
    }
    std::string slaves_dat() { return ktest::read_file(server.dir.file("slaves.dat")); }
    bool Await(TMainConfig* w, const std::function<void()>& ask) {
        int before = w->replies;
        ask();
        return nettest::pump_until([&] { return w->replies > before; }, 20000);
    }
    bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
};

TEST_F(AdminSlavesOnServer, TheSlaveTableStoredByTheServer) {
    ASSERT_TRUE(ktest::write_file(server.dir.file("slaves.dat"),
                                  "hid 3\nhost 127.0.0.3\npassword three-pw\nport 9003\nprogram /kestrum\nmax_groups 2\n"
                                  "hid 5\nhost 127.0.0.5\npassword five-pw\nport 9005\nprogram /k5\nmax_groups 4\n"));
    ASSERT_TRUE(StartAnnAdmin(server)) << server.proc.out();
    const std::string log = server.dir.file("client.log");
    LogTo(log);
    ASSERT_TRUE(LogIn("ann", "annpw"));
    TMainConfig* w = cl::ui::OpenMainConfig();
    w->repaint();
    ASSERT_TRUE(nettest::pump_until([&] { return w->replies >= 1; }, 20000));
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->SlaveTab); }));
    ASSERT_EQ(Rows(w), (std::vector<std::string>{"3|127.0.0.3|********|2||9003|/kestrum",
                                                 "5|127.0.0.5|********|4||9005|/k5"}));
    EXPECT_EQ(AddRow(w), "6|||5||8132|/kestrum");

    // Delete 3; the add row filled with an address and a password, never added.
    ASSERT_TRUE(ClickDelete(w, "3"));
    TypeAddRow(w, "6", "127.0.0.6", "six-pw");
    w->add_port->setText("9006");
    w->add_maxgroups->setText("1");
    ASSERT_TRUE(Await(w, [&] { w->SaveSlaves(); }));
    EXPECT_EQ(PanelText(w->status), "Slave Changes Saved");
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"5|127.0.0.5|********|4||9005|/k5",
                                                 "6|127.0.0.6|********|1||9006|/kestrum"}));
    std::string file = slaves_dat();
    EXPECT_FALSE(Has(file, "hid 3\n")) << file;
    EXPECT_TRUE(Has(file, "hid 5\nhost 127.0.0.5\npassword five-pw\nport 9005\n")) << file;
    EXPECT_TRUE(Has(file, "hid 6\nhost 127.0.0.6\npassword six-pw\nport 9006\n")) << file;
    EXPECT_EQ(AddRow(w), "7|||5||8132|/kestrum");

    // Delete 5 and add it again before saving: a new address, no deletion, the password kept.
    ASSERT_TRUE(ClickDelete(w, "5"));
    TypeAddRow(w, "5", "127.0.0.55");
    w->add_port->setText("9055");
    w->add_maxgroups->setText("3");
    QTest::mouseClick(w->AddButton, Qt::LeftButton);
    // A row with a host id that is no number is shown but not sent.
    TypeAddRow(w, "x8", "127.0.0.8");
    w->add_maxgroups->setText("3");
    QTest::mouseClick(w->AddButton, Qt::LeftButton);
    ASSERT_EQ(w->slaves.size(), 3u);
    ASSERT_TRUE(Await(w, [&] { w->SaveSlaves(); }));
    EXPECT_EQ(PanelText(w->status), "Slave Changes Saved");
    file = slaves_dat();
    EXPECT_TRUE(Has(file, "hid 5\nhost 127.0.0.55\npassword five-pw\nport 9055\n")) << file;
    EXPECT_FALSE(Has(file, "127.0.0.8")) << file;
    EXPECT_EQ(Rows(w).size(), 2u);

    // A refused value: the server's text shown, the rows and the deletion kept, nothing stored.
    ASSERT_TRUE(ClickDelete(w, "6"));
    w->slaves[0].host_edit->setText("bad host");
    ASSERT_TRUE(Await(w, [&] { w->SaveSlaves(); }));
    EXPECT_EQ(PanelText(w->status, 1), "Slave changes not saved - a value of slave 5 was refused");
    EXPECT_EQ(Rows(w), (std::vector<std::string>{"5|bad host|********|3||9055|/kestrum"}));
    EXPECT_EQ(w->deleted_hids, (std::vector<int>{6}));
    EXPECT_TRUE(w->slaves_changed);
    EXPECT_EQ(slaves_dat(), file);
    // Mended, the same deletion goes with the next save.
    w->slaves[0].host_edit->setText("127.0.0.5");
    ASSERT_TRUE(Await(w, [&] { w->SaveSlaves(); }));
    EXPECT_EQ(PanelText(w->status), "Slave Changes Saved");
    file = slaves_dat();
    EXPECT_FALSE(Has(file, "hid 6\n")) << file;
    EXPECT_TRUE(Has(file, "hid 5\nhost 127.0.0.5\npassword five-pw\n")) << file;

    cl::LogClose();
    const std::string logged = ktest::read_file(log);
    EXPECT_TRUE(Has(logged, "cmd_slave_save")) << "the requests are in the log";
    for (const char* secret : {"six-pw", "five-pw", "three-pw"}) EXPECT_FALSE(Has(logged, secret)) << secret;
    // Nor the server's logs.
    std::string server_logs = server.proc.out();
    for (const char* name : {"log/info.log", "log/debug.log", "log/actions.log", "log/error.log", "log/warning.log"})
        server_logs += ktest::read_file(server.dir.file(name));
    EXPECT_FALSE(Has(server_logs, "six-pw"));
}

// The probe against the real server: the log request, the list, then an
// unedited save, which sends the placeholders back and keeps every password.
TEST(AdminSlavesProbe, TheListAndAnUneditedSaveOnARealServerKeepThePasswords) {
    ktest::ServerRun server;
    ASSERT_TRUE(ktest::write_file(server.dir.file("slaves.dat"), kTwoSlaves));
    ASSERT_TRUE(StartAnnAdmin(server, kSettings)) << server.proc.out();
    ktest::RunResult r = AdminProbe(server.port, {"slaves", "--save", "--login", "ann", "annpw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    auto at = std::find(lines.begin(), lines.end(), "REQ GET &cmd=cmd_admin_logs&log_size=2&log_name=error.log&log_search=");
    ASSERT_NE(at, lines.end()) << r.out;
    std::vector<std::string> page(at, lines.end());
    EXPECT_EQ(page, (std::vector<std::string>{
                        "REQ GET &cmd=cmd_admin_logs&log_size=2&log_name=error.log&log_search=",
                        "REQ GET &cmd_slaves=cmd_slaves",
                        "row 0 hid=3 host=127.0.0.3 password=set maxgroups=2 ip= port=8132 program=/kestrum",
                        "row 1 hid=5 host=127.0.0.5 password=set maxgroups=4 ip=10.0.0.5 port=8140 program=/k5",
                        "item add hid=6 host= password=empty maxgroups=10 ip= port=8132 program=/kestrum",
                        "REQ POST &cmd_slave_save=cmd_slave_save" + At(0, kRow3) + At(1, kRow5),
                        "status Slave Changes Saved"}))
        << r.out;
    const std::string stored = ktest::read_file(server.dir.file("slaves.dat"));
    EXPECT_NE(stored.find("password three-pw\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("password five-pw\n"), std::string::npos) << stored;
}

}  // namespace
