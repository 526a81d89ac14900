/*
 * Checks how presence changes, instant messages and friend-list edits reach a logged-in user
 * through two stores: a popup string of script calls and a linked queue of kind and data pairs. A
 * test logs users in, gives them friends, fires a notification and then reads the stores back as
 * text. Login has to come first, because the popup text is read through the login record. Clearing
 * a store between steps makes the next comparison cover only what came later.
 */
#include "notice.h"

#include "friends.h"
#include "user.h"
#include "user_login.h"

#include <gtest/gtest.h>
#include <string>

#include "friends_fixture.h"

namespace {

using namespace friendstest;

class Notice : public FriendsData {
protected:
    static loggedin* record(int uid) { return loggedin_user_find(1, uid); }
    static std::string popup(int uid) {
        const char* p = record(uid)->popup_messages;
        return p ? p : "(none)";
    }
    // Joins the entries in link order, so a comparison also checks their order.
    static std::string queue(int uid) {
        std::string s;
        for (const xmsg* x = user_xmsgs(uid); x; x = x->next) s += std::string(x->kind) + "=" + x->data + ",";
        return s;
    }
};

TEST_F(Notice, WebWatcherCollectsFriendStatesWhileInterested) {
    login(2);
    user_friends_add(2, 1, 3, "Bob", nullptr);
    user_friends_add(2, 0, -3, "x@mail.test", "x@mail.test");
    loggedin_tellthose_who_have_friend(1, 3, 3, 60, "");
    EXPECT_EQ(popup(2), "FriendState(1,'3','Idle');");
    loggedin_tellthose_who_have_friend(1, 3, 0, 0, ""); // an unknown state adds nothing
    loggedin_tellthose_who_have_friend(1, 4, 2, 0, ""); // nobody watches carol
    EXPECT_EQ(popup(2), "FriendState(1,'3','Idle');");
    user_clear_popup_messages(record(2));
    EXPECT_EQ(popup(2), "(none)");
    friend_updates(2, 0);
    loggedin_tellthose_who_have_friend(1, 3, 2, 0, "");
    EXPECT_EQ(popup(2), "(none)");
    // Interest switched back on does not replay the missed state 2; only the later state 4 is
    // reported, and it reads as Online.
    friend_updates(2, 1);
    loggedin_tellthose_who_have_friend(1, 3, 4, 0, "");
    EXPECT_EQ(popup(2), "FriendState(1,'3','Online');");
}

TEST_F(Notice, LoginsAndLogoutsTurnTheWatchingOnAndOff) {
    user_friends_add(2, 1, 3, "Bob", nullptr); // before alice's login: only her file holds it
    EXPECT_FALSE(watches(2, 1, 3));
    login(2);
    EXPECT_TRUE(watches(2, 1, 3));
    login(2); // a second login keeps one interest, so the logout below ends it
    login(3);
    EXPECT_EQ(popup(2), "FriendState(1,'3','Online');");
    user_logout2(1, 2);
    EXPECT_FALSE(watches(2, 1, 3));
    EXPECT_EQ(user_state_get(1, 2), USER_STATE_OFFLINE);
}

TEST_F(Notice, PopupBufferRefusesWhatWouldOverflow) {
    login(2);
    // The buffer takes 997 characters in all: 500+497 fits, 500+498 does not, and a refused
    // message is dropped whole. For 0+998 the expected size is 0, not the 6 of "(none)", so a
    // refused first message still leaves an empty string behind.
    struct {
        size_t have, add;
        int ok;
    } cases[] = {{0, 997, 1}, {0, 998, 0}, {500, 497, 1}, {500, 498, 0}};
    for (const auto& c : cases) {
        user_clear_popup_messages(record(2));
        if (c.have) {
            ASSERT_EQ(user_add_popup_message(record(2), std::string(c.have, 'a').c_str()), 1);
        }
        EXPECT_EQ(user_add_popup_message(record(2), std::string(c.add, 'b').c_str()), c.ok) << c.have << "+" << c.add;
        EXPECT_EQ(popup(2).size(), c.have + (c.ok ? c.add : 0));
    }
}

TEST_F(Notice, XmsgQueueLimitVersionAndReplace) {
    EXPECT_EQ(user_xmsg_add(1, 2, "reload_prefs", ""), 0); // not logged in
    login(2);
    record(2)->client_version = 300;
    EXPECT_EQ(user_xmsg_add2(1, 2, 301, "chat_msg_say", "x", 0), 0);
    for (int i = 1; i <= 10; i++) {
        ASSERT_EQ(user_xmsg_add2(1, 2, 300, "chat_msg_say", ("m" + std::to_string(i)).c_str(), 10), 1);
        ASSERT_EQ(user_xmsg_add(1, 2, "reload_groups", ""), 1);
    }
    // An eleventh chat_msg_say would pass the limit of 10, so it replaces the newest of its kind,
    // m10, where that stands; the count stays at 20 and the reload_groups after it keeps its
    // place.
    EXPECT_EQ(user_xmsg_add2(1, 2, 300, "chat_msg_say", "new", 10), 1);
    EXPECT_EQ(record(2)->xmsg_count, 20);
    std::string q = queue(2);
    EXPECT_NE(q.find("chat_msg_say=m9,reload_groups=,chat_msg_say=new,reload_groups=,"), std::string::npos) << q;
    EXPECT_EQ(q.find("m10"), std::string::npos);
    // These 31 entries, 20 to 50, bring the count from 20 to 51, the most the queue holds.
    for (int i = 20; i < 51; i++) ASSERT_EQ(user_xmsg_add(1, 2, "del_msg", std::to_string(i).c_str()), 1);
    EXPECT_EQ(user_xmsg_add(1, 2, "del_msg", "51"), 0);
    EXPECT_EQ(record(2)->xmsg_count, 51);
    user_xmsgs_clear(2);
    EXPECT_EQ(record(2)->xmsg_count, 0);
    EXPECT_EQ(queue(2), "");
    // The | in the name is stored as a backslash and a b.
    EXPECT_EQ(user_add_friend_xmsg(1, 2, 1, 3, "Bob|B", "bob-kestrum.test"), 1);
    EXPECT_EQ(queue(2), "new_friend=1:3:Bob\\bB,");
}

TEST_F(Notice, FriendIsRenamedOnlyWithThePreferenceAndAUserId) {
    login(2);
    user_friends_add(2, 1, 3, "Bob", nullptr);
    user_friends_add(2, 0, -3, "x@mail.test", "x@mail.test");
    // Without the preference the name stays Bob, yet the Online popup still goes out; it is the
    // first of the three checked at the end.
    loggedin_tell_one_who_has_friend(2, 1, 3, "Robert", 2, 0, "");
    EXPECT_EQ(shown(user_get_friends(2)), "0:-3:x@mail.test:x@mail.test,1:3:Bob:-,");
    EXPECT_EQ(record(2)->friends_reload, 0);
    prefs["update_friend_names"] = "true";
    loggedin_tell_one_who_has_friend(2, 0, -3, "x@mail.test", 2, 0, "");
    loggedin_tell_one_who_has_friend(2, 1, 3, "Robert", 2, 0, "");
    EXPECT_EQ(shown(user_get_friends(2)), "0:-3:x@mail.test:x@mail.test,1:3:Robert:-,");
    EXPECT_EQ(shown(user_get_sorted_friends(2)), "1:3:Robert:-,0:-3:x@mail.test:x@mail.test,");
    EXPECT_EQ(file(2), "100\n0|-3|x@mail.test|x@mail.test|0|0|0|0|0|0\n1|3|Robert|0|0|0|0|0|0|0\n");
    EXPECT_EQ(record(2)->friends_reload, 1);
    // The address contact goes by its alternative id: 9900000 plus the hashes of display and address.
    const std::string alt = "z" + std::to_string(9900000 + 2 * str_hash_old("x@mail.test", 99999));
    EXPECT_EQ(popup(2), "FriendState(1,'3','Online');FriendState(0,'" + alt + "','Online');FriendState(1,'3','Online');");
}

TEST_F(Notice, DeletedFriendReachesWebAndDesktopWatchers) {
    for (int uid : {2, 4}) {
        login(uid);
        user_friends_add(uid, 1, 3, "Bob", nullptr);
    }
    // User 4 now has a client version and gets a queue entry, while user 2 gets the reload flag
    // and an empty queue; both lose the friend from memory and from file.
    record(4)->client_version = 1;
    ASSERT_EQ(uinfo_del(1, 3), 1);
    loggedin_tell_friend_deleted(1, 3);
    EXPECT_EQ(record(2)->friends_reload, 1);
    EXPECT_EQ(queue(2), "");
    EXPECT_EQ(record(4)->friends_reload, 0);
    EXPECT_EQ(queue(4), "del_friend=1:3,");
    for (int uid : {2, 4}) {
        EXPECT_EQ(user_get_friends(uid), nullptr) << uid;
        EXPECT_EQ(file(uid), "100\n") << uid;
    }
}

} // namespace
