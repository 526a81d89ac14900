// The shared records: clearing, the same-user test, the reply forms of
// friends, user groups and groups, and users made from reply texts.
#include "core/records.h"
#include "lang_table.h"
#include "core/main_calls.h"

#include <gtest/gtest.h>

using namespace cl;

// ParseUser splits at the first two colons only, so the name keeps later colons, as in
// "Ann:extra", and its backslash sequences stay undecoded. An id that is missing or no number
// reads as -1, and an empty or missing name becomes "Unknown".
TEST(Records, UsersFromReplyTexts) {
    struct Row {
        const char* text;
        int hid, uid;
        const char* display;
    };
    const Row rows[] = {
        {"1:25:Ann Smith", 1, 25, "Ann Smith"}, {"1:25:", 1, 25, "Unknown"}, {"1:25:Ann:extra", 1, 25, "Ann:extra"},
        {"x:25:Ann", -1, 25, "Ann"},            {"3", 3, -1, "Unknown"},     {"1:2:a\\cb", 1, 2, "a\\cb"},
    };
    for (const auto& r : rows) {
        user u = ParseUser(r.text);
        EXPECT_EQ(u.hid, r.hid) << r.text;
        EXPECT_EQ(u.uid, r.uid) << r.text;
        EXPECT_EQ(u.display, r.display) << r.text;
        EXPECT_TRUE(u.global_user_name.empty());
    }
    LoadTranslations({{"Unknown", "Unbekannt"}});
    EXPECT_EQ(ParseUser("1:25:").display, "Unbekannt");
    LoadTranslations({});

    // This form has a fourth field and treats the name differently from ParseUser: the name ends
    // at the next colon, and whatever follows is dropped.
    user w = ParseUserWithUserName("2:7:ann-north:Ann:ignored");
    EXPECT_EQ(w.hid, 2);
    EXPECT_EQ(w.uid, 7);
    EXPECT_EQ(w.global_user_name, "ann-north");
    EXPECT_EQ(w.display, "Ann");
    w = ParseUserWithUserName("2:x:a\\cb");
    EXPECT_EQ(w.uid, -1);
    // Here escapes are decoded after the split, so "\c" yields a colon inside the field without
    // ending it.
    EXPECT_EQ(w.global_user_name, "a:b");
    EXPECT_EQ(w.display, "Unknown");

    user m = MakeUser(5, 9, "Bob");
    EXPECT_EQ(m.hid, 5);
    EXPECT_EQ(m.uid, 9);
    EXPECT_EQ(m.display, "Bob");
    EXPECT_TRUE(m.email.empty() && m.details.empty() && m.user_name.empty());
    EXPECT_EQ(m.state + m.idle + m.hot_key, 0);
}

TEST(Records, UserDetails) {
    // Items are separated by "|" and each reads key:caption:value. The value "1\c25" is decoded to
    // "1:25" after the split, and is then split once more into hid 1 and uid 25.
    user u = ParseUinfo("user_id:User-ID:1\\c25|display:Display:Ann");
    EXPECT_EQ(u.hid, 1);
    EXPECT_EQ(u.uid, 25);
    EXPECT_EQ(u.display, "Ann");
    ASSERT_EQ(u.details.size(), 2u);
    EXPECT_EQ(u.details[0].name, "User-ID");
    EXPECT_EQ(u.details[0].value, "1:25");
    EXPECT_EQ(u.details[0].key, "user_id");

    // An item counts only with a key, a caption and a value that is not empty. The first four
    // items each lack one of these, so just status and name end up in the details; "\n" in a value
    // decodes to a line break.
    u = ParseUinfo(":Caption:value|nokey|key:only|email:E-mail:|status:Status:away\\nnow|name:Name:Ann Smith");
    ASSERT_EQ(u.details.size(), 2u);
    EXPECT_EQ(u.status, "away\nnow");
    EXPECT_EQ(u.full_name, "Ann Smith");
    EXPECT_TRUE(u.email.empty());

    // In this order the later global_user_name item wins and both names survive. The opposite
    // order follows below.
    u = ParseUinfo("user:User:ann|global_user_name:Global User Name:ann-north");
    EXPECT_EQ(u.user_name, "ann");
    EXPECT_EQ(u.global_user_name, "ann-north");
    // A later user item overwrites the global name; a bad id reads as 0.
    u = ParseUinfo("global_user_name:G:ann-north|user:User:ann|user_id:Id:x\\c4|email:E:a@b.c");
    EXPECT_EQ(u.global_user_name, "ann");
    EXPECT_EQ(u.hid, 0);
    EXPECT_EQ(u.uid, 4);
    EXPECT_EQ(u.email, "a@b.c");
    u = ParseUinfo("user_id:Id:17");  // no ':' in the value: the ids stay
    EXPECT_EQ(u.uid, 0);
    // The item is still listed among the details, even though no ids could be taken from it.
    EXPECT_EQ(u.details.size(), 1u);
}

