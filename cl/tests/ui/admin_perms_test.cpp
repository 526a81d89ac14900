// The administration window's permission-group page against a real
// kestrumsvr, and its probe.
#include "admin_support.h"
#include "admin_server.h"
#include "app.h"
#include "core/paths.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/main/MivraMain.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using admintest::Lines;
using cl::ui::TMainConfig;

// The page against a real server with ann as its administrator.
class AdminPermGroups : public cltest::AdminOnServer {
protected:
    void SetUp() override {
        cltest::AdminOnServer::SetUp();
        TMainConfig::RequestSeen() = [this](const char* method, const std::string& args) {
            requests.push_back(std::string(method) + " " + args);
        };
    }
    // The window on the page, its groups read from the server.
    TMainConfig* OpenOnPage() {
        if (!admintest::StartAnnAdmin(server) || !LogIn("ann", "annpw")) return nullptr;
        TMainConfig* w = cl::ui::OpenMainConfig();
        w->repaint();
        if (!nettest::pump_until([&] { return w->replies >= 1; }, 20000)) return nullptr;
        if (!Await(w, [&] { w->Tabs->setCurrentWidget(w->PermissionGroupsPage); })) return nullptr;
        return w;
    }
    // A group made from the template entry and saved; on: the permission rows checked.
    bool MakeGroup(TMainConfig* w, const char* name, const char* quota, bool def, bool def2, std::vector<int> on) {
        w->PGroupsBox->setCurrentIndex(w->PGroupsBox->count() - 1);
        w->PGName->setText(name);
        w->PGQuota->setText(quota);
        w->PGDefault->setChecked(def);
        w->PGDefault2->setChecked(def2);
        for (int i : on) w->PGChecks->item(i)->setCheckState(Qt::Checked);
        return Await(w, [&] { w->SavePGroupsButtonClick(); }) && !w->groups_changed;
    }
    // The permission rows as 1 and 0, the first n of them.
    static std::string Checks(TMainConfig* w, int n = 3) {
        std::string out;
        for (int i = 0; i < w->PGChecks->count() && i < n; ++i)
            out += w->PGChecks->item(i)->checkState() == Qt::Checked ? "1" : "0";
        return out;
    }
    std::vector<std::string> requests;
};

TEST_F(AdminPermGroups, LoadsEditsAcrossSwitchesKeepsOneDefaultAndSavesWithAGap) {
    TMainConfig* w = OpenOnPage();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(MakeGroup(w, "Staff", "10 MB", true, false, {0}));
    ASSERT_TRUE(MakeGroup(w, "Guests", "1 MB", false, true, {1}));
    // Read afresh, as the page is when opened.
    w->groups_loaded = false;
    ASSERT_TRUE(Await(w, [&] { w->GetPermissionGroups(); }));
    EXPECT_EQ(requests.back(), "GET &cmd=cmd_get_permissions");
    EXPECT_EQ(cl::StdStr(w->PMemo->toPlainText()).rfind("This page is used for management of user permissions.", 0), 0u);
    ASSERT_EQ(w->PGroupsBox->count(), 3);
    EXPECT_EQ(cl::StdStr(w->PGroupsBox->itemText(2)), "Create New Permission Group");
    ASSERT_GE(w->PGChecks->count(), 3);
    EXPECT_EQ(cl::StdStr(w->PGChecks->item(1)->text()), "May create discussion groups");
    EXPECT_EQ(w->current_group, 0);
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Staff");
    EXPECT_EQ(cl::StdStr(w->PGQuota->text()), "10 MB");
    EXPECT_TRUE(w->PGDefault->isChecked());
    EXPECT_EQ(Checks(w), "100");
    EXPECT_FALSE(w->groups_changed);
    EXPECT_TRUE(w->SavePGroupsButton->isEnabled());

    // Edit Staff, switch to Guests and back: the edits were stored into Staff.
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
    EXPECT_EQ(Checks(w), "010");
    // Guests made the default: Staff's mark goes.
    w->PGDefault->setChecked(true);
    w->PGroupsBox->setCurrentIndex(0);
    EXPECT_FALSE(w->groups[0].is_default);
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Staff 2");
    EXPECT_EQ(cl::StdStr(w->PGQuota->text()), "20 MB");
    EXPECT_EQ(Checks(w), "110");

    // The template entry keeps its name and is not sent: position 2 is missing.
    ASSERT_TRUE(Await(w, [&] { w->SavePGroupsButtonClick(); }));
    const std::string& sent = requests.back();
    EXPECT_EQ(sent.rfind("POST &cmd=cmd_set_permissions&c_i_0=0&c_uid_0=1&c_name_0=Staff+2&c_quota_0=20+MB&", 0), 0u)
        << sent;
    EXPECT_NE(sent.find("&c_i_1=1&c_uid_1=2&c_default_1=1&c_default2_1=1&c_name_1=Guests&c_quota_1=1+MB&"),
              std::string::npos)
        << sent;
    EXPECT_EQ(sent.find("c_i_2"), std::string::npos) << sent;
    // The answer, the groups as stored, replaces the page and selects its first group.
    ASSERT_EQ(w->PGroupsBox->count(), 3) << cl::GetStatus2Text(w->status);
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Staff 2");
    EXPECT_FALSE(w->PGDefault->isChecked());
    EXPECT_EQ(Checks(w), "110");
    EXPECT_TRUE(w->groups[1].is_default);
    EXPECT_FALSE(w->groups_changed);
    EXPECT_TRUE(w->PGroupsBox->isEnabled());
}

