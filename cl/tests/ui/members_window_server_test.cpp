// The group members editor against a real server: loading a group's members,
// the rights boxes over a selection with the class library's cycle, saving
// (edits held while the save runs), deletions, the close question, and two
// windows loading at once each getting their own group.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/records.h"
#include "core/reply.h"
#include "core/times.h"
#include "forms/modal.h"
#include "forms/user_action.h"
#include "net/capabilities.h"
#include "ui/groups/MivraGroupMembers.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"

#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <regex>

using namespace cl;

namespace {

class MembersWindowServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        ASSERT_EQ(nettest::start_server_with_user1(server), "");
        for (const char* name : {"bob", "cy"}) {
            auto made = ktest::run_program(
                {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", name, name});
            ASSERT_EQ(made.status, 0) << made.out << made.err;
        }
        ASSERT_TRUE(LogInUser1());
        for (const char* title : {"Garden", "Orchard"}) {
            const std::string made = PostAndWait(std::string("&cmd=r_newgroup&title=") + title + "&days=30");
            ASSERT_NE(made.find("success"), std::string::npos) << made;
        }
        // bob (uid 2) in Garden; cy (uid 3) in Orchard.
        for (const char* add : {"&gid=1&c_i_0=1&c_hid_0=1&c_uid_0=2&c_display_0=bob",
                                "&gid=2&c_i_0=1&c_hid_0=1&c_uid_0=3&c_display_0=cy"}) {
            const std::string out = PostAndWait(std::string("&cmd=r_members_adding") + add);
            ASSERT_NE(out.find("success"), std::string::npos) << out;
        }
        // Both may post.
        for (const char* set : {"&gid=1&c_i_0=1&c_hid_0=1&c_uid_0=2&c_display_0=bob&c_post_0=ON",
                                "&gid=2&c_i_0=1&c_hid_0=1&c_uid_0=3&c_display_0=cy&c_post_0=ON"}) {
            const std::string out = PostAndWait(std::string("&cmd=r_members_set") + set);
            ASSERT_NE(out.find("success"), std::string::npos) << out;
        }
        TMain::Capabilities().is_root = true;
    }
    void TearDown() override {
        SetModalHook(nullptr);
        FreeMembersWindows();
        TMain::Capabilities().is_root = false;
        ControllerOnServer::TearDown();
    }
    TGroupMembers* Open(int gid, const std::string& title) {
        TGroupMembers* w = TMain::NewMembersWindow(1, gid, title, false);
        EXPECT_NE(w, nullptr);
        return w;
    }
    // Held by the main window's registry as a members window, as a logged-in
    // client opens it.
    void Register(TGroupMembers* w) {
        const int index = main->OpenWindow(w);
        ASSERT_GE(index, 0);
        main->windows[static_cast<size_t>(index)].wind_type = ui::kWindowGroupMembers;
    }
    static bool Loaded(TGroupMembers* w) {
        return nettest::pump_until([w] { return w->load_request == 0; }, 10000);
    }
    // The row of the member with that user id; -1 when none.
    static int Row(TGroupMembers* w, int uid) {
        for (size_t r = 0; r < w->group_users_index.size(); r++)
            if (w->group_users[static_cast<size_t>(w->group_users_index[r])].u.uid == uid) return static_cast<int>(r);
        return -1;
    }
    static void Select(TGroupMembers* w, std::initializer_list<int> uids) {
        w->user_list->clearSelection();
        for (int uid : uids) {
            const int row = Row(w, uid);
            ASSERT_GE(row, 0) << uid;
            w->user_list->item(row)->setSelected(true);
        }
    }
    // The eight switches of the member's gmem line as the server keeps them.
    std::string Switches(int gid, int uid) {
        const std::string out = PostAndWait("&cmd=r_members&gid=" + std::to_string(gid));
        std::smatch m;
        const std::regex line("gmem 1:" + std::to_string(uid) + ":[^:]*:[^:]*:[^:]*:((?:-?[0-9]+:){8})");
        return std::regex_search(out, m, line) ? m[1].str() : "none";
    }
};

TEST_F(MembersWindowServer, LoadsTheMembersAndSavesARightUntickedWhileHoldingEdits) {
    TGroupMembers* w = Open(1, "Garden");
    EXPECT_EQ(w->windowTitle(), "Members of Garden");
    EXPECT_FALSE(w->SaveButton->isEnabled()) << "nothing is edited while the load runs";
    ASSERT_TRUE(Loaded(w));
    ASSERT_EQ(w->user_list->count(), 2);
    EXPECT_EQ(w->GroupBox1->title(), "Members (2)");
    EXPECT_FALSE(w->changed);
    // Nothing selected: every box unticked and off.
    EXPECT_EQ(w->CheckBoxGroup->title(), "No Users Selected");
    for (ICheckBox* b : w->Boxes()) {
        EXPECT_EQ(b->checkState(), Qt::Unchecked);
        EXPECT_FALSE(b->isEnabled());
    }
    Select(w, {2});
    EXPECT_EQ(w->CheckBoxGroup->title(), "bob");
    EXPECT_EQ(w->CanPost->checkState(), Qt::Checked);
    EXPECT_TRUE(w->AutoOpen->isEnabled()) << "an administrator sets auto-open";
    w->CanPost->click();
    EXPECT_EQ(w->CanPost->checkState(), Qt::Unchecked);
    EXPECT_TRUE(w->changed);

    w->SaveButton->click();
    EXPECT_TRUE(w->saving);
    EXPECT_FALSE(w->SaveButton->isEnabled());
    EXPECT_FALSE(w->DeleteUserButton->isEnabled());
    EXPECT_FALSE(w->CanPost->isEnabled()) << "the boxes wait for the answer";
    user cy;
    cy.hid = 1;
    cy.uid = 3;
    cy.display = "cy";
    EXPECT_FALSE(w->AddGroupMember(cy)) << "a member added now would be marked saved unsent";
    w->RemoveGroupMember(w->group_users[1].u);
    EXPECT_EQ(w->group_users.size(), 2u);
    ASSERT_TRUE(nettest::pump_until([w] { return w->save_request == 0; }, 10000));
    EXPECT_EQ(w->status2->Panels()[0].text, "Saved Group Member Details");
    EXPECT_FALSE(w->changed);
    EXPECT_TRUE(w->SaveButton->isEnabled());
    EXPECT_EQ(Switches(1, 2), "0:0:0:0:0:0:0:0:");
    EXPECT_TRUE(w->AddGroupMember(cy)) << "editing is back";
    EXPECT_FALSE(w->AddGroupMember(cy)) << "once";

    // The same group's window comes forward instead of a second one.
    EXPECT_EQ(Open(1, "Garden"), w);
    EXPECT_EQ(MembersWindows().size(), 1u);
}

// A friend's record, as the server's friend line gives it, names an account
// by its global name in the e-mail field; added as a member it has no
// e-mail address, on the row and in what is saved.
TEST_F(MembersWindowServer, AFriendAddedAsAMemberHasNoEMailAddressOfItsGlobalName) {
    user cy;
    cy.hid = 1;
    cy.uid = 3;
    cy.display = "cy";
    TMain_Menu::ServerAddFriend(cy);
    user listed;
    ASSERT_TRUE(nettest::pump_until(
        [&] {
            std::string rest = PostAndWait("&cmd=cmd_update_data"), name, value;
            while (UtilNextLine(rest, name, value, false))
                if (name == "f" || name == "friend") {
                    user f = FriendFromData(value, ClientNow());
                    if (f.uid == 3) listed = f;
                }
            return listed.uid == 3;
        },
        10000));
    ASSERT_FALSE(listed.global_user_name.empty());
    ASSERT_EQ(listed.email, listed.global_user_name) << "the friend line's form";

    TGroupMembers* w = Open(1, "Garden");
    ASSERT_TRUE(Loaded(w));
    ASSERT_TRUE(w->AddGroupMember(listed));
    const int row = Row(w, 3);
    ASSERT_GE(row, 0);
    const user& member = w->group_users[static_cast<size_t>(w->group_users_index[static_cast<size_t>(row)])].u;
    EXPECT_EQ(member.email, "");
    EXPECT_EQ(member.global_user_name, listed.global_user_name);
    w->SaveButton->click();
    ASSERT_TRUE(nettest::pump_until([w] { return w->save_request == 0; }, 10000));
    const std::string out = PostAndWait("&cmd=r_members&gid=1");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("gmem 1:3:([^:]*):([^:]*):"))) << out;
    EXPECT_EQ(m[2].str(), "") << "no e-mail address stored";
}

