// The command chains: the four match rules, first-row-wins order inside a
// chain, rows that decline, the place of the administrator chain inside the
// local-user chain, and which chains the request driver offers a word to.
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "ini.h"
#include "left_behind.h"
#include "lib.h"
#include "safe.h"

#include <gtest/gtest.h>

#include "testsupport.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> calls;

int took(const char* name, int num) {
    calls.push_back(std::string(name) + ":" + std::to_string(num));
    return 1;
}
int row_a(chan*, int n) { return took("a", n); }
int row_b(chan*, int n) { return took("b", n); }
int row_c(chan*, int n) { return took("c", n); }
int declines(chan*, int n) {
    calls.push_back("declined:" + std::to_string(n));
    return 0;
}

constexpr chain_row end_row = {chain_rule::end, nullptr, nullptr};

class Chain : public testing::Test {
protected:
    ktest::TempDir dir; // the shipped pages, for the result pages of built rows
    void SetUp() override {
        calls.clear();
        ini_set_by_name("path", dir.path().c_str());
        ktest::copy_templates(dir.path());
    }
    void TearDown() override {
        ini_reset_defaults();
        for (int t = 0; t < chain_count; t++) cmd_chain_set_rows(static_cast<chain_table>(t), nullptr);
        cmd_chain_plain_walks(0);
        form_and_query_clear();
    }
    // Request values as a query string; cmd is the command word.
    static void request(const char* q) {
        form_decode("", "", 0);
        query_decode(q);
    }
};

TEST_F(Chain, MatchRules) {
    const chain_row rows[] = {
        {chain_rule::either, "w_either", row_a},
        {chain_rule::exact, "w_exact", row_a},
        {chain_rule::prefix, "atest", row_a},
        {chain_rule::button, "w_button", row_a},
        end_row,
    };
    cmd_chain_set_rows(chain_no_user, rows);
    struct {
        const char* query;
        bool taken;
        int num;
    } cases[] = {
        {"cmd=w_either", true, 0},
        {"w_either=Go", true, 0},
        {"w_either.x=12&w_either.y=3", true, 0},
        {"w_either=", false, 0},
        {"cmd=w_either2", false, 0},
        {"cmd=w_exact", true, 0},
        {"w_exact=Go", false, 0},
        {"cmd=atest17", true, 17},
        {"cmd=atest", true, 0},
        {"cmd=xatest1", false, 0},
        {"w_button=Go", true, 0},
        {"w_button.x=1", true, 0},
        {"cmd=w_button", false, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.query);
        calls.clear();
        request(k.query);
        char word[5000];
        ncpy(word, form_find("cmd"), 4999);
        EXPECT_EQ(process_no_user_commands(nullptr, word), k.taken ? 1 : 0);
        if (k.taken) {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], "a:" + std::to_string(k.num));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST_F(Chain, FirstRowInOrderWins) {
    const chain_row rows[] = {
        {chain_rule::either, "cmd_post", row_a},
        {chain_rule::either, "cmd_set_watch", row_b},
        {chain_rule::either, "cmd_set_watch", row_c}, // never reached
        end_row,
    };
    cmd_chain_set_rows(chain_any_user, rows);
    // The earlier row's button beats the later row's word.
    request("cmd=cmd_set_watch&cmd_post=Post");
    EXPECT_EQ(process_any_user_commands(nullptr, "cmd_set_watch"), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});
    calls.clear();
    request("cmd=cmd_set_watch");
    EXPECT_EQ(process_any_user_commands(nullptr, "cmd_set_watch"), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"b:0"});
}

TEST_F(Chain, DecliningRowLetsTheWalkGoOn) {
    const chain_row rows[] = {
        {chain_rule::either, "set_rating", declines},
        {chain_rule::either, "set_rating", row_b},
        end_row,
    };
    cmd_chain_set_rows(chain_any_user, rows);
    request("cmd=set_rating");
    EXPECT_EQ(process_any_user_commands(nullptr, "set_rating"), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"declined:0", "b:0"}));

    const chain_row only[] = {{chain_rule::either, "set_rating", declines}, end_row};
    cmd_chain_set_rows(chain_any_user, only);
    calls.clear();
    EXPECT_EQ(process_any_user_commands(nullptr, "set_rating"), 0);
}

