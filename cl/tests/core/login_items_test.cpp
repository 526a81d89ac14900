/*
 * Checks how the items of a login reply are parsed into the client's state, and what the end of
 * the login sets off. LoginItemsCheck takes an item's name and its colon-separated value and
 * writes the result to Controller() or LoginItemsState(). LoginItemsClear resets the switches and
 * starts a login; LoginComplete ends it, opens groups, queues the tip and makes the cache folder.
 * All of this state is global, so the fixture resets it around each test, while calls within one
 * test build on the values left by the calls before.
 */
#include "../recorded.h"
#include "core/groups_tab.h"
#include "core/login_items.h"
#include "core/message_cache.h"

#include "core/controller.h"
#include "core/prefs.h"
#include "core/paths.h"
#include "core/sendto.h"
#include "core/main_calls.h"
#include "../reset.h"

#include <sys/stat.h>
#include <algorithm>

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

class LoginItems : public ::testing::Test {
protected:
    void SetUp() override {
        cltest::ResetClient();
        LoginItemsState() = login_items_state{};
    }
    void TearDown() override {
        // A completed login links the send-to menus: unlinked again here.
        SendDllFree();
        cltest::ResetClient();
    }
};

TEST_F(LoginItems, SerDataOfTheRealServerAndShortOrBadFields) {
    // The line the server sends at login: 26 fields.
    ASSERT_TRUE(LoginItemsCheck("ser_data", "5242880:20000:10:0:0:1:0:0:0:0:1:Local:0:0:4:1:1:1:1:1:1:1:1:1:0:0"));
    // A reference, not a copy: the checks after each later LoginItemsCheck read the new values
    // through it.
    const server_values& s = Controller().ser;
    EXPECT_EQ(s.max_attachment, 5242880);
    EXPECT_EQ(s.max_message, 20000);
    EXPECT_EQ(s.max_attachments, 10);
    EXPECT_TRUE(s.local_only && s.group_search);
    EXPECT_FALSE(s.invitations || s.email);
    EXPECT_EQ(s.local_label, "Local");
    EXPECT_EQ(s.pref_15, 4);
    EXPECT_EQ(s.guest_logins, 0);

    // 25 fields: the last keeps its value.
    Controller().ser.guest_logins = 7;
    // Field 25, the 5, still reaches default_filter. Only field 26 is missing, so the 7 set just
    // before has to stay.
    LoginItemsCheck("ser_data", "1:2:3:0:0:0:0:0:0:0:0:Here:0:0:0:1:1:1:1:1:1:2:1:1:5");
    EXPECT_EQ(s.default_filter, 5);
    EXPECT_EQ(s.guest_logins, 7);

    // 11 fields: the label and everything after keep theirs.
    LoginItemsCheck("ser_data", "9:8:7:1:0:0:0:0:0:0:0");
    EXPECT_EQ(s.max_attachment, 9);
    EXPECT_TRUE(s.setup_check);
    EXPECT_FALSE(s.group_search);
    EXPECT_EQ(s.local_label, "Here");
    // The 2 is field 22 of the line before, as "Here" was its field 12; a line of eleven fields
    // reaches neither.
    EXPECT_EQ(s.encryption_level, 2);

    // A non-number does not read as -1 ("on"): the switch keeps its value.
    Controller().ser.invitations = false;
    LoginItemsCheck("ser_data", "9:8:7:1:yes:0");
    EXPECT_FALSE(s.invitations);
    LoginItemsCheck("ser_data", "9:8:7:1:-1:0");
    EXPECT_TRUE(s.invitations) << "a real -1 is a number, and not 0";
}

TEST_F(LoginItems, ListItemsAndTheirEdges) {
    // The 3 counts name fields, the empty one included. The empty name is skipped but uses up
    // number 2, so Work is 1 and Home is 3; the list is then sorted by name, which puts Home
    // first.
    LoginItemsCheck("fnames", "3:Work::Home");
    auto& f = LoginItemsState().folders;
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].name, "Home");
    EXPECT_EQ(f[0].number, 3);
    EXPECT_EQ(f[1].name, "Work");
    EXPECT_EQ(f[1].number, 1);
    EXPECT_TRUE(LoginItemsState().folders_received);
    // A count beyond the fields stops at the end of the value.
    LoginItemsCheck("fnames", "1000:A:B");
    // The new value replaces the old folders: appending A and B to Home and Work would give four.
    EXPECT_EQ(f.size(), 2u);

    // Here the first empty field ends the list, so "c" is lost, while an empty folder name in
    // "fnames" is only stepped over.
    LoginItemsCheck("todo_vis", "a:b::c");
    EXPECT_EQ(LoginItemsState().visibility_level_names, (std::vector<std::string>{"a", "b"}));

    // The value is split at its colons before "\c" is turned into one; the other way round the
    // address would fall apart into two fields and shift all the flags after it.
    LoginItemsCheck("sd", ":help\\cdesk@x:0:1:1:1");
    EXPECT_EQ(Controller().admin_email, "help:desk@x") << "an empty contact becomes the support address";
    EXPECT_FALSE(LoginItemsState().ads_in_main_window);
    EXPECT_TRUE(LoginItemsState().ads_in_chat_rooms);
    EXPECT_TRUE(Controller().groups_locked);

    LoginItemsCheck("categories", "A:B:C:D:E:F");
    EXPECT_TRUE(Controller().categories_from_server);
    EXPECT_EQ(Controller().categories[5], "F");

    // The return value tells whether the item's name is known, not whether its value switched
    // anything on: "True" is taken and still leaves the option off.
    EXPECT_TRUE(LoginItemsCheck("online_tellme", "True"));
    EXPECT_FALSE(LoginItemsState().online_tellme) << "only \"true\" checks it";
    LoginItemsCheck("offline_tellme", "true");
    EXPECT_TRUE(LoginItemsState().offline_tellme);
    LoginItemsCheck("language", "Deutsch");
    EXPECT_EQ(TMain::language(), "Deutsch");
    EXPECT_FALSE(LoginItemsCheck("no_such_item", "1"));
}

