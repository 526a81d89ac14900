// The friend editor's rules without its window: the identity shown, the
// checks before a save, the request and the entry made from its reply; and
// the friend line.
#include "core/friend_edit.h"

#include "core/friend_lists.h"
#include "core/prefs.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

user entry(int hid, int uid, const char* global, const char* name, const char* email) {
    user u;
    u.hid = hid;
    u.uid = uid;
    u.global_user_name = global;
    u.user_name = name;
    u.email = email;
    return u;
}

TEST(FriendEdit, IdentityShownTable) {
    struct {
        user u;
        const char* shown;
    } cases[] = {
        {entry(1, 2, "bob-north", "bob", "b@x.org"), "bob-north"},
        {entry(1, 2, "", "bob", "b@x.org"), "bob"},
        {entry(1, kEmailUid, "", "", "b@x.org"), "b@x.org"},
        {entry(5, 12, "", "", "b@x.org"), "5:12"},
        {entry(0, 0, "", "", "b@x.org"), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FriendIdentityText(c.u), c.shown) << c.shown;
}

TEST(FriendEdit, SaveNowRules) {
    using A = friend_save_check;
    const std::string long_word(998, 'a');
    struct {
        std::string display, identity;
        A::Action action;
        std::string status, identity_after, display_after;
    } cases[] = {
        {"Bob", "@bob", A::kRefuse, "You must specify a valid user name. It can not begin with @", "", ""},
        {"Bob", "@Bob <bob@x.org>", A::kRefuse, "You must specify a valid user name. It can not begin with @", "", ""},
        {"Bob", "Bob Smith <bob@x.org>", A::kReplace, "", "bob@x.org", ""},
        {"Bob", "bob@x.org <>", A::kReplace, "", "bob@x.org", ""},  // empty brackets: the blank rule
        {"Bob", "Bob <smith>", A::kReplace, "", "Bob", ""},         // no "@": the blank rule
        {"Bob", "bob smith", A::kReplace, "", "bob", ""},
        {"", "", A::kRefuse, "You must specify a valid user name", "", ""},
        {"", "bob", A::kSend, "", "bob", "bob"},
        {"Bobby", "", A::kSend, "", "Bobby", "Bobby"},
        {"Bobby", "bob@x.org", A::kSend, "", "bob@x.org", "Bobby"},
        // Only the first 998 characters are looked at.
        {"Bob", long_word.substr(0, 997) + " b", A::kReplace, "", long_word.substr(0, 997), ""},
        {"Bob", long_word + " b", A::kSend, "", long_word + " b", "Bob"},
    };
    for (const auto& c : cases) {
        friend_save_check r = CheckFriendSave(c.display, c.identity);
        const std::string what = c.display + "|" + c.identity.substr(0, 40);
        EXPECT_EQ(r.action, c.action) << what;
        EXPECT_EQ(r.status, c.status) << what;
        if (c.action != A::kRefuse) {
            EXPECT_EQ(r.identity, c.identity_after) << what;
        }
        if (c.action == A::kSend) {
            EXPECT_EQ(r.display, c.display_after) << what;
        }
    }
}

TEST(FriendEdit, RequestNamesTheOldEntryThenTheNewSettings) {
    user f = entry(1, 2, "bob", "bob", "");
    f.display = "Bob";
    EXPECT_EQ(SetFriendArgs(f, "bob", "Bobby", 0, false, false),
              "&cmd=cmd_set_friend&hid=1&uid=2&display=Bob&email=&new_email=bob&new_display=Bobby&hot_key=0");
    EXPECT_EQ(SetFriendArgs(f, "bob", "Bobby", 49218, true, true),
              "&cmd=cmd_set_friend&hid=1&uid=2&display=Bob&email=&new_email=bob&new_display=Bobby&hot_key=49218"
              "&online_tell=1&offline_tell=1");
}

TEST(FriendEdit, EntryFromTheSaveReply) {
    user f = entry(0, 0, "", "", "");
    f.display = "b";
    f.hot_key = 49218;
    f.tell_online = true;
    user u = FriendFromSaveReply(
        f, "result success\r\nusername bob\r\ndisplay Bobby\r\nemail bob-north\r\nhid 1\r\nuid 2\r\nstate 2\r\n");
    EXPECT_EQ(u.user_name, "bob");
    EXPECT_EQ(u.display, "Bobby");
    EXPECT_EQ(u.email, "bob-north");
    EXPECT_EQ(u.global_user_name, "bob-north");
    EXPECT_EQ(u.hid, 1);
    EXPECT_EQ(u.uid, 2);
    EXPECT_EQ(u.state, 2);
    EXPECT_EQ(u.hot_key, 49218);
    EXPECT_TRUE(u.tell_online);
    u = FriendFromSaveReply(f, "result success\r\n");
    EXPECT_EQ(u.hid, -1);
    EXPECT_EQ(u.uid, -1);
    EXPECT_EQ(u.state, 0);
}

TEST(FriendEdit, FriendLineTable) {
    struct {
        const char* line;
        int state, hid, uid, ago;
        const char* display;
        const char* status;
        const char* global;
    } cases[] = {
        {"2:1:8:30:Bo\\cB:away:bo-north", 2, 1, 8, 30, "Bo:B", "away", "bo-north"},
        {"4:1:-3:-1:a@x.org::a@x.org", 4, 1, -3, -1, "a@x.org", "", "a@x.org"},
        {"x:y:z:w:Bo", 0, -1, -1, -1, "Bo", "", ""},
        {"1:1", 1, 1, -1, -1, "", "", ""},
        {"", 0, -1, -1, -1, "", "", ""},
    };
    for (const auto& c : cases) {
        user u = ParseFriendMessage(c.line, 5000);
        EXPECT_EQ(u.state, c.state) << c.line;
        EXPECT_EQ(u.hid, c.hid) << c.line;
        EXPECT_EQ(u.uid, c.uid) << c.line;
        EXPECT_EQ(u.online_ago, c.ago) << c.line;
        EXPECT_EQ(u.display, c.display) << c.line;
        EXPECT_EQ(u.state_message, c.status) << c.line;
        EXPECT_EQ(u.global_user_name, c.global) << c.line;
        EXPECT_EQ(u.received_time, 5000) << c.line;
    }
}

TEST(FriendEdit, HideWithNoDaysHidesEveryFriendOnceItsAgeIsNotNegative) {
    TPreferences& p = Prefs();
    const auto kept_on = p.hide_aged_friends;
    const auto kept_days = p.hide_aged_friends_time;
    p.hide_aged_friends = 1;
    p.hide_aged_friends_time = 0;
    user u = ParseFriendMessage("1:1:8:0:Bo::bo", 5000);
    EXPECT_TRUE(TMain_Menu::FriendHide(u, 5000));
    // An online ago of -1 (no account) counts as minus one second.
    u = ParseFriendMessage("1:1:8:-1:Bo::bo", 5000);
    EXPECT_FALSE(TMain_Menu::FriendHide(u, 5000));
    EXPECT_TRUE(TMain_Menu::FriendHide(u, 5001));
    p.hide_aged_friends = kept_on;
    p.hide_aged_friends_time = kept_days;
}

}  // namespace
