#include "chan.h"
#include "expand.h"
#include "recip_fixture.h"
#include "recipients.h"
#include "umsg.h"
#include "user_list.h"

#include <string>
#include <vector>

namespace {

int list_len(const user_list* l) {
    int n = 0;
    for (; l; l = l->next) n++;
    return n;
}

TEST(Expand, SingleAddRecipient) {
    struct Case {
        const char* name;
        int hid, uid, kind, count, limit, budget;
        int added, dropped, budget_after;
    } cases[] = {
        {"new user", 1, 9, 0, 2, 1000, 100, 1, 0, 98},
        {"same user is a duplicate", 1, 2, 0, 2, 1000, 100, 0, 0, 99},
        {"kind is not compared", 1, 2, 1, 2, 1000, 100, 0, 0, 99},
        {"addresses are never duplicates", 1, -3, 0, 2, 1000, 100, 1, 0, 100},
        {"limit reached drops", 1, 9, 0, 2, 2, 100, 0, 1, 100},
        {"budget used up drops", 1, 9, 0, 2, 1000, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        user_list* l = user_list_create_entry(1, 2, "bob");
        l->next = user_list_create_entry(1, -3, "a@x.org");
        int count = c.count, budget = c.budget, dropped = 0;
        l = single_add_recipient(l, c.hid, c.uid, "x", c.kind, &count, c.limit, &budget, &dropped);
        EXPECT_EQ(list_len(l), 2 + c.added) << c.name;
        EXPECT_EQ(count, c.count + c.added) << c.name;
        EXPECT_EQ(dropped, c.dropped) << c.name;
        EXPECT_EQ(budget, c.budget_after) << c.name;
        user_friends_free(l);
    }
}

TEST(Expand, TablesBecomeListWithKinds) {
    set_host_id(1);
    int g[4] = {0, 1, 0, 1}, h[4] = {1, 2, 1, 1}, u[4] = {2, 7, 2, 9};
    const char* d[4] = {"bob", "far team", "bob again", "our team"};
    int dropped = 0;
    user_list* l = cmd_create_message_recipients(g, h, u, d, 4, -1, -1, &dropped);
    // Newest first: the remote group, then bob; the local group has no members yet.
    ASSERT_EQ(list_len(l), 2);
    EXPECT_EQ(l->id, 7);
    EXPECT_EQ(l->flags, EXPAND_KIND_REMOTE_UGROUP);
    EXPECT_EQ(l->next->id, 2);
    EXPECT_EQ(l->next->flags, EXPAND_KIND_USER);
    EXPECT_EQ(dropped, 0);
    user_friends_free(l);

    int count = 0, budget = 10;
    EXPECT_EQ(ugroup_add_recipients(9, nullptr, &count, 0, EXPAND_LIMIT, &budget, -1, -1, &dropped), nullptr);
}

TEST(Expand, OnlyTheLimitDropsRecipientsOfALargeMessage) {
    // Each user listed twice: the second is a duplicate. Duplicate tests
    // must not use up the budget before the limit of 1000 is reached.
    for (int n : {400, 1000, 1200}) {
        std::vector<int> g(2 * n, 0), h(2 * n, 2), u(2 * n);
        std::vector<const char*> d(2 * n, "x");
        for (int i = 0; i < 2 * n; i++) u[i] = i % n + 1;
        int dropped = 0;
        user_list* l =
            cmd_create_message_recipients(g.data(), h.data(), u.data(), d.data(), 2 * n, -1, -1, &dropped);
        EXPECT_EQ(list_len(l), std::min(n, EXPAND_LIMIT)) << n;
        EXPECT_EQ(dropped, n >= EXPAND_LIMIT ? 2 * n - EXPAND_LIMIT : 0) << n; // at the limit duplicates count too
        user_friends_free(l);
    }
}

TEST(Expand, RemoteAnswers) {
    struct Case {
        int ok;
        const char* answer;
        int code;
        const char* text;
    } cases[] = {
        {1, "3 Sent to offline user", 3, "Sent to offline user"},
        {1, "3", 0, "Unknown Reason"},
        {1, "3\n", 0, "Unknown Reason"},
        {1, "0 Refused here", 0, "Refused here"},
        {1, "1\tSent", 1, "Sent"},
        {0, "No answer from the server", 0, "No answer from the server"},
    };
    for (const Case& c : cases) {
        const char* text = nullptr;
        EXPECT_EQ(cmd_parse_remote_reponse(c.ok, c.answer, &text), c.code) << c.answer;
        EXPECT_STREQ(text, c.text) << c.answer;
    }
}

class DeliverTest : public RecipTest {
protected:
    chan* c = nullptr;
    umessage_parameters p{};
    void SetUp() override {
        RecipTest::SetUp();
        c = chan_new(0);
        p.fromhid = 1;
        p.fromuid = 1;
        p.message = "hello";
    }
    void TearDown() override {
        char bf[5000];
        if (c->msg_data) cmd_deliver_messages_reponse(c, bf);
        chan_free(c);
        RecipTest::TearDown();
    }
    std::string deliver(std::vector<std::pair<int, int>> to, int to_filter, int dropped, int* code) {
        int n = static_cast<int>(to.size());
        std::vector<int> g(n, 0), h, u;
        std::vector<const char*> d(n, "");
        for (auto [hh, uu] : to) {
            h.push_back(hh);
            u.push_back(uu);
        }
        user_list* l = cmd_create_message_recipients(g.data(), h.data(), u.data(), d.data(), n, -1, -1, nullptr);
        p.to_filter = to_filter;
        EXPECT_EQ(cmd_deliver_messages(c, nullptr, l, &p, dropped), 1);
        user_friends_free(l);
        char bf[5000];
        *code = cmd_deliver_messages_reponse(c, bf);
        EXPECT_EQ(c->msg_data, nullptr);
        return bf;
    }
};

TEST_F(DeliverTest, WholeAnswer) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> to;
        int to_filter, dropped, code;
        std::string text;
    } cases[] = {
        {"one recipient: its own status", {{1, 2}}, 0, 0, 3, "Sent to offline user"},
        {"an unknown other server is named", {{2, 5}}, 0, 0, 0, "No such host 2"},
        {"none in the state", {{1, 2}, {1, 3}}, 1, 0, 0, "No recipients are in that state (Online Recipients)"},
        {"a partial send names who was not reached", {{1, 2}, {2, 5}}, 0, 0, 2,
         "Message was only sent to 1 recipient(s). Message was not delivered to:\n"
         " (5-) (No such host 2)"},
        {"dropped recipients are named", {{1, 2}}, 1, 3, 0,
         "Failed to deliver to any recipients:\n3 more recipient(s) (Too many recipients)"},
    };
    for (const Case& c : cases) {
        int code = -1;
        EXPECT_EQ(deliver(c.to, c.to_filter, c.dropped, &code), c.text) << c.name;
        EXPECT_EQ(code, c.code) << c.name;
    }
}

