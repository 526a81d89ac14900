// The administration window's permission-group page against a socat peer
// answering fixture replies, its probe against that peer, and the probe
// against a real kestrumsvr.
#include "admin_support.h"
#include "app.h"
#include "core/paths.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/main/MivraMain.h"

#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using admintest::Lines;
using cl::ui::TMainConfig;

std::string Fixtures() { return ktest::source_dir() + "/cl/tests/fixtures/admin"; }

class AdminPermGroups : public admintest::AdminWindow {
protected:
    void SetUp() override {
        AdminWindow::SetUp();
        TMainConfig::RequestSeen() = [this](const char* method, const std::string& args) {
            requests.push_back(std::string(method) + " " + args);
        };
    }
    void TearDown() override {
        TMainConfig::RequestSeen() = nullptr;
        AdminWindow::TearDown();
    }
    // The window on the page, its groups read from the peer's fixtures.
    TMainConfig* OpenOnPage(const std::string& fixtures) {
        if (!peer.start(fixtures)) return nullptr;
        Connect(peer.peer.port);
        TMainConfig* w = Open();
        if (w->replies < 1 || !Await(w, [&] { w->Tabs->setCurrentWidget(w->PermissionGroupsPage); })) return nullptr;
        return w;
    }
    static std::string Checks(TMainConfig* w) {
        std::string out;
        for (int i = 0; i < w->PGChecks->count(); ++i)
            out += w->PGChecks->item(i)->checkState() == Qt::Checked ? "1" : "0";
        return out;
    }
    admintest::AdminPeer peer;
    std::vector<std::string> requests;
};

TEST_F(AdminPermGroups, LoadsEditsAcrossSwitchesKeepsOneDefaultAndSavesWithAGap) {
    TMainConfig* w = OpenOnPage(Fixtures());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(requests.back(), "GET &cmd=cmd_get_permissions");
    EXPECT_EQ(cl::StdStr(w->PMemo->toPlainText()),
              "Permission Groups let you set up groups of permissions.\nThere can be only one default group.");
    ASSERT_EQ(w->PGroupsBox->count(), 3);
    EXPECT_EQ(cl::StdStr(w->PGroupsBox->itemText(2)), "Create New Permission Group");
    ASSERT_EQ(w->PGChecks->count(), 2);
    EXPECT_EQ(cl::StdStr(w->PGChecks->item(1)->text()), "Post Messages");
    EXPECT_EQ(w->current_group, 0);
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Staff");
    EXPECT_EQ(cl::StdStr(w->PGQuota->text()), "10 MB");
    EXPECT_TRUE(w->PGDefault->isChecked());
    EXPECT_EQ(Checks(w), "10");
    EXPECT_FALSE(w->groups_changed);
    EXPECT_TRUE(w->SavePGroupsButton->isEnabled());
    // Both groups came marked default; the marks stay until one is stored.
    EXPECT_TRUE(w->groups[0].is_default && w->groups[1].is_default);

    // Edit Staff, switch to Guests and back: the edits were stored into Staff,
    // whose default mark then cleared Guests'.
    w->PGName->setText("Staff 2");
    w->PGQuota->setText("20 MB");
    w->PGChecks->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(w->groups_changed);
    w->PGroupsBox->setCurrentIndex(1);
    EXPECT_EQ(cl::StdStr(w->PGroupsBox->itemText(0)), "Staff 2");
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Guests");
    EXPECT_FALSE(w->groups[1].is_default);
    EXPECT_FALSE(w->PGDefault->isChecked());
    EXPECT_TRUE(w->PGDefault2->isChecked());
    EXPECT_EQ(Checks(w), "01");
    w->PGroupsBox->setCurrentIndex(0);
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Staff 2");
    EXPECT_EQ(cl::StdStr(w->PGQuota->text()), "20 MB");
    EXPECT_EQ(Checks(w), "11");

    // The template entry keeps its name and is not sent: position 2 is missing.
    ASSERT_TRUE(Await(w, [&] { w->SavePGroupsButtonClick(); }));
    EXPECT_EQ(requests.back(),
              "POST &cmd=cmd_set_permissions&c_i_0=0&c_uid_0=1&c_default_0=1&c_name_0=Staff+2&c_quota_0=20+MB"
              "&c_f_create_chats_0=1&c_f_post_0=1&c_i_1=1&c_uid_1=2&c_default2_1=1&c_name_1=Guests&c_quota_1=1+MB"
              "&c_f_post_1=1");
    // The answer replaces the page and selects its first group.
    ASSERT_EQ(w->PGroupsBox->count(), 2);
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Saved Group");
    EXPECT_EQ(w->PGChecks->count(), 1);
    EXPECT_EQ(Checks(w), "1");
    EXPECT_EQ(cl::StdStr(w->PMemo->toPlainText()), "Saved.");
    EXPECT_FALSE(w->groups_changed);
    EXPECT_TRUE(w->PGroupsBox->isEnabled());
}

