// User search over the user tables: scores, ids as words, the cap, filters,
// paging, sort orders, the text form between servers and what the results
// show of each user to whom.
#include "dmalloc.h"
#include "ini.h"
#include "lib.h"
#include "uinfo.h"
#include "user.h"
#include "user_search.h"
#include "timer.h"
#include "vars.h"

#include <functional>
#include <initializer_list>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "user_fixture.h"

namespace {

struct person {
    int uid;
    const char* user;
    const char* display;
    const char* name;
};

class UserSearchTest : public UserDataTest {
protected:
    // Saves user uid of host 1; more sets further fields before the save.
    void add(int uid, const char* user, const char* display, const char* name = "",
             const std::function<void(uinfo*)>& more = {}) {
        uinfo* u = uinfo_new();
        u->hid = 1;
        u->uid = uid;
        uinfo_sets(u, field_user, user);
        uinfo_sets(u, field_display, display);
        if (*name) uinfo_sets(u, field_name, name);
        // Runs before the save, so that the fields it sets are stored and are still there after
        // load().
        if (more) more(u);
        ASSERT_EQ(uinfo_save(u, 1), 1);
        uinfo_free(u);
    }
    void add_all(const std::vector<person>& people) {
        for (const person& p : people) add(p.uid, p.user, p.display, p.name);
    }
    // Saving makes each user an administrator while no other user is held; only these stay one.
    void load(std::initializer_list<int> admins = {}) {
        // Reads the table from the file again, then corrects the administrator flag in the held
        // records; that change is not saved. Ids without a user are skipped. Call it after the
        // last add and before setting anything on a held record, as the tests do with state.
        ASSERT_EQ(uinfo_hash_load(), 1);
        for (int uid = 1; uid <= vars[VAR_LAST_UID]; uid++) {
            int keep = 0;
            for (int a : admins) keep |= a == uid;
            if (uinfo* u = uinfo_find(1, uid, 1)) uinfo_setf(u, f_root, keep);
        }
        vars[VAR_FIRST_ADMIN_UID] = 0;
    }
    // A search for words with the defaults and these settings of the record.
    user_search* run(const char* words, const std::function<void(user_search*)>& set = {}) {
        // set runs after the words are in place and may replace them. The search fills the record
        // it is given, and the caller frees that with user_search_free.
        user_search* s = user_search_new();
        ncpy(s->search_for, words, USER_SEARCH_TEXT - 1);
        if (set) set(s);
        EXPECT_EQ(user_search_local(s), 1);
        return s;
    }
    // "user:score" of each result, in page order.
    static std::string found(const user_search* s) {
        std::string out;
        int i = 0;
        // scores runs beside the linked list: entry i belongs to result i. Each item ends in a
        // blank, the last one too.
        for (const uinfo* u = s->results; u; u = u->next, i++)
            out += std::string(uinfo_gets(u, field_user)) + ":" + std::to_string(s->scores[i]) + " ";
        return out;
    }
    void TearDown() override {
        // A sort order is also kept outside the search record, so without this the next test could
        // start with the one chosen here.
        user_search_set_sort_by(0);
        UserDataTest::TearDown();
    }
};

// Candidates come from the name buckets, the local ids or the whole table;
// each way must give the same scores.
TEST_F(UserSearchTest, WordsAndIdsScoreTheSameEveryWay) {
    add_all({{2, "alice", "Alice Smith", "Alice Smith"},
             {3, "bob", "Bob Smith", ""},
             {4, "carol", "Carol Jones", "Carol Jones"},
             {27, "dora", "Dora", ""}});
    load();
    // A score is the share of words found, cut to a whole number: of jones, carol and smith, Carol
    // Jones holds two, 200 / 3 = 66, and Alice Smith one, 33. A word in both display name and name
    // counts once. Blank, comma, semicolon and tab all separate words.
    struct {
        const char* words;
        int matchall;
        const char* expect;
    } cases[] = {
        {"smith alice", 0, "alice:100 bob:50 "}, // sorted by display name, scores by share of words
        {"smith,alice", 1, "alice:100 "},
        {"jones;carol\tsmith", 0, "alice:33 bob:33 carol:66 "},
        {"1:3", 0, "bob:100 "},   // host:user id
        {"27", 0, "dora:100 "},   // a user id of this host
        {"0:27", 0, ""},          // no host 0: taken as text, which no name holds
        {"1:99", 0, ""},
        {"nobody", 0, ""},
    };
    struct {
        const char* partial;
        int islocal;
    } ways[] = {{"false", 1}, {"true", 1}, {"true", 0}};
    for (const auto& w : ways) {
        ini_set_by_name("user_partial_search", w.partial);
        ini_apply();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.words) + " partial " + w.partial + " local " + std::to_string(w.islocal));
            user_search* s = run(c.words, [&](user_search* r) {
                r->ismatchall = c.matchall;
                r->islocal = w.islocal;
            });
            EXPECT_EQ(found(s), c.expect);
            EXPECT_EQ(s->tomany, 0);
            user_search_free(s);
        }
    }
    // Only whole words are in the name buckets; every user is looked at otherwise.
    user_search* s = run("smi");
    EXPECT_EQ(found(s), "alice:100 bob:100 ");
    user_search_free(s);
    ini_set_by_name("user_partial_search", "false");
    ini_apply();
    s = run("smi");
    EXPECT_EQ(found(s), "");
    user_search_free(s);
}

