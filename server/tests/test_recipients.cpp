/*
 * Turns submitted forms, typed text, hidden fields and stored comma lists into recipient entries
 * and checks the result, then does the same for the writers that go back to hidden fields. Entries
 * live in parallel arrays of group, host id, user id and display text, where one index means one
 * recipient. For the form tests, fill() sets the request and parsed() flattens the arrays into one
 * string, so a table row can state a whole expected list. Text that resolves to no user is kept as
 * an address with user id -3.
 */
#include "recipients.h"
#include "recip_fixture.h"
#include "tpl.h"
#include "umsg.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Form = std::vector<std::pair<std::string, std::string>>;

// hid:uid:group:display of every entry, joined by '|'.
std::string parsed(qmalloc_pool* pool, int to_filter, int limit, int* n_out = nullptr) {
    // The tables are static and reused by every call, so only the first n entries belong to the
    // current one. The result is therefore built as a string before returning.
    static int g[RECIP_TABLE_MAX], h[RECIP_TABLE_MAX], u[RECIP_TABLE_MAX];
    static char* d[RECIP_TABLE_MAX];
    int n = cmd_parse_incoming_form_recipients(g, h, u, d, to_filter, pool, limit);
    if (n_out) *n_out = n;
    // A refusal reads as "-1", which cannot be mistaken for a list, since each entry holds colons
    // and an empty list gives an empty string. The count has already gone to n_out by then.
    if (n < 0) return "-1";
    std::string out;
    for (int i = 0; i < n; i++) {
        if (i) out += "|";
        // The host id is printed first although the parser takes the group array first: user 2 on
        // host 1 in no group is "1:2:0:bob".
        out += std::to_string(h[i]) + ":" + std::to_string(u[i]) + ":" + std::to_string(g[i]) + ":" + d[i];
    }
    return out;
}