TEST_F(Chain, AdministratorChainSitsInsideTheLocalChain) {
    const chain_row head[] = {{chain_rule::either, "w1", row_a}, end_row};
    const chain_row admin[] = {{chain_rule::either, "w1", row_b}, {chain_rule::either, "w2", row_b}, end_row};
    const chain_row tail[] = {{chain_rule::either, "w2", row_c}, {chain_rule::either, "w3", row_c}, end_row};
    cmd_chain_set_rows(chain_local_head, head);
    cmd_chain_set_rows(chain_admin, admin);
    cmd_chain_set_rows(chain_local_tail, tail);
    request("");
    struct {
        const char* word;
        const char* ran;
    } cases[] = {{"w1", "a:0"}, {"w2", "b:0"}, {"w3", "c:0"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.word);
        calls.clear();
        EXPECT_EQ(process_local_user_commands(nullptr, k.word), 1);
        EXPECT_EQ(calls, std::vector<std::string>{k.ran});
    }
    EXPECT_EQ(process_local_user_commands(nullptr, "w4"), 0);
    EXPECT_EQ(process_admin_user_commands(nullptr, "w3"), 0);
}

// A row that declines after adding a button to the form: the rows after it
// see the new button, as a walk asking each row in turn does.
int adds_button(chan*, int n) {
    calls.push_back("added:" + std::to_string(n));
    form_add("w_late", "Go");
    return 0;
}

// The rows are looked up by the request's word and names; asking every row
// in turn must pick the same one.
TEST_F(Chain, LookedUpRowsAreTheRowsAWalkInTurnTakes) {
    const chain_row rows[] = {
        {chain_rule::either, "w_one", row_a},
        {chain_rule::button, "w_two", row_b},
        {chain_rule::exact, "w_three", row_c},
        {chain_rule::either, "w_adds", adds_button},
        {chain_rule::prefix, "atest", row_a},
        {chain_rule::either, "w_declines", declines},
        {chain_rule::either, "w_two", row_c},
        {chain_rule::either, "w_late", row_b},
        {chain_rule::either, "w_one", row_c}, // never reached
        end_row,
    };
    cmd_chain_set_rows(chain_any_user, rows);
    struct {
        const char* query;
        int taken;
        std::vector<std::string> ran;
    } cases[] = {
        {"cmd=w_one", 1, {"a:0"}},
        {"cmd=w_two", 1, {"c:0"}},             // the button row does not take the word
        {"w_two=Go", 1, {"b:0"}},
        {"w_two.x=4", 1, {"b:0"}},
        {"cmd=w_three&w_one=Go", 1, {"a:0"}},  // the earlier row's button
        {"w_three=Go", 0, {}},                 // exact: the word only
        {"cmd=w_three", 1, {"c:0"}},
        {"cmd=atest3&w_late=Go", 1, {"a:3"}},
        {"cmd=w_declines", 0, {"declined:0"}},
        {"cmd=w_declines&w_late.x=1", 1, {"declined:0", "b:0"}},
        {"cmd=w_adds", 1, {"added:0", "b:0"}}, // the name it added is seen
        {"w_adds=Go&w_one=", 1, {"added:0", "b:0"}},
        {"cmd=nothing&w_one.y=2", 0, {}},
        {"cmd=&w_late=Go", 1, {"b:0"}},
        {"w_one.x=", 0, {}},
        {"", 0, {}},
    };
    for (int plain : {1, 0}) {
        cmd_chain_plain_walks(plain);
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.query) + (plain ? " in turn" : " looked up"));
            calls.clear();
            request(k.query);
            char word[5000];
            ncpy(word, form_find("cmd"), 4999);
            EXPECT_EQ(process_any_user_commands(nullptr, word), k.taken);
            EXPECT_EQ(calls, k.ran);
        }
    }
    cmd_chain_plain_walks(0);
}

