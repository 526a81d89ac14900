// The user-group editor loading from a real kestrumsvr: a stored group
// shows its name, creator, options and every member with the rights the
// server keeps; a new group starts with its default entry and the user; a group
// the user may not see shows the server's refusal.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/reply.h"
#include "core/ugroup_edit.h"
#include "forms/qtext.h"
#include "ui/main/MivraMain.h"
#include "ui/ugroups/UGroup.h"

#include <gtest/gtest.h>
#include <string>

using namespace cl;

namespace {

// Opens group editors through TMain while logged in to a running server, and checks what they show
// once the reply has arrived. The set-up starts the server with user1, adds bob and logs in; a
// test then stores or queries a group with a direct post where it needs one. Replies come in
// through the event loop, so each test waits for a visible sign of the answer before it looks at
// the form.
class UGroupEditorServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        ASSERT_EQ(nettest::start_server_with_user1(server), "");
        // Bob is made after user1 and so gets uid 2, which the save request and the member lookups
        // below rely on.
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "bob", "bob"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_TRUE(LogInUser1());
    }
    void TearDown() override {
        // The editors go before the base class takes down the environment they were opened in.
        TMain::FreeUGroupEditors();
        ControllerOnServer::TearDown();
    }
    // Returns the editor TMain keeps for this group, or null when none was opened. The caller does
    // not own it; TearDown has them freed.
    TUGroupForm* Open(int ugid, const std::string& name) {
        TMain::OpenUGroupDetailsWindow(TMain::GetMainHid(), ugid, name, 0);
        for (TUGroupForm* e : TMain::UGroupEditors())
            if (e->ugid == ugid) return e;
        return nullptr;
    }
    // The name panel stays hidden until a good reply is taken in, so a refused request makes this
    // wait run out and return false.
    static bool Loaded(TUGroupForm* w) {
        return nettest::pump_until([w] { return !w->NamePanel->isHidden(); }, 10000);
    }
    // The pointer leads into the form's own vector and holds only as long as the members are not
    // changed; null means no such uid.
    static const UGMember* Member(const TUGroupForm* w, int uid) {
        for (const UGMember& m : w->members)
            if (m.uid == uid) return &m;
        return nullptr;
    }
};

TEST_F(UGroupEditorServer, AStoredGroupShowsItsMembersAndTheirRights) {
    // user1 receives; bob may find and see the group and receives nothing.
    const std::string saved = PostAndWait(
        "&cmd=cmd_ugroup_save&ugid=0&ugroup_name=Garden+team&non_members_can_find=true"
        "&mv_1=1:1:011110000:user1&mv_2=1:2:001110000:bob");
    ASSERT_NE(saved.find("result success"), std::string::npos) << saved;
    // A save with ugid 0 creates a group, and the reply's message carries the id it was given.
    const int ugid = WholeNumber(GetItem(saved, "message"));  // the new group's id
    ASSERT_GT(ugid, 0) << saved;

    TUGroupForm* w = Open(ugid, "Garden team");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Loaded(w));
    EXPECT_FALSE(w->NamePanel->isHidden());
    EXPECT_EQ(StdStr(w->windowTitle()), "User Group \"Garden team\"");
    EXPECT_EQ(StdStr(w->Name->text()), "Garden team");
    EXPECT_TRUE(w->can_change) << "its creator may change it";
    EXPECT_TRUE(w->Name->isEnabled());
    EXPECT_EQ(w->creator.uid, 1);
    EXPECT_EQ(w->creator.display, "User1");
    EXPECT_TRUE(w->c_non_members_can_find->isChecked());
    // Asks whether the button would show if the form did, so the result does not depend on the
    // form itself being on screen.
    EXPECT_TRUE(w->DeleteButton->isVisibleTo(w));
    EXPECT_TRUE(w->SendButton->isEnabled()) << "user1 may send to the group";

    const UGMember* user1 = Member(w, 1);
    const UGMember* bob = Member(w, 2);
    ASSERT_NE(user1, nullptr);
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(user1->name, "user1");
    EXPECT_EQ(bob->name, "bob");
    EXPECT_EQ(bob->hid, TMain::GetMainHid());
    // The two masks posted above differ only in their second digit, 1 for user1 and 0 for bob, and
    // that is the difference seen here.
    EXPECT_TRUE(user1->c_receive);
    EXPECT_FALSE(bob->c_receive);
    EXPECT_TRUE(bob->can_del) << "the creator may remove a member";
    // Filling the controls from the reply must not count as an edit by the user.
    EXPECT_FALSE(w->changed);
    EXPECT_EQ(w->members_list->count(), 2);
}

TEST_F(UGroupEditorServer, ANewGroupStartsWithItsDefaultEntryAndTheUser) {
    TUGroupForm* w = Open(0, "");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(Loaded(w));
    EXPECT_EQ(StdStr(w->windowTitle()), "Create New User Group");
    EXPECT_TRUE(w->can_change);
    EXPECT_TRUE(w->Name->isEnabled());
    // The entry new members take their rights from, and the user.
    ASSERT_EQ(w->members.size(), 2u);
    // The uid 0 marks the default entry; it is no real user and stands first in a new group.
    EXPECT_EQ(w->members[0].uid, 0);
    EXPECT_EQ(w->members[0].name, "New Members");
    EXPECT_EQ(w->members[1].uid, 1);
    // Here the entry is called "User1", where the stored group's reply gave "user1".
    EXPECT_EQ(w->members[1].name, "User1");
    EXPECT_FALSE(w->DeleteButton->isVisibleTo(w)) << "nothing stored to delete";
}

TEST_F(UGroupEditorServer, AGroupTheUserMayNotSeeShowsTheRefusal) {
    // The same request is posted directly first, so the expected text is the server's own wording
    // and not a copy kept in the test.
    std::string refusal = PostAndWait("&cmd=cmd_get_ugroup&hid=1&ugid=4242");
    ASSERT_FALSE(Success(refusal));
    ASSERT_FALSE(refusal.empty());
    TUGroupForm* w = Open(4242, "Gone");
    ASSERT_NE(w, nullptr);
    // This wait has to come first: the panel is hidden and the members are empty before the reply
    // as well, so the checks below would prove nothing without it.
    EXPECT_TRUE(nettest::pump_until([&] { return w->status->Panels()[1].text == "*" + refusal; }, 10000))
        << w->status->Panels()[1].text;
    EXPECT_TRUE(w->NamePanel->isHidden()) << "nothing to edit";
    EXPECT_TRUE(w->members.empty());
}

}  // namespace