TEST(Records, SameUser) {
    user a = MakeUser(1, 25, "Ann"), b = MakeUser(1, 25, "Other");
    EXPECT_TRUE(SameUser(a, b));
    // Equal ids are not enough: a user group and a user may share the same pair of numbers, so the
    // flags must agree as well.
    b.is_user_group = true;
    EXPECT_FALSE(SameUser(a, b));
    a.is_user_group = true;
    EXPECT_TRUE(SameUser(a, b));
    user g = MakeUser(1, 25, "G");
    g.is_group = true;
    EXPECT_FALSE(SameUser(MakeUser(1, 25, "x"), g));
    EXPECT_FALSE(SameUser(MakeUser(1, 25, "x"), MakeUser(2, 25, "x")));

    // E-mail-only users: any of four pairs with equal addresses.
    user e1 = MakeUser(1, -3, "Ann <ann@x.org>"), e2 = MakeUser(2, -3, "ann@x.org");
    EXPECT_TRUE(SameUser(e1, e2));
    e2.display = "Someone";
    EXPECT_FALSE(SameUser(e1, e2));
    // The address may sit in either field: here the one in e1's display name matches the one in
    // e2's email, brackets stripped.
    e2.email = "<ann@x.org>";
    EXPECT_TRUE(SameUser(e1, e2));
    user e3 = MakeUser(1, -3, "Nobody"), e4 = MakeUser(1, -3, "Else");
    e3.email = "bob@x.org";
    e4.email = "Bob <bob@x.org>";
    EXPECT_TRUE(SameUser(e3, e4));
    e4.email = "BOB@x.org";
    EXPECT_FALSE(SameUser(e3, e4));
    // One e-mail user against an ordinary one: ids decide.
    EXPECT_FALSE(SameUser(MakeUser(1, -3, "a@b.c"), MakeUser(1, 4, "a@b.c")));

    // The listed form compares global names, or e-mail when those are empty.
    user l1 = MakeUser(1, -3, "A"), l2 = MakeUser(2, -3, "B");
    // Two users with neither a global name nor an e-mail address do not match; two empty strings
    // must not count as equal.
    EXPECT_FALSE(SameUserListed(l1, l2));
    l1.global_user_name = "ann@x.org";
    l2.email = "Ann <ann@x.org>";
    EXPECT_TRUE(SameUserListed(l1, l2));
    // Once a global name is set it takes the place of the e-mail address, so the address that
    // matched a moment ago no longer helps.
    l2.global_user_name = "other@x.org";
    EXPECT_FALSE(SameUserListed(l1, l2));
    // Ordinary users are still matched by their ids, whatever their names say.
    EXPECT_TRUE(SameUserListed(MakeUser(3, 4, "a"), MakeUser(3, 4, "b")));
}