TEST_F(AdminPermGroups, AFailedSaveKeepsThePageAndLaterEditsAreStillSent) {
    ktest::TempDir fixtures;
    ktest::write_file(fixtures.file("cmd_admin_logs"), "result success\n");
    ktest::write_file(fixtures.file("cmd_get_permissions"), ktest::read_file(Fixtures() + "/cmd_get_permissions"));
    TMainConfig* w = OpenOnPage(fixtures.path());  // no cmd_set_permissions: "Invalid Request"
    ASSERT_NE(w, nullptr);
    w->PGroupsBox->setCurrentIndex(2);
    w->PGName->clear();
    QTest::keyClicks(w->PGName, "Moderators");
    ASSERT_TRUE(Await(w, [&] { w->SavePGroupsButtonClick(); }));
    EXPECT_NE(requests.back().find("&c_i_2=2&c_uid_2=3&c_name_2=Moderators&c_quota_2=10+MB"), std::string::npos)
        << requests.back();
    EXPECT_EQ(cl::GetStatus2Text(w->status), "Invalid Request");
    EXPECT_TRUE(w->PGroupsBox->isEnabled() && w->SavePGroupsButton->isEnabled());
    EXPECT_EQ(w->PGroupsBox->count(), 3);
    EXPECT_EQ(cl::StdStr(w->PGroupsBox->itemText(2)), "Moderators");
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Moderators");
    EXPECT_TRUE(w->groups_changed);
    // An edit after the failure is stored by the next save.
    w->PGQuota->setText("3 MB");
    ASSERT_TRUE(Await(w, [&] { w->SavePGroupsButtonClick(); }));
    EXPECT_NE(requests.back().find("&c_name_2=Moderators&c_quota_2=3+MB"), std::string::npos) << requests.back();
}

TEST(AdminProbe, GroupsPageAndAnUneditedSaveAgainstThePeer) {
    admintest::AdminPeer peer;
    ASSERT_TRUE(peer.start());
    ktest::RunResult r = admintest::AdminProbe(peer.peer.port, {"groups", "--save"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  "REQ GET &cmd=cmd_admin_logs&log_size=2&log_name=error.log&log_search=",
                  "REQ GET &cmd=cmd_get_permissions",
                  "item 0 Staff id 1 default 1 default2 0 quota 10 MB",
                  "item 1 Guests id 2 default 1 default2 1 quota 1 MB",
                  "item 2 Create New Permission Group id 3 default 0 default2 0 quota 10 MB",
                  "row 0 on Create Chats", "row 1 off Post Messages",
                  "help Permission Groups let you set up groups of permissions. There can be only one default group.",
                  "REQ POST &cmd=cmd_set_permissions&c_i_0=0&c_uid_0=1&c_default_0=1&c_name_0=Staff&c_quota_0=10+MB"
                  "&c_f_create_chats_0=1&c_i_1=1&c_uid_1=2&c_default2_1=1&c_name_1=Guests&c_quota_1=1+MB&c_f_post_1=1",
                  "status "}));
}

// A real server's groups: its template entry, its permission rows, its help
// in lines; an unedited save answered with the groups again.
TEST(AdminProbe, GroupsPageAgainstARealServer) {
    ktest::ServerRun server;
    ASSERT_TRUE(admintest::StartAnnAdmin(server)) << server.proc.out();
    ktest::RunResult r = admintest::AdminProbe(server.port, {"groups", "--save", "--login", "ann", "annpw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::cout << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    auto has_prefix = [&](const std::string& p) {
        for (const std::string& l : lines)
            if (l.rfind(p, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has_prefix("item 0 Create New Permission Group id ")) << r.out;
    EXPECT_TRUE(has_prefix("row 0 off ")) << r.out;
    EXPECT_TRUE(has_prefix("help This page is used for management of user permissions.")) << r.out;
    EXPECT_NE(r.out.find("manually.  Newly created users"), std::string::npos) << "its line breaks: " << r.out;
    EXPECT_TRUE(has_prefix("REQ POST &cmd=cmd_set_permissions")) << r.out;
    EXPECT_EQ(lines.back(), "status ") << r.out;
}

}  // namespace