TEST_F(LoginItems, ClearResetsTheLoginSwitchesAndCompleteEndsTheLogin) {
    // The switches are turned on first, since a fresh state has them off and the clearing would
    // not show.
    Controller().ser.group_search = Controller().ser.email = true;
    LoginItemsState().online_tellme = true;
    LoginItemsState().visibility_level_names = {"x"};
    int completes = 0;
    LoginCompleteHook() = [&] { completes++; };
    LoginItemsClear();
    EXPECT_FALSE(Controller().ser.group_search || Controller().ser.email);
    EXPECT_EQ(Controller().ser.local_label, "Local");
    EXPECT_FALSE(LoginItemsState().online_tellme);
    EXPECT_TRUE(LoginItemsState().visibility_level_names.empty());
    EXPECT_TRUE(LoginItemsState().logging_in);
    LoginComplete();
    EXPECT_FALSE(LoginItemsState().logging_in);
    EXPECT_EQ(completes, 1);
    // The hook is global and refers to the local counter, so it has to go before the test returns.
    LoginCompleteHook() = nullptr;
    EXPECT_TRUE(DllUpgradeCheck("/nonexistent.tmp", "/nonexistent.dll"));
}

TEST_F(LoginItems, CompleteOpensTheAskedAndMarkedGroupsInTheirOrder) {
    // OpenGroups holds bare group ids, which are looked up on the main host: with host 1, the id 5
    // means 1:5 and passes over 2:5.
    SetMainHostId(1);
    auto make = [](int hid, int gid, bool auto_open) {
        group g;
        g.hid = hid;
        g.gid = gid;
        g.auto_open = auto_open;
        return g;
    };
    // 1:5 twice (only the first is marked), 2:5 of another host, 1:7 marked
    // by the subscription data, 1:8 neither.
    Groups() = {make(2, 5, false), make(1, 5, false), make(1, 7, true), make(1, 5, false), make(1, 8, false),
                make(1, 9, false)};
    // Asked for as 9, then 5, but the windows open in the order of Groups(): entries 1, 2 and 5 of
    // the list, that is 1:5, 1:7 and 1:9.
    OpenGroups() = {9, 5};
    cltest::MainCalls().clear();
    LoginComplete();
    std::vector<std::string> opened;
    for (const std::string& c : cltest::MainCalls())
        if (c.rfind("ShowGroupWindow", 0) == 0) opened.push_back(c);
    EXPECT_EQ(opened, (std::vector<std::string>{"ShowGroupWindow(1:5)", "ShowGroupWindow(1:7)", "ShowGroupWindow(1:9)"}));
    EXPECT_TRUE(Groups()[1].open_requested);
    // Entry 3 is the second 1:5. Marking it as well would open the same group twice.
    EXPECT_FALSE(Groups()[3].auto_open);
    Groups().clear();
    OpenGroups().clear();
}

TEST_F(LoginItems, CompleteQueuesTheTipOnlyForChoicesOneAndTwo) {
    for (int choice : {0, 1, 2, 3}) {
        Prefs().tip_combo_index = choice;
        // Emptied in each round, or the tip recorded for choice 2 would still be found when choice
        // 3 is checked.
        cltest::MainCalls().clear();
        LoginComplete();
        bool tip = std::find(cltest::MainCalls().begin(), cltest::MainCalls().end(), "AddTipMessage") != cltest::MainCalls().end();
        EXPECT_EQ(tip, choice == 1 || choice == 2) << choice;
    }
    Prefs().SetDefaults();
}

TEST_F(LoginItems, CompleteMakesTheUsersCacheFolderOnlyInsideTheData) {
    struct stat st;
    OwnUser().user_name = "ann";
    // The colon before the port becomes "_" in the folder's name, as the path below shows.
    MessageCacheSetUser("127.0.0.1:8132-ann");
    LoginComplete();
    const std::string cache = FileUser("users/127.0.0.1_8132-ann/cache");
    ASSERT_EQ(stat(cache.c_str(), &st), 0) << cache;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A user name that would leave the user's folder makes nothing.
    for (const char* name : {"../evil", "a/b", "a\\b", "..", "."}) {
        MessageCacheSetUser(name);
        // A refused name gives an empty path, so LoginComplete has no folder to make.
        EXPECT_EQ(MessageCacheFile("cache/"), "") << name;
        LoginComplete();
    }
    MessageCacheClear();
    // Looks on the disk as well: these are places where "../evil" and "a/b" could have left a
    // folder.
    EXPECT_NE(stat(PathFile("evil").c_str(), &st), 0);
    EXPECT_NE(stat(FileUser("users/a").c_str(), &st), 0);
}

}  // namespace