// A comma inside closed quotes does not split, while an unclosed quote protects nothing. Just one
// space after a comma is dropped, so "a,  b" yields "a" and " b".
TEST(RecipSplit, ExtraDisplayEntries) {
    struct Case {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"\"Smith, John\" <js@x.org>, bob", {"\"Smith, John\" <js@x.org>", "bob"}},
        {"a,b", {"a", "b"}},
        {"a, b", {"a", "b"}},
        {"a,  b", {"a", " b"}},
        {"\"open, x, y", {"\"open", "x", "y"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        qmalloc_pool* q = qmalloc_new(1024);
        char* out[RECIP_EXTRA_MAX];
        int n = recip_split_extra(c.text, out, RECIP_EXTRA_MAX, q);
        // The strings are copied out before qfreeall ends the pool that was handed to the
        // splitter.
        std::vector<std::string> got(out, out + n);
        EXPECT_EQ(got, c.want) << c.text;
        qfreeall(q);
    }
    // 120 names must exceed RECIP_EXTRA_MAX for this check to reach the cap. Surplus names are cut
    // off and the call returns the cap, not an error.
    std::string many;
    for (int i = 0; i < 120; i++) many += "n" + std::to_string(i) + ",";
    qmalloc_pool* q = qmalloc_new(1024);
    char* out[RECIP_EXTRA_MAX];
    EXPECT_EQ(recip_split_extra(many.c_str(), out, RECIP_EXTRA_MAX, q), RECIP_EXTRA_MAX);
    qfreeall(q);
}

TEST_F(RecipTest, FormRecipients) {
    struct Case {
        const char* name;
        Form form;
        int to_filter;
        std::string want;
    } cases[] = {
        {"display overrides to_display", {{"hid", "1"}, {"uid", "2"}, {"to_display", "x"}, {"display", "y"}}, 0,
         "1:2:0:y"},
        {"empty display drops slot 0 for slot 1",
         {{"hid", "1"}, {"uid", "2"}, {"hid1", "1"}, {"uid1", "3"}, {"to_display1", "carol"}}, 0, "1:3:0:carol"},
        {"slot 0 taken: hid1 never read, slot 2 next",
         {{"hid", "1"}, {"uid", "2"}, {"to_display", "bob"}, {"hid1", "1"}, {"uid1", "3"}, {"to_display1", "c"},
          {"hid2", "1"}, {"uid2", "4"}, {"to_display2", "d"}},
         0, "1:2:0:bob|1:4:0:d"},
        {"empty text of a user takes the display name", {{"hid1", "1"}, {"uid1", "3"}, {"to_display1", ""}}, 0,
         "1:3:0:Carol"},
        {"user group slot", {{"hid1", "1"}, {"uid1", "9"}, {"to_display1", "team"}, {"is_user_group1", ""}}, 0,
         "1:9:1:team"},
        {"typed names resolve by user name, case-blind", {{"extra_display", "CAROL, nobody@x.org"}}, 0,
         "1:3:0:CAROL|1:-3:0:nobody@x.org"},
        {"name-domain resolves", {{"extra_display", "carol-example.org"}}, 0, "1:3:0:carol-example.org"},
        {"name-other domain stays an address", {{"extra_display", "carol-other.org"}}, 0, "1:-3:0:carol-other.org"},
        {"a dashed name splits at its first dash", {{"extra_display", "dash-user-example.org, dash-user"}}, 0,
         "1:-3:0:dash-user-example.org|1:4:0:dash-user"},
        {"same user twice is entered once",
         {{"hid", "1"}, {"uid", "2"}, {"to_display", "bob"}, {"extra_display", "bob, Bob"}}, 0, "1:2:0:bob"},
        {"same address twice is kept twice, empty ones skipped", {{"extra_display", "a@x.org,,a@x.org"}}, 0,
         "1:-3:0:a@x.org|1:-3:0:a@x.org"},
        {"special user matched exactly",
         {{"special_user_0", "1_1_7_Team A"}, {"extra_display", "Team A, team a"}}, 0,
         "1:7:1:Team A|1:-3:0:team a"},
        {"only-if-online filter names every user",
         {{"hid", "1"}, {"uid", "2"}, {"to_display", "bob"}, {"extra_display", "x@y.org"}}, 1,
         "1:2:0:bob (Only if online)|1:-3:0:x@y.org (Only if online)"},
        {"quoted comma stays in one address", {{"extra_display", "\"Doe, J\" <j@d.org>"}}, 0,
         "1:-3:0:\"Doe, J\" <j@d.org>"},
    };
    for (const Case& c : cases) {
        fill(c.form);
        // The limit of 1000 is far above any row's entry count, so it never decides a result here.
        EXPECT_EQ(parsed(pool, c.to_filter, 1000), c.want) << c.name;
    }
}

// Typed names resolve only for a sender on the matching host. With cur_hid 2 both "carol" and
// "carol-example.org" stay addresses with user id -3, though the second resolves to user 3 in the
// table above.
TEST_F(RecipTest, SenderOfAnotherHostKeepsTypedNames) {
    cur_hid = 2;
    fill({{"extra_display", "carol, carol-example.org"}});
    EXPECT_EQ(parsed(pool, 0, 1000), "1:-3:0:carol|1:-3:0:carol-example.org");
}

TEST_F(RecipTest, MaxMsgToCountsNumberedSlots) {
    // Builds n slots numbered from 1, with distinct user ids from 101 up, so none merge by
    // accident. The extra fields come first in the form.
    auto slots = [](int n, Form extra) {
        Form f = std::move(extra);
        for (int i = 1; i <= n; i++) {
            f.push_back({"hid" + std::to_string(i), "1"});
            f.push_back({"uid" + std::to_string(i), std::to_string(100 + i)});
            f.push_back({"to_display" + std::to_string(i), "u" + std::to_string(i)});
        }
        return f;
    };
    struct Case {
        const char* name;
        Form form;
        int want;
    } cases[] = {
        {"ten slots pass", slots(10, {}), 10},
        {"a new eleventh is too many", slots(11, {}), -1},
        {"a duplicate eleventh passes",
         [&] {
             Form f = slots(10, {});
             // Slot 11 repeats user 101 from slot 1, so the list still has ten entries and stays
             // within the limit.
             f.insert(f.end(), {{"hid11", "1"}, {"uid11", "101"}, {"to_display11", "u1"}});
             return f;
         }(),
         10},
        {"then a new twelfth is too many",
         [&] {
             Form f = slots(10, {});
             // The duplicate in slot 11 uses up no place, but user 500 in slot 12 would be the
             // eleventh distinct recipient, which refuses the whole list.
             f.insert(f.end(), {{"hid11", "1"}, {"uid11", "101"}, {"to_display11", "u1"}, {"hid12", "1"},
                                {"uid12", "500"}, {"to_display12", "n"}});
             return f;
         }(),
         -1},
        {"typed names do not count", slots(10, {{"extra_display", "a@x.org, b@x.org, c@x.org"}}), 13},
    };
    for (const Case& c : cases) {
        fill(c.form);
        int n = 0;
        // Only the count matters. The three typed addresses are added beyond the limit of 10,
        // giving 13.
        parsed(pool, 0, 10, &n);
        EXPECT_EQ(n, c.want) << c.name;
    }
    // Full tables refuse even under a larger limit.
    fill(slots(RECIP_TABLE_MAX + 1, {}));
    // The limit of 5000 must stay above RECIP_TABLE_MAX, so that the table size is what refuses
    // one slot too many. A table filled exactly is accepted.
    int n = 0;
    parsed(pool, 0, 5000, &n);
    EXPECT_EQ(n, -1);
    fill(slots(RECIP_TABLE_MAX, {}));
    parsed(pool, 0, 5000, &n);
    EXPECT_EQ(n, RECIP_TABLE_MAX);
}

// A hidden value reads group_host_user_name. It is split at the first three underscores only, so
// "0_1_2_a_b" has the name "a_b". Numbering must run without a gap: with fields 0, 1 and 3 the
// count is 2. A value without a name part is not counted.
TEST_F(RecipTest, SpecialUsersReadAndSet) {
    struct Case {
        Form form;
        int want;
    } cases[] = {
        {{{"special_user_0", "0_1_2_bob"}, {"special_user_1", "1_1_5_team"}, {"special_user_3", "0_1_3_c"}}, 2},
        {{{"special_user_0", "0_1_2_bob"}, {"special_user_1", "0_1_3_"}}, 1},
        {{{"special_user_0", "0_1_2"}}, 0},
        {{{"special_user_0", "0_1_2_a_b"}}, 1},
    };
    int g[RECIP_STORED_MAX], h[RECIP_STORED_MAX], u[RECIP_STORED_MAX];
    const char* d[RECIP_STORED_MAX];
    for (const Case& c : cases) {
        fill(c.form);
        EXPECT_EQ(cmd_parse_special_users(g, h, u, d, RECIP_STORED_MAX), c.want) << c.form[0].second;
    }
    fill({{"special_user_0", "0_1_2_a_b"}});
    cmd_parse_special_users(g, h, u, d, RECIP_STORED_MAX);
    EXPECT_STREQ(d[0], "a_b");

    // The name is escaped for HTML when written, so markup in it cannot end the attribute.
    cmd_set_special_user(1, 1, 5, "<a&b>");
    EXPECT_STREQ(tpl_get("special_user_values"),
                 "<input type=hidden name=\"special_user_0\" value=\"1_1_5_&lt;a&amp;b&gt;\">\r\n");

    // A line that no longer fits is skipped; a later shorter one still fits.
    std::string big(4850, 'x');
    // The first line takes 4850 characters plus 58 of markup and ids, 4908 in all. A second such
    // line passes 4999, but the short one needs 63 and brings the total to 4971. The field number
    // is the array index, so the skipped entry leaves number 1 unused.
    const char* texts[3] = {big.c_str(), big.c_str(), "short"};
    int gs[3] = {0, 0, 0}, hs[3] = {1, 1, 1}, us[3] = {2, 3, 4};
    cmd_set_special_users(gs, hs, us, texts, 3);
    std::string v = tpl_get("special_user_values");
    EXPECT_LE(v.size(), 4999u);
    EXPECT_NE(v.find("special_user_0"), std::string::npos);
    EXPECT_EQ(v.find("special_user_1"), std::string::npos);
    EXPECT_NE(v.find("special_user_2\" value=\"0_1_4_short"), std::string::npos);
}

TEST_F(RecipTest, StoredRecipientListsSplitInStep) {
    int g[RECIP_STORED_MAX], h[RECIP_STORED_MAX], u[RECIP_STORED_MAX];
    char* d[RECIP_STORED_MAX];
    char names[] = "bob,carol,dave";
    // The input lists come as hosts, users, groups, while the output arrays start with the group.
    // The shortest list sets the count: two user ids against three hosts and names give two
    // entries, and "dave" is left out.
    ASSERT_EQ(cmd_parse_msg_recipients("1,1,2", "2,3", "0,2,0", names, g, h, u, d, RECIP_STORED_MAX), 2);
    EXPECT_EQ(h[1], 1);
    EXPECT_EQ(u[1], 3);
    EXPECT_EQ(g[1], 2);
    EXPECT_STREQ(d[0], "bob");
    EXPECT_STREQ(d[1], "carol");
    umsg m{};
    char mh[] = "1,2", mu[] = "2,7", mg[] = "0,1", md[] = "bob,<team>";
    m.real_to_hid = mh;
    m.real_to_uid = mu;
    m.real_to_group = mg;
    m.to_display = md;
    int n = cmd_msg_get_recipients(&m, g, h, u, d, RECIP_STORED_MAX);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(md, "bob,<team>"); // the message keeps its lists
    EXPECT_STREQ(d[1], "<team>");
    // Names obtained from a message are released by this call, unlike those split directly from a
    // caller's buffer above.
    cmd_free_msg_recipients(d, n);
    cmd_msg_set_special_values(&m);
    EXPECT_STREQ(tpl_get("special_user_values"),
                 "<input type=hidden name=\"special_user_0\" value=\"0_1_2_bob\">\r\n"
                 "<input type=hidden name=\"special_user_1\" value=\"1_2_7_&lt;team&gt;\">\r\n");
    char one[] = "a,b,c";
    // The last argument caps the entries, so three complete ones give 1.
    EXPECT_EQ(cmd_parse_msg_recipients("1,1,1", "2,3,4", "0,0,0", one, g, h, u, d, 1), 1);
}

TEST_F(RecipTest, FullUserNamesAndGroupRights) {
    char bf[5000];
    // An id with no user falls back to the number itself in front of the domain, as 99 shows.
    EXPECT_STREQ(cmd_full_username(bf, 1, 2), "bob-example.org");
    EXPECT_STREQ(cmd_full_username(bf, 1, 99), "99-example.org");

    int g[3] = {0, 1, 1}, h[3] = {1, 2, 1}, u[3] = {2, 7, 8};
    char n0[] = "bob", n1[] = "far team", n2[] = "our team";
    char* d[3] = {n0, n1, n2};
    char err[5000] = "";
    // The first two entries pass: a plain user, and a group on host 2, which is not refused here.
    // Adding the third, a group on the local host, fails the check and names that group in the
    // error text.
    EXPECT_EQ(ugroup_send_check(2, g, h, u, d, err), 1);
    EXPECT_EQ(ugroup_send_check(3, g, h, u, d, err), 0);
    EXPECT_STREQ(err, "You aren't allowed to send to the user group our team");
}

} // namespace