// A value emptied or filled in place leaves the form's names as they were:
// whether a button is pressed is still asked of its value.
TEST_F(Chain, AButtonsValueChangedInPlaceIsSeen) {
    const chain_row rows[] = {{chain_rule::button, "w_button", row_a}, end_row};
    cmd_chain_set_rows(chain_no_user, rows);
    request("w_button=Go");
    EXPECT_EQ(process_no_user_commands(nullptr, ""), 1);
    form_add("w_button", "");
    EXPECT_EQ(process_no_user_commands(nullptr, ""), 0);
    form_add("w_button", "Go");
    EXPECT_EQ(process_no_user_commands(nullptr, ""), 1);
    request("w_other=1");
    EXPECT_EQ(process_no_user_commands(nullptr, ""), 0);
    query_set("w_button.x", "3");
    EXPECT_EQ(process_no_user_commands(nullptr, ""), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a:0", "a:0", "a:0"}));
}

// The row of the built chains that would take a request, for a user of this
// server and of another: the same whether the rows are looked up or asked
// in turn.
TEST_F(Chain, BuiltChainsTakersLookedUpAndInTurn) {
    const struct {
        const char* query;
        const char* local;
        const char* remote;
    } cases[] = {
        {"cmd=ft_search&search_string=x", "ft_search", "ft_search"},
        {"cmd=group_items&gid=1", "group_items", "group_items"},
        {"cmd=cmd_prefs", "cmd_prefs", nullptr},
        {"cmd=cmd_set_watch&cmd_post=Post", "cmd_post", "cmd_post"},
        {"cmd=cmd_prefs&cmd_show.x=1", "cmd_show", "cmd_show"},
        {"cmd_logout=Logout", "cmd_logout", nullptr},
        {"cmd=cmd_status", "cmd_status", nullptr},
        {"cmd=cmd_user_status", "cmd_user_status", nullptr},     // the manager table
        {"cmd_restart.x=2&cmd=cmd_friends", "cmd_restart", nullptr}, // its button, before the tail
        {"cmd=cmd_friends", "cmd_friends", nullptr},
        {"cmd=atest4", nullptr, nullptr},                         // the no-login chain's
        {"cmd=btest12", "btest", nullptr},
        {"cmd=s_info", "s_info", nullptr},
        {"cmd=x&cmd_sub_data.x=1", "cmd_sub_data", nullptr},
        {"cmd=no_such_word&ft_search=", nullptr, nullptr},
        {"cmd=r_post&group_item.x=1&exit=", "group_item", "group_item"},
        {"", nullptr, nullptr},
    };
    for (int plain : {1, 0}) {
        cmd_chain_plain_walks(plain);
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.query) + (plain ? " in turn" : " looked up"));
            request(k.query);
            const char* word = form_find("cmd");
            const char* local = cmd_chain_taker(word, 0);
            const char* remote = cmd_chain_taker(word, 1);
            EXPECT_STREQ(local ? local : "(none)", k.local ? k.local : "(none)");
            EXPECT_STREQ(remote ? remote : "(none)", k.remote ? k.remote : "(none)");
            EXPECT_EQ(cmd_word_known(word), word[0] && strcmp(word, "no_such_word") && strcmp(word, "x") ? 1 : 0);
        }
    }
    cmd_chain_plain_walks(0);
}

TEST_F(Chain, BuiltRowsAnswerLoginCheck) {
    // The local-user chain's own row for login_check answers a success result.
    request("cmd=login_check");
    hclear();
    EXPECT_EQ(process_local_user_commands(nullptr, "login_check"), 1);
    EXPECT_NE(std::string(cmd_get_hbuf()).find("YES"), std::string::npos);
    EXPECT_EQ(process_no_user_commands(nullptr, "login_check"), 0);
    hclear();
}

// Through the request driver: which chains a caller who is not logged in reaches.
class Driver : public Chain {
protected:
    chan* c = nullptr;
    void SetUp() override {
        Chain::SetUp();
        c = chan_new(2);
        ASSERT_NE(c, nullptr);
        c->head = chan_head_space(c);
    }
    void TearDown() override {
        Chain::TearDown();
        hclear();
        chan_free(c);
        guard::reset_request();
        ini_reset_defaults();
    }
    std::string get(const char* path, const char* query) {
        ncpy(c->head->path, path, 199);
        ncpy(c->head->query_small, query, 199);
        c->head->query = c->head->query_small;
        cmd_web(c);
        return c->out ? std::string(c->out + c->outat, c->outlen - c->outat) : "";
    }
};

TEST_F(Driver, NoLoginChainFirstPollingWordsNever) {
    const chain_row none[] = {{chain_rule::either, "w_free", row_a}, {chain_rule::either, "s_info", row_a}, end_row};
    const chain_row any[] = {{chain_rule::either, "w_free", row_b}, end_row};
    cmd_chain_set_rows(chain_no_user, none);
    cmd_chain_set_rows(chain_any_user, any);
    get("", "cmd=w_free");
    EXPECT_EQ(calls, std::vector<std::string>{"a:0"});

    calls.clear();
    std::string r = get("", "cmd=s_info");
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(r.find("HTTP/1.1 200 OK"), std::string::npos); // answered by the not-logged-in fallback
}

TEST_F(Driver, ForumPathTakesEveryCallerNotTakenEarlier) {
    struct {
        const char* path;
        bool forum;
    } cases[] = {{"forums/", true}, {"forums", true}, {"forums/a/b", true}, {"forumsx", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        TearDown();
        SetUp();
        set_host_id(1); // the token's own host: a stale local session, not another server's user
        std::string r = get(k.path, "tok=1_2_3");
        // The forum path answers a visitor itself (no direct access here); a stale token elsewhere gets the relogin page.
        EXPECT_EQ(r.find("Direct discussion group access is not available") != std::string::npos, k.forum) << r;
    }
}

} // namespace