TEST_F(UserSearchTest, CapRaisesTheWordsAMatchNeeds) {
    add_all({{2, "ann", "Red", ""},
             {3, "ben", "Red Blue", ""},
             {4, "cid", "Blue", ""},
             {5, "dan", "Blue Red", ""},
             {6, "eve", "Red", ""}});
    load();
    ini_set_by_name("max_search_size", "3");
    ini_apply();
    user_search* s = run("red blue");
    // Five users hold at least one of the words, more than the cap of 3. The search then asks for
    // both words and drops those who would score 50. dan stands first because Blue Red sorts
    // before Red Blue.
    EXPECT_EQ(found(s), "dan:100 ben:100 ") << "only the two who hold both words are kept";
    EXPECT_EQ(s->tot_results, 2);
    EXPECT_EQ(s->tomany, 0);
    user_search_free(s);
    // Already asking every word: the search stops with what it has.
    s = run("red", [](user_search* r) { r->ismatchall = 1; });
    EXPECT_EQ(s->tomany, 1);
    // Four users hold red; the results stop at the cap of 3 and tomany says that there were more.
    EXPECT_EQ(s->num_results, 3);
    user_search_free(s);
}

TEST_F(UserSearchTest, EmptySearchListsAllUpToTheCap) {
    add_all({{2, "ann", "Ann", ""}, {3, "ben", "Ben", ""}, {4, "cid", "Cid", ""}});
    load();
    for (int cap : {3, 2}) {
        SCOPED_TRACE(cap);
        ini_set_by_name("max_search_size", std::to_string(cap).c_str());
        ini_apply();
        // Separators alone leave no word, which lists everyone with score 100. Three users fill a
        // cap of 3 without passing it; with a cap of 2 the third sets tomany.
        user_search* s = run(" ,; ");
        EXPECT_EQ(s->tot_results, cap);
        EXPECT_EQ(s->num_results, cap);
        EXPECT_EQ(s->tomany, cap == 2 ? 1 : 0) << "one more passing user than the cap";
        EXPECT_EQ(s->scores[0], 100);
        user_search_free(s);
    }
}

