/*
 * Checks who counts as ignored, how the list is changed and what is posted to the server for it.
 * The list, the server's switch and the recorded posts are shared state, so the fixture resets
 * them around each test. Local changes go through AddIgnore and DeleteIgnore; the server variants
 * make the same change, repaint the friend lists and post a request.
 */
#include "../recorded.h"
#include "core/ignore_list.h"

#include "core/controller.h"
#include "core/main_calls.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

user account(int hid, int uid, const std::string& display, const std::string& email = "") {
    user u = MakeUser(hid, uid, display);
    u.email = email;
    return u;
}

class Ignore : public testing::Test {
protected:
    void SetUp() override {
        ClearIgnoreList();
        Controller().ser.ignore_list = true;
        cltest::Posts().clear();
    }
    // Leaves the list empty and the switch on for whatever test follows.
    void TearDown() override { SetUp(); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const user& u : IgnoreList()) out.push_back(u.display);
        return out;
    }
};

TEST_F(Ignore, TheServerSwitchOffIgnoresNobody) {
    // A match needs the same hid and uid; the display plays no part for ordinary accounts.
    AddIgnore(account(1, 7, "Cy"));
    EXPECT_TRUE(IsIgnoring(account(1, 7, "other name")));
    EXPECT_FALSE(IsIgnoring(account(1, 8, "Cy")));
    EXPECT_FALSE(IsIgnoring(account(2, 7, "Cy")));
    Controller().ser.ignore_list = false;
    EXPECT_FALSE(IsIgnoring(account(1, 7, "Cy")));
    EXPECT_EQ(IgnoreList().size(), 1u) << "the list itself stays";
}

TEST_F(Ignore, AddReplacesEveryMatchAndDeleteMovesTheLastIntoEachPlace) {
    // Two e-mail entries whose addresses compare equal: both are the same user.
    AddIgnore(account(1, kEmailUid, "a@b.c"));
    AddIgnore(account(1, 7, "Cy"));
    // Pushed directly, because AddIgnore would replace the first matching entry instead of making
    // a second.
    IgnoreList().push_back(account(1, kEmailUid, "Dee", "a@b.c"));
    AddIgnore(account(1, 9, "Eve"));
    AddIgnore(account(1, kEmailUid, "\"Ann\" <a@b.c>", "a@b.c"));
    EXPECT_EQ(names(), (std::vector<std::string>{"\"Ann\" <a@b.c>", "Cy", "\"Ann\" <a@b.c>", "Eve"}));
    AddIgnore(account(1, 7, "Cy again"));
    EXPECT_EQ(IgnoreList().size(), 4u) << "a second ignore replaces the entry";
    // Place 0 is filled with Eve from the end; the other Ann is by then the last entry and simply
    // drops off.
    DeleteIgnore(account(1, kEmailUid, "a@b.c"));
    EXPECT_EQ(names(), (std::vector<std::string>{"Eve", "Cy again"}));

    ClearIgnoreList();
    for (int uid : {1, 2, 3}) AddIgnore(account(1, uid, std::to_string(uid)));
    DeleteIgnore(account(1, 1, ""));
    EXPECT_EQ(names(), (std::vector<std::string>{"3", "2"})) << "the former third comes first";
}

TEST_F(Ignore, ServerCommandsChangeTheListThenPostWithoutAReply) {
    int repaints = 0;
    FriendListsRepaintHook() = [&repaints] { repaints++; };
    ServerAddIgnore(account(1, kEmailUid, "Ann \"A\"", "a@b.c"));
    ServerAddIgnore(account(2, 5, "Bob"));
    // The hook refers to a local variable, so it must be gone before the test returns.
    FriendListsRepaintHook() = nullptr;
    ASSERT_EQ(cltest::Posts().size(), 2u);
    // The quotes inside the name are dropped before name and address are joined, and the uid goes
    // out as -3.
    EXPECT_EQ(cltest::Posts()[0], "&u_ignore_add=1&uid=%2D3&hid=1&display=%22Ann+A%22+%3Ca%40b.c%3E");
    EXPECT_EQ(cltest::Posts()[1], "&u_ignore_add=1&uid=5&hid=2&display=Bob");
    EXPECT_TRUE(IsIgnoring(account(2, 5, "")));
    EXPECT_EQ(repaints, 2) << "the ignore mark shows at once";
    ServerDeleteIgnore(account(2, 5, "Bob"));
    EXPECT_EQ(cltest::Posts().back(), "&u_ignore_del=1&uid=5&hid=2&display=Bob");
    EXPECT_FALSE(IsIgnoring(account(2, 5, "")));
    // User id -1 is neither stored nor sent, nor removed.
    ServerAddIgnore(account(1, -1, "nobody"));
    ServerDeleteIgnore(account(1, kEmailUid, "a@b.c"));
    size_t posts = cltest::Posts().size();
    IgnoreList().push_back(account(1, -1, "stale"));
    ServerDeleteIgnore(account(1, -1, "stale"));
    EXPECT_EQ(cltest::Posts().size(), posts);
    EXPECT_EQ(names(), (std::vector<std::string>{"stale"}));
}

}  // namespace
