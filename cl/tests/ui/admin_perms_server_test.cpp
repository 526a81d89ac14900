// The permission-group page against a real kestrumsvr: a group made from the
// server's template entry is stored and read back.
#include "admin_server.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/admin/MivraMainConfig.h"

#include <QTest>

namespace {

using cl::ui::TMainConfig;

class AdminPermGroupsServer : public cltest::AdminOnServer {
protected:
};

TEST_F(AdminPermGroupsServer, ANewGroupFromTheTemplateIsSavedAndReadBack) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    // The login reply carries the administrator flag, so user1 has to be made administrator before
    // logging in.
    auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-admin", "user1"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(LogInUser1());
    TMainConfig* w = cl::ui::OpenMainConfig();
    ASSERT_TRUE(Await(w, [&] { w->repaint(); }));
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->PermissionGroupsPage); }));
    // With no group stored yet the template entry is alone at index 0, so the edits below go into
    // it.
    ASSERT_EQ(w->PGroupsBox->count(), 1);
    ASSERT_GE(w->PGChecks->count(), 2);
    EXPECT_EQ(cl::StdStr(w->PGName->text()), "Create New Permission Group");

    // Typed keys are inserted into the text already there; without the clear the new name would be
    // mixed with the template's.
    w->PGName->clear();
    QTest::keyClicks(w->PGName, "Staff: day");
    w->PGQuota->setText("7 MB");
    w->PGDefault->setChecked(true);
    // Row 1 is checked and row 0 left alone, so a permission stored one position off would show in
    // the values below.
    w->PGChecks->item(1)->setCheckState(Qt::Checked);
    ASSERT_TRUE(Await(w, [&] { w->SavePGroupsButtonClick(); }));
    ASSERT_EQ(w->PGroupsBox->count(), 2) << cl::GetStatus2Text(w->status);
    EXPECT_EQ(cl::StdStr(w->PGroupsBox->itemText(0)), "Staff: day");
    EXPECT_EQ(cl::StdStr(w->PGroupsBox->itemText(1)), "Create New Permission Group");
    // The template counts as a group here too: index 0 is the saved group, index 1 the next
    // template. The assertion also guards the indexing that follows.
    ASSERT_EQ(w->groups.size(), 2u);
    EXPECT_EQ(w->groups[0].quota, "7 MB");
    EXPECT_TRUE(w->groups[0].is_default);
    EXPECT_FALSE(w->groups[0].values[0].on);
    EXPECT_TRUE(w->groups[0].values[1].on);
    EXPECT_GT(w->groups[1].id, w->groups[0].id);  // the next template has a fresh id
    EXPECT_FALSE(w->groups_changed);

    // Read again by a fresh download: the server kept it.
    w->groups_loaded = false;
    ASSERT_TRUE(Await(w, [&] { w->GetPermissionGroups(); }));
    ASSERT_EQ(w->groups.size(), 2u);
    EXPECT_EQ(w->groups[0].name, "Staff: day");
    EXPECT_TRUE(w->groups[0].values[1].on);
}

}  // namespace