TEST_F(UserSearchTest, FiltersAgeGenderAdminOnlineAndDeleted) {
    add(2, "adult", "Kim", "", [](uinfo* u) {
        // The birthday is one number, 1980 * 1000 + 150 + 4 = 1980154. User 3 has none, which
        // decides the age rows below.
        uinfo_seti(u, field_birthday, 1980 * 1000 + 3 * 50 + 4);
        uinfo_seti(u, field_gender, 2);
    });
    add(3, "nobirth", "Kim");
    add(4, "gone", "Kim", "", [](uinfo* u) { uinfo_setf(u, f_deleted, 1); });
    load({3});
    ASSERT_EQ(user_isroot(1, 3), 1);
    ASSERT_EQ(user_isroot(1, 2), 0);
    uinfo_find(1, 2, 0)->state = 3;
    struct {
        std::function<void(user_search*)> set;
        const char* expect;
    } cases[] = {
        {[](user_search*) {}, "adult:100 nobirth:100 "},
        {[](user_search* s) { s->age_from = 18; }, "adult:100 "},
        {[](user_search* s) { s->age_to = 60; }, "adult:100 "}, // without a birthday only the full range passes
        {[](user_search* s) { s->gender = 2; }, "adult:100 "},
        {[](user_search* s) { s->is_admin_only = 1; }, "nobirth:100 "},
        {[](user_search* s) { s->is_online_only = 1; }, "adult:100 "}, // idle counts as online
        {[](user_search* s) { ncpy(s->search_for, "4", 10); }, ""},     // deleted, also by id
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        SCOPED_TRACE(i);
        // Each set works on top of the word kim. The last one replaces it by the id 4, so that the
        // deleted user is asked for directly.
        user_search* s = run("kim", cases[i].set);
        EXPECT_EQ(found(s), cases[i].expect);
        user_search_free(s);
    }
}

TEST_F(UserSearchTest, PagingSkipsFromAndMarksBothSides) {
    for (int uid = 2; uid <= 121; uid++) {
        char name[20];
        // Three digits make text order equal number order, and uid - 1 starts the names at u001
        // for user 2. All share one display name, so the order has to come from the user names,
        // which sort_by 2 asks for.
        nsprintf(name, sizeof name - 1, "u%03d", uid - 1);
        add(uid, name, "Same");
    }
    load();
    user_search* s = run("same", [](user_search* r) {
        r->from = 50;
        r->sort_by = 2;
    });
    ASSERT_EQ(s->num_results, 50);
    EXPECT_EQ(s->tot_results, 120);
    EXPECT_STREQ(uinfo_gets(s->results, field_user), "u051");
    const uinfo* last = s->results;
    while (last->next) last = last->next;
    EXPECT_STREQ(uinfo_gets(last, field_user), "u100");
    EXPECT_EQ(s->isless, 1);
    EXPECT_EQ(s->ismore, 1);
    user_search_free(s);
    struct {
        // 50 skipped and 70 shown end exactly at the last of 120 users, so ismore is 0; a page of
        // 119 leaves one and sets it. A page of 0 still gives one result. 70 and 119 also exceed
        // the default page of 50.
        int from, page, results, ismore;
    } cases[] = {{100, 50, 20, 0}, {50, 70, 70, 0}, {0, 119, 119, 1}, {0, 0, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " page " + std::to_string(c.page));
        s = run("same", [&](user_search* r) {
            r->from = c.from;
            r->page_size = c.page; // after the record was made
        });
        EXPECT_EQ(s->num_results, c.results);
        EXPECT_EQ(s->ismore, c.ismore);
        EXPECT_EQ(s->isless, c.from > 0);
        user_search_free(s);
    }
}

TEST_F(UserSearchTest, SortOrders) {
    add(2, "ua", "Zed", "beta", [](uinfo* u) { uinfo_seti(u, field_last_online, 50); });
    add(3, "ub", "amy", "Alpha", [](uinfo* u) { uinfo_seti(u, field_last_online, 60); });
    add(4, "uc", "Cy", "gamma", [](uinfo* u) { uinfo_seti(u, field_last_online, 100); });
    add(5, "ud", "Dee", "delta", [](uinfo* u) { uinfo_seti(u, field_last_online, 200); });
    load();
    uinfo_find(1, 2, 0)->state = 2;
    uinfo_find(1, 3, 0)->state = 2;
    uinfo_find(1, 4, 0)->state = 3;
    struct {
        int sort_by;
        const char* expect;
    } cases[] = {
        {0, "ub:100 uc:100 ud:100 ua:100 "}, {1, "ua:100 ud:100 uc:100 ub:100 "},
        {2, "ua:100 ub:100 uc:100 ud:100 "}, {5, "uc:100 ud:100 ua:100 ub:100 "},
        {6, "ub:100 ua:100 ud:100 uc:100 "}, // online by display, then idle and offline latest first
        {7, "uc:100 ud:100 ua:100 ub:100 "}, {9, "ud:100 uc:100 ub:100 ua:100 "},
        {42, "ub:100 uc:100 ud:100 ua:100 "},
    };
    // Order 0 goes by display name without regard to case, or amy would come after Zed. Order 1 is
    // its reverse, 2 goes by user name, 5 by name backwards, 7 is 6 reversed and 9 has the latest
    // last_online first. The unknown order 42 gives the same as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sort_by);
        user_search* s = run("u", [&](user_search* r) { r->sort_by = c.sort_by; });
        EXPECT_EQ(found(s), c.expect);
        user_search_free(s);
    }
}