TEST(Records, ClearingEmptiesEverything) {
    user u = ParseUinfo("status:S:busy|display:D:Ann");
    u.note = "note";
    u.hid = 4;
    u.tell_online = true;
    ClearUserStruct(u);
    EXPECT_TRUE(u.details.empty() && u.note.empty() && u.status.empty() && u.display.empty());
    EXPECT_EQ(u.hid, 0);
    EXPECT_FALSE(u.tell_online);

    message m;
    m.msg_type = 1;
    m.body = "x";
    m.from.display = "Ann";
    m.attachments.push_back({"a.txt", "1 KB", false, 0});
    ClearMessageStruct(m);
    EXPECT_TRUE(m.attachments.empty() && m.body.empty() && m.from.display.empty());
    EXPECT_EQ(m.msg_type, 0);

    // All four flags are set to 1 here, so the cleared values below show a real change.
    ugroup g = UgroupFromItem("1:2:1:1:1:1:Team");
    ClearUGroupStruct(g);
    EXPECT_TRUE(g.name.empty());
    EXPECT_EQ(g.hid + g.ugid + g.can_send, 0);
    // The leading 1 makes this group a chat, which is why is_chat has to be seen going back to
    // false.
    group gr = GroupFromData("1:2:3:1:1:1:1:0:1:1:4:5:6:Title", 1000);
    ClearGroupStruct(gr, true);
    EXPECT_TRUE(gr.title.empty());
    EXPECT_FALSE(gr.is_chat);
}

TEST(Records, FriendData) {
    // The fields run hid, uid, state, online_ago, display, state_message, user_name, global name,
    // hot_key, tell_online, tell_offline and contact. The second argument is the time of receipt,
    // which is stored as both state_time and received_time.
    user f = FriendFromData("1:25:2:60:Ann:on holiday:ann:ann@north:7:1:0:500:x", 1000);
    EXPECT_EQ(f.hid, 1);
    EXPECT_EQ(f.uid, 25);
    EXPECT_EQ(f.state, 2);
    EXPECT_EQ(f.online_ago, 60);
    EXPECT_EQ(f.state_time, 1000);
    EXPECT_EQ(f.received_time, 1000);
    EXPECT_EQ(f.idle, 0);
    EXPECT_EQ(f.display, "Ann");
    EXPECT_EQ(f.state_message, "on holiday");
    // The text "on holiday" belongs to the state message; the note is a separate field that this
    // reply does not fill.
    EXPECT_TRUE(f.note.empty());
    EXPECT_EQ(f.user_name, "ann");
    EXPECT_EQ(f.email, "ann@north");
    EXPECT_EQ(f.global_user_name, "ann@north");
    EXPECT_EQ(f.hot_key, 7);
    EXPECT_TRUE(f.tell_online);
    EXPECT_FALSE(f.tell_offline);
    EXPECT_EQ(f.contacted_ago, 500);
    // A contact field of zero or more is kept as seconds in contacted_ago, and contacted takes the
    // time of receipt: 500 received at 1000 gives 500 and 1000, not 1000 - 500.
    EXPECT_EQ(f.contacted, 1000);

    // Only six fields are present, and the rest take their defaults. A bad hid reads as -1 but a
    // bad state as 0, and "\c" and "\b" decode to ":" and "|".
    f = FriendFromData("x:-3:busy::N\\cme:n\\bo", 50);
    EXPECT_EQ(f.hid, -1);
    EXPECT_EQ(f.state, 0);
    EXPECT_EQ(f.online_ago, -1);
    EXPECT_EQ(f.received_time, 50);
    EXPECT_EQ(f.display, "N:me");
    EXPECT_EQ(f.state_message, "n|o");
    EXPECT_TRUE(f.global_user_name.empty());
    EXPECT_EQ(f.contacted_ago, 0);
    EXPECT_EQ(f.contacted, 1);  // missing reads as -1
    // A negative contact field is a code, not a time: its sign is dropped and the number goes into
    // contacted, so -3 is stored as 3.
    EXPECT_EQ(FriendFromData("1:2:0:0:a::::0:0:0:-3", 5).contacted, 3);
    EXPECT_EQ(FriendFromData("1:2:0:0:a::::0:0:0:-2", 5).contacted, 2);
    // An e-mail friend: its address is no global user name; field 12 as seconds ago.
    f = FriendFromData("1:-3:5::Carl:::carl@mail:0:0:1:90", 1000);
    EXPECT_EQ(f.uid, -3);
    EXPECT_EQ(f.email, "carl@mail");
    EXPECT_TRUE(f.global_user_name.empty());
    EXPECT_TRUE(f.tell_offline);
    EXPECT_EQ(f.contacted_ago, 90);
    EXPECT_EQ(f.contacted, 1000);
    EXPECT_EQ(f.online_ago, -1) << "an empty number field takes its default";
}