// The groups file cannot be written, twice: each save answers failure and
// the page keeps its edits, and an edit after the failure is sent.
TEST_F(AdminPermGroups, AFailedSaveKeepsThePageAndLaterEditsAreStillSent) {
    server.env["KESTRUM_FAIL"] = "rename:permission_groups.dat:1:ENOSPC,rename:permission_groups.dat:2:ENOSPC";
    TMainConfig* w = OpenOnPage();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->PGroupsBox->count(), 1);
    w->PGName->clear();
    QTest::keyClicks(w->PGName, "Moderators");
    ASSERT_TRUE(Await(w, [&] { w->SavePGroupsButtonClick(); }));
    EXPECT_NE(requests.back().find("&c_i_0=0&c_uid_0=1&c_name_0=Moderators&c_quota_0=10+MB"), std::string::npos)
        << requests.back();
    EXPECT_EQ(cl::GetStatus2Text(w->status), "Failed to save the permission groups");
    EXPECT_TRUE(w->PGroupsBox->isEnabled() && w->SavePGroupsButton->isEnabled());
    EXPECT_EQ(w->PGroupsBox->count(), 1);
    EXPECT_EQ(cl::StdStr(w->PGroupsBox->itemText(0)), "Moderators");
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Moderators");
    EXPECT_TRUE(w->groups_changed);
    // An edit after the failure goes with the next save.
    w->PGQuota->setText("3 MB");
    ASSERT_TRUE(Await(w, [&] { w->SavePGroupsButtonClick(); }));
    EXPECT_NE(requests.back().find("&c_name_0=Moderators&c_quota_0=3+MB"), std::string::npos) << requests.back();
    EXPECT_EQ(cl::GetStatus2Text(w->status), "Failed to save the permission groups");
    EXPECT_FALSE(ktest::file_exists(server.dir.file("permission_groups.dat")) &&
                 ktest::read_file(server.dir.file("permission_groups.dat")).find("Moderators") != std::string::npos);
}

// Two groups made through the window, then the probe: the groups, the
// permission rows of the first, and an unedited save that sends them back.
TEST_F(AdminPermGroups, TheProbeListsTheGroupsAndSavesThemUnedited) {
    TMainConfig* w = OpenOnPage();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(MakeGroup(w, "Staff", "10 MB", true, false, {0}));
    ASSERT_TRUE(MakeGroup(w, "Guests", "1 MB", false, true, {1}));
    cl::ui::FreeMainConfig();
    ktest::RunResult r = admintest::AdminProbe(server.port, {"groups", "--save", "--login", "ann", "annpw"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::vector<std::string> lines = Lines(r.out);
    auto at = std::find(lines.begin(), lines.end(), "REQ GET &cmd=cmd_get_permissions");
    ASSERT_NE(at, lines.end()) << r.out;
    ASSERT_GE(lines.end() - at, 8) << r.out;
    EXPECT_EQ(std::vector<std::string>(at, at + 6),
              (std::vector<std::string>{"REQ GET &cmd=cmd_get_permissions",
                                        "item 0 Staff id 1 default 1 default2 0 quota 10 MB",
                                        "item 1 Guests id 2 default 0 default2 1 quota 1 MB",
                                        "item 2 Create New Permission Group id 3 default 0 default2 0 quota 10 MB",
                                        "row 0 on May create chat rooms", "row 1 off May create discussion groups"}))
        << r.out;
    auto post = std::find_if(at, lines.end(), [](const std::string& l) { return l.rfind("REQ POST ", 0) == 0; });
    ASSERT_NE(post, lines.end()) << r.out;
    EXPECT_EQ(post->rfind("REQ POST &cmd=cmd_set_permissions&c_i_0=0&c_uid_0=1&c_default_0=1&c_name_0=Staff&c_quota_0=10+MB&", 0),
              0u)
        << *post;
    EXPECT_NE(post->find("&c_i_1=1&c_uid_1=2&c_default2_1=1&c_name_1=Guests&c_quota_1=1+MB&"), std::string::npos) << *post;
    EXPECT_EQ(post->find("c_i_2"), std::string::npos) << *post;
    EXPECT_EQ(lines.back(), "status ") << r.out;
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