TEST_F(UserSearchTest, ResultListKeepsScoreOrderAndOneEntryPerUser) {
    search_result* list = nullptr;
    EXPECT_EQ(search_result_add(&list, 1, 2, 1), 1);
    EXPECT_EQ(search_result_add(&list, 1, 3, 2), 1);
    EXPECT_EQ(search_result_add(&list, 1, 4, 1), 1);
    EXPECT_EQ(search_result_add(&list, 1, 2, 1), 0);
    std::string order;
    for (const search_result* e = list; e; e = e->next) order += std::to_string(e->uid) + " ";
    EXPECT_EQ(order, "3 2 4 ") << "the earlier comer first among equal scores";
    EXPECT_EQ(search_results_cutoff(&list, 2), 1);
    EXPECT_EQ(list->next, nullptr);
    search_results_free(list);
}

TEST_F(UserSearchTest, TextFormRoundTripAndRejections) {
    add(2, "alice", "Alice Smith", "", [](uinfo* u) {
        uinfo_sets(u, field_email, "a@x");
        uinfo_seti(u, field_last_online, static_cast<int>(time_now()) - 300);
    });
    add(3, "bob", "Bob Smith");
    load();
    user_search* s = run("smith\nalice", [](user_search* r) {
        r->from = 0;
        r->gid = 9;
        r->requester_chan = 7;
        r->sort_by = 3;
    });
    ncpy(s->message, "line one\r\nline two", USER_SEARCH_TEXT - 1);
    // With ago 1 last_online travels as seconds ago, which does not depend on two clocks agreeing;
    // with 0 the time itself is written. Writer and reader must use the same value.
    for (int ago : {0, 1}) {
        SCOPED_TRACE(ago);
        char* text = user_search_tobf(s, ago);
        user_search* r = user_search_parse(text, ago);
        ASSERT_NE(r, nullptr) << text;
        // The text form is made of lines, so a break inside the words or the message would shift
        // what follows. Each break character becomes one blank, hence two in the message.
        EXPECT_STREQ(r->search_for, "smith alice") << "a line break becomes a blank";
        EXPECT_STREQ(r->message, "line one  line two");
        EXPECT_EQ(r->requester_chan, 7);
        EXPECT_EQ(r->gid, 9);
        EXPECT_EQ(r->sort_by, 3);
        EXPECT_EQ(r->age_to, 999);
        EXPECT_EQ(r->page_size, s->page_size);
        EXPECT_EQ(found(r), found(s));
        // Order 3 puts bob before alice, so alice is the second result.
        EXPECT_STREQ(uinfo_gets(r->results->next, field_email), "a@x");
        const int lo = uinfo_geti(r->results->next, field_last_online), want = static_cast<int>(time_now()) - 300;
        EXPECT_LE(std::abs(lo - want), 2) << "last_online comes back as a time";
        char* again = user_search_tobf(r, 0);
        // again is written with ago 0, so it can be held against the first text only when that was
        // written so too.
        if (!ago) {
            EXPECT_STREQ(again, text);
        }
        d_free(again);
        d_free(text);
        user_search_free(r);
    }
    user_search_free(s);
    EXPECT_EQ(user_search_tobf(nullptr, 0), nullptr);

    // The words, three lines of numbers and the message; the fourth line announces two results.
    // Each result is a score, a blank and the user's record.
    const std::string head = "w\n0 1 0 50 0\n0 999 0 0 0\n0 2 2 0 0\nmsg\n";
    const std::string r1 = "100 v:4|h:1|u:2|0:a|\n", r2 = "50 v:4|h:1|u:3|0:b|\n";
    // The last five rows announce no results, so it is the number lines that get them refused:
    // first each of the three in turn with three numbers, then the page sizes 0 and 2000000000.
    struct {
        std::string text;
        bool ok;
    } cases[] = {
        {head + r1 + "\n" + r2, true}, // five integers on line 2, an empty line skipped
        {head + r1 + r2 + r2, false},  // more results than announced
        {head + r1, false},            // fewer
        {head + "100\n" + r2, false},  // no blank
        {head + "100 x\n" + r2, false}, // the record reader refuses it
        {"w\n0 1 0\n0 999 0 0 0\n0 0 0 0 0\n\n", false},
        {"w\n0 1 0 50 0 0\n0 999 0\n0 0 0 0 0\n\n", false},
        {"w\n0 1 0 50 0 0\n0 999 0 0 0 0\n0 0 0\n\n", false},
        {"w\n0 1 0 0 0 0\n0 999 0 0 0 0\n0 0 0 0 0\n\n", false},          // no page
        {"w\n0 1 0 2000000000 0 0\n0 999 0 0 0 0\n0 0 0 0 0\n\n", false}, // a page too large to hold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        user_search* r = user_search_parse(c.text.c_str(), 0);
        EXPECT_EQ(r != nullptr, c.ok);
        if (r) {
            EXPECT_EQ(r->scores[0], 100);
            EXPECT_EQ(r->scores[1], 50);
            EXPECT_EQ(r->num_results, 2);
        }
        // r is null for a refused text, so user_search_free has to accept that.
        user_search_free(r);
    }
}