TEST_F(MembersWindowServer, TheBoxesCycleAsTheClassLibraryAndAGreyBoxLeavesEachMembersOwn) {
    TGroupMembers* w = Open(1, "Garden");
    ASSERT_TRUE(Loaded(w));
    Select(w, {2, 1});
    // user1 made the group: he may add and change it; bob only posts.
    EXPECT_EQ(w->CanAdd->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(w->CanModifyGroup->checkState(), Qt::PartiallyChecked);
    EXPECT_EQ(w->CanPost->checkState(), Qt::Checked);
    w->CanAdd->click();  // grey -> ticked
    EXPECT_EQ(w->CanAdd->checkState(), Qt::Checked);
    for (const group_user& m : w->group_users) EXPECT_TRUE(m.add) << m.u.display;
    EXPECT_FALSE(w->group_users[static_cast<size_t>(w->UserIndex(1, 2))].mod) << "the grey box left bob's own";
    w->CanAdd->click();  // ticked -> unticked
    for (const group_user& m : w->group_users) EXPECT_FALSE(m.add) << m.u.display;
    w->Banned->click();  // unticked -> grey by the cycle, made ticked
    EXPECT_EQ(w->Banned->checkState(), Qt::Checked);
    for (const group_user& m : w->group_users) EXPECT_TRUE(m.ban) << m.u.display;

    // Not an administrator: auto-open stays off whatever is selected.
    TMain::Capabilities().is_root = false;
    Select(w, {2});
    EXPECT_TRUE(w->CanPost->isEnabled());
    EXPECT_FALSE(w->AutoOpen->isEnabled());
}

TEST_F(MembersWindowServer, ADeletedMemberIsSentAfterTheOthersAndClosingAsksFirst) {
    TGroupMembers* w = Open(1, "Garden");
    ASSERT_TRUE(Loaded(w));
    Select(w, {2});
    w->DeleteUserButton->click();
    EXPECT_EQ(w->user_list->count(), 1);
    EXPECT_EQ(w->GroupBox1->title(), "Members (1)");
    EXPECT_TRUE(w->changed);
    // Closing asks; the cautious answer keeps the window and its changes.
    std::vector<std::string> asked;
    int answer = 2;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{answer, ""};
    });
    EXPECT_FALSE(w->CanClose());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Changes have not been saved");
    // A new search asks too, and the cautious answer sends nothing.
    w->DoNewSearch(false);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(w->load_request, 0);
    w->SaveButton->click();
    ASSERT_TRUE(nettest::pump_until([w] { return w->save_request == 0; }, 10000));
    EXPECT_EQ(Switches(1, 2), "none");
    EXPECT_EQ(w->saved_ids.size(), 1u);
    EXPECT_TRUE(w->CanClose()) << "saved: no question";
    EXPECT_EQ(asked.size(), 2u);
}