TEST_F(DeliverTest, LocalRefusals) {
    struct Case {
        int is_ugroup, to_filter, code;
        const char* text;
    } cases[] = {
        {1, 0, 0, "Should be sending direct to user-group"},
        {0, 1, 5, "Not sending - user is not in that state (Online Recipients)"},
        {0, 5, 3, "Sent to offline user"},
    };
    for (const Case& c : cases) {
        p.tohid = 1;
        p.touid = 2;
        p.is_ugroup = c.is_ugroup;
        p.to_filter = c.to_filter;
        char status[5000];
        EXPECT_EQ(local_send_messagef(&p, status), c.code) << c.text;
        EXPECT_STREQ(status, c.text);
    }
}

TEST_F(DeliverTest, LateAnswersAndMissingRecord) {
    char bf[5000];
    EXPECT_EQ(cmd_deliver_messages_reponse(c, bf), 0);
    EXPECT_STREQ(bf, "at finish, extra_data_type is null");
    EXPECT_EQ(remote_send_messagef_cb(1, 1, 1, c, "3 Sent"), 0);

    int g = 0, h = 2, u = 5;
    const char* d = "far";
    user_list* l = cmd_create_message_recipients(&g, &h, &u, &d, 1, -1, -1, nullptr);
    cmd_deliver_messages(c, nullptr, l, &p, 0);
    user_friends_free(l);
    EXPECT_EQ(remote_send_messagef_cb(1, 7, 1, c, "3 Sent"), 0); // unknown id
    EXPECT_EQ(remote_send_messagef_cb(1, 1, 0, c, "3 Sent"), 0); // already answered: kept
    EXPECT_EQ(cmd_deliver_messages_reponse(c, bf), 0);
    EXPECT_STREQ(bf, "No such host 2");
}

} // namespace