// What a result shows of a user follows that user's choice of who may see
// his details, for the one who searches.
TEST_F(UserSearchTest, ResultDetailsFollowTheSearchersRight) {
    auto with = [](int visible) {
        // visible is captured by value because add() runs the inner function after with() has
        // returned.
        return [visible](uinfo* u) {
            uinfo_seti(u, field_details_visible, visible);
            uinfo_sets(u, field_email, "x@y");
        };
    };
    add(1, "admin", "Boss", "Staff");
    add(2, "alice", "Alice", "Staff", with(0));
    add(3, "bob", "Bob", "Staff", with(3));
    add(4, "carol", "Carol", "Staff", with(4));
    load({1});
    ASSERT_EQ(user_isroot(1, 1), 1);
    struct {
        int hid, uid;
        // Alice's 0 opens her details to every viewer here, bob's 3 to users of this host, and
        // carol's 4 to herself and the administrator.
        const char* shown; // per alice, bob, carol: 1 the whole record
    } viewers[] = {
        {1, 1, "111"}, // an administrator of this host
        {1, 2, "110"}, // a user of this host
        {1, 4, "111"}, // carol herself
        {2, 5, "100"}, // a user of another host
        {0, 0, "100"}, // nobody in particular
    };
    for (const auto& v : viewers) {
        SCOPED_TRACE(std::to_string(v.hid) + ":" + std::to_string(v.uid));
        // Listing everyone, matching a word and, further down, looking up an id must hide the same
        // details.
        for (const char* words : {"", "staff"}) {
            user_search* s = run(words, [&](user_search* r) {
                r->searcher_hid = v.hid;
                r->searcher_uid = v.uid;
                // shown is built in result order, so this order has to give alice, bob, carol.
                r->sort_by = 8;
            });
            std::string shown;
            // A filled email stands for the whole record. User 1 has no digit in the expected text
            // and is passed over.
            for (const uinfo* u = s->results; u; u = u->next)
                if (u->uid >= 2) shown += *uinfo_gets(u, field_email) ? "1" : "0";
            EXPECT_EQ(shown, v.shown) << "words [" << words << "]";
            user_search_free(s);
        }
        user_search* s = run("3", [&](user_search* r) {
            r->searcher_hid = v.hid;
            r->searcher_uid = v.uid;
        });
        ASSERT_EQ(s->num_results, 1);
        // Index 1 is bob, the user with id 3. His display name must come through even when his
        // details do not.
        EXPECT_EQ(*uinfo_gets(s->results, field_email) != 0, v.shown[1] == '1') << "a user found by id";
        EXPECT_STREQ(uinfo_gets(s->results, field_display), "Bob");
        user_search_free(s);
    }
}

} // namespace