// The session's end closes every window: a group's members window, then
// the group's editor, which closes that members window first. One closed
// already, whose release waits for the loop, is no longer open: taken for a
// refusal, it kept the editor and every window after it, and the session's
// end was refused with no question shown.
TEST_F(MembersWindowServer, AMembersWindowClosedAlreadyLetsItsGroupsEditorClose) {
    QPointer<TGroupMembers> closed = Open(1, "Garden");
    ASSERT_TRUE(Loaded(closed));
    Register(closed);
    ASSERT_TRUE(TMain::CloseWindow(closed));
    ASSERT_TRUE(closed) << "released once the loop runs again";
    EXPECT_TRUE(TMain::CloseMembersWindow(1, 1));
    // One still open is closed through the registry.
    QPointer<TGroupMembers> open = Open(2, "Orchard");
    ASSERT_TRUE(Loaded(open));
    Register(open);
    EXPECT_TRUE(TMain::CloseMembersWindow(1, 2));
    EXPECT_LT(main->RegistryIndex(open), 0);
    EXPECT_FALSE(open && open->isVisible());
}

TEST_F(MembersWindowServer, TwoWindowsLoadingAtOnceEachShowTheirOwnGroup) {
    TGroupMembers* garden = Open(1, "Garden");
    TGroupMembers* orchard = Open(2, "Orchard");
    ASSERT_NE(garden, orchard);
    ASSERT_TRUE(Loaded(garden));
    ASSERT_TRUE(Loaded(orchard));
    EXPECT_GE(Row(garden, 2), 0);
    EXPECT_LT(Row(garden, 3), 0);
    EXPECT_GE(Row(orchard, 3), 0);
    EXPECT_LT(Row(orchard, 2), 0);
    // A window that closes before its reply comes takes nothing with it.
    TGroupMembers* gone = Open(1, "Garden");
    gone->DoNewSearch(false);
    FreeMembersWindows();
    // One host answers in order: the load's reply has come and gone by now.
    EXPECT_NE(PostAndWait("&cmd=r_members&gid=1").find("gmem 1:2:bob:"), std::string::npos);
    EXPECT_TRUE(MembersWindows().empty());
}

}  // namespace