TEST(Records, UserGroupsAndGroups) {
    // The six numbers are hid, ugid, receive, can_change_receive, can_send and is_public.
    // Everything after the sixth colon is the name, so "Team:A" keeps its colon.
    ugroup g = UgroupFromItem("1:7:1:0:1:0:Team:A");
    EXPECT_EQ(g.hid, 1);
    EXPECT_EQ(g.ugid, 7);
    EXPECT_EQ(g.receive, 1);
    EXPECT_EQ(g.can_change_receive, 0);
    EXPECT_EQ(g.can_send, 1);
    EXPECT_EQ(g.is_public, 0);
    EXPECT_EQ(g.name, "Team:A");
    // An unreadable id reads as 0 here, while ParseUser and FriendFromData give -1; code that
    // checks for bad ids must know which parser was used.
    EXPECT_EQ(UgroupFromItem("x:y").hid, 0);

    user u = MakeUser(2, 9, "Sales");
    ugroup from_user = UgroupFromUser(u);
    EXPECT_EQ(from_user.ugid, 9);
    EXPECT_EQ(from_user.name, "Sales");
    // A user carries none of these four flags, so the conversion switches all of them on, and the
    // sum is 4.
    EXPECT_EQ(from_user.can_send + from_user.receive + from_user.can_change_receive + from_user.is_public, 4);
    EXPECT_EQ(from_user.to_delete, 0);
    user back = UserFromUgroup(from_user);
    // The way back has to set is_user_group, since SameUser would otherwise take the result for an
    // ordinary user with the same ids.
    EXPECT_TRUE(back.is_user_group);
    EXPECT_TRUE(SameUser(back, UserFromUgroup(g)) == false);
    EXPECT_EQ(back.display, "Sales");

    // The title is the fourteenth field and takes the rest of the text, colons included. The three
    // counts before it stay strings.
    group gr = GroupFromData("1:2:30:1:0:1:0:100:1:0:40:5:3:News (comp.lang):x", 1000);
    EXPECT_TRUE(gr.is_chat);
    EXPECT_EQ(gr.hid, 2);
    EXPECT_EQ(gr.gid, 30);
    EXPECT_TRUE(gr.email_notify);
    EXPECT_FALSE(gr.is_encrypted);
    EXPECT_TRUE(gr.message_notify);
    EXPECT_FALSE(gr.auto_open);
    // The eighth field says how many seconds ago the last post came, so it is subtracted from the
    // time of receipt: 1000 - 100 = 900.
    EXPECT_EQ(gr.last_post, 900);
    EXPECT_TRUE(gr.can_modify_members);
    EXPECT_FALSE(gr.can_modify_group);
    EXPECT_EQ(gr.total_items, "40");
    EXPECT_EQ(gr.new_items, "5");
    EXPECT_EQ(gr.users_present, "3");
    EXPECT_EQ(gr.title, "News (comp.lang):x");
    // An age of 0 stands for no known post and stays 0; subtracting it would give 1000, a post
    // made just now.
    EXPECT_EQ(GroupFromData("0:2:3:0:0:0:0:0:0:0:0:0:0:T", 1000).last_post, 0);
}
