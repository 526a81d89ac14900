/*
 * Checks the user-details feature through plain values, with no window or network: whether the
 * details tab applies, what request goes out, how the reply text becomes a record, and which
 * detail line yields an address for a new message. The tests share no state. Most are tables in
 * which the outcome follows from the kind of user passed in: an account, a user group, or an
 * e-mail recipient marked by kEmailUid.
 */
#include "core/im_details.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

// Puts the same text in the display and global names, so one helper covers a plain address and a
// transport name such as "12345@icq"; uid is kEmailUid for both.
user email_user(const std::string& name) {
    user u = MakeUser(1, kEmailUid, name);
    u.global_user_name = name;
    return u;
}

TEST(Details, TheTabAppliesToUsersAndToTransportFriends) {
    user group = MakeUser(1, 7, "Staff");
    group.is_user_group = true;
    struct Case {
        const char* what;
        user u;
        bool is_friend, shown;
    } cases[] = {
        {"a user", MakeUser(1, 10, "Bob"), false, true},
        {"a user group", group, false, false},
        {"an e-mail address", email_user("bob@x.org"), true, false},
        {"a transport friend", email_user("12345@icq"), true, true},
        {"a transport user, not a friend", email_user("12345@icq"), false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ShowDetailsTab(c.u, c.is_friend), c.shown) << c.what;
}

TEST(Details, RequestAsksOnlyAboutUsers) {
    EXPECT_EQ(DetailsRequestArgs(MakeUser(2, 10, "Bob")), "&hid=2&uid=10&cmd=user_list");
    EXPECT_EQ(DetailsRequestArgs(email_user("bob@x.org")), "");
    user group = MakeUser(1, 7, "Staff");
    group.is_user_group = true;
    EXPECT_EQ(DetailsRequestArgs(group), "");
}

TEST(Details, ReplyFillsTheRecordForTheRecipientOnly) {
    const std::string body =
        "result success\n"
        "details user_id:User ID:2:10|email:Email Address:bob@x.org|status:Status:Away|x:Empty:\n"
        "online_ago_int 300\nhost_data 2:other.example:8132:/kestrum\nis_todo 1\n";
    // The value is what follows the second colon, so "user_id:User ID:2:10" gives 2:10, which
    // matches hid 2 and uid 10. Four entries come in and three stay.
    details_reply r = ReadDetailsReply("HTTP/1.1 200 OK", body, MakeUser(2, 10, "Bob"));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.for_recipient);
    EXPECT_TRUE(r.is_todo);
    EXPECT_EQ(r.record.online_ago, 300);
    EXPECT_EQ(r.record.email, "bob@x.org");
    EXPECT_EQ(r.host_data, "2:other.example:8132:/kestrum");
    ASSERT_EQ(r.record.details.size(), 3u) << "an empty value is left out";
    EXPECT_EQ(r.record.details[2].name, "Status");

    // A reply about 2:11 still parses as ok; the mismatch shows in for_recipient alone.
    r = ReadDetailsReply("HTTP/1.1 200 OK", "result success\ndetails user_id:User ID:2:11\n", MakeUser(2, 10, "Bob"));
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.for_recipient);
    EXPECT_FALSE(r.is_todo);
    EXPECT_EQ(r.record.online_ago, -1);

    // An empty status line means nobody answered, which is kept apart from a server that answered
    // with a failure.
    r = ReadDetailsReply("", "Connection refused", MakeUser(2, 10, "Bob"));
    EXPECT_FALSE(r.answered);
    EXPECT_FALSE(r.ok);
    r = ReadDetailsReply("HTTP/1.1 200 OK", "result failure\nmessage No such user\n", MakeUser(2, 10, "Bob"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failure_text, "No such user");
}

TEST(Details, OnlyTheEmailLineWithAPlainAddressOpensAMessage) {
    user bob = MakeUser(2, 10, "Bob");
    bob.email = "bob@x.org";
    // The address comes from the user record while the line decides whether it applies: "Email
    // Address:x" never yields "x". A leading dash, a space or a line break in the record's address
    // gives an empty result.
    struct Case {
        const char* line;
        const char* email;
        const char* address;
    } cases[] = {
        {"Email Address:bob@x.org", "bob@x.org", "bob@x.org"},
        {" bob@x.org", "bob@x.org", ""},                   // a continuation line
        {"Status:Away", "bob@x.org", ""},
        {"", "bob@x.org", ""},
        {"Email Address:x", "", ""},
        {"Email Address:x", "-oProxyCommand=x@y.org", ""},
        {"Email Address:x", "bob@x.org other@y.org", ""},
        {"Email Address:x", "bob@x.org\nX-Header: 1", ""},
    };
    for (const Case& c : cases) {
        user u = bob;
        u.email = c.email;
        EXPECT_EQ(DetailsEmailAddress(c.line, u), c.address) << c.line << " / " << c.email;
    }
}

}  // namespace
