/*
 * Checks linked lists of name and value pairs, in which a new entry goes to the front and a lookup
 * walks from the head. That order gives the newest of several equal names precedence and lets an
 * older one show again after a deletion. Lists built with the pair_ calls are released by
 * pair_free or emptied by pair_del, while those built with the qpair_ calls live in a pool and go
 * with it.
 */
#include "pair.h"

#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "zmalloc.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

// Keeps list order from the head, so comparing the result checks order as well as content. No
// value may be null here, as it is appended to a std::string.
std::vector<std::string> names_of(const pair* list) {
    std::vector<std::string> out;
    for (; list; list = list->next) out.push_back(std::string(list->name) + "=" + list->value);
    return out;
}

// A running total, useful only as a difference between two readings.
int allocations() { return dmalloc_num_calls(0) + dmalloc_num_calls(1) + dmalloc_num_calls(4); }

} // namespace

TEST(Pair, LatestOfANameWinsUntilDeleted) {
    pair* list = nullptr;
    pair_add(&list, "a", "1");
    pair_add(&list, "b", "2");
    pair_add(&list, "a", "3");
    EXPECT_STREQ(pair_find(list, "a"), "3");
    EXPECT_STREQ(pair_find2(list, "a"), "3");
    EXPECT_STREQ(pair_find(list, "missing"), "");
    EXPECT_EQ(pair_find2(list, "missing"), nullptr);
    EXPECT_EQ(pair_find2(nullptr, "a"), nullptr);
    EXPECT_STREQ(pair_find(list, "A"), ""); // names are case-sensitive
    EXPECT_EQ(pair_list_length(list), 3);

    // Only the newest match goes: a=3, b=2, a=1 becomes b=2, a=1.
    pair_del(&list, "a");
    EXPECT_STREQ(pair_find(list, "a"), "1");
    pair_del(&list, "nothing");
    EXPECT_EQ(pair_list_length(list), 2);
    pair_del(&list, "a");
    pair_del(&list, "b");
    EXPECT_EQ(list, nullptr);
}

TEST(Pair, SetReplacesOrAdds) {
    pair* list = nullptr;
    EXPECT_EQ(pair_set(&list, "k", "v1"), 1);
    EXPECT_EQ(pair_set(&list, "k", "v2"), 0);
    EXPECT_STREQ(pair_find(list, "k"), "v2");
    EXPECT_EQ(pair_list_length(list), 1);
    int before = allocations();
    EXPECT_EQ(pair_set(&list, "k", "v2"), 0); // the same value allocates nothing
    EXPECT_EQ(allocations(), before);
    pair_add2(&list, "x", "y", "extra");
    EXPECT_STREQ(list->extra, "extra");
    pair_add(&list, "n", nullptr);
    EXPECT_STREQ(pair_find(list, "n"), "");
    EXPECT_EQ(list->extra, nullptr);
    pair_free(list);
}

TEST(Pair, CopyAndReverse) {
    pair* list = nullptr;
    pair_add(&list, "c", "3");
    pair_add(&list, "b", "2");
    pair_add2(&list, "a", "1", "x");
    ASSERT_EQ(names_of(list), (std::vector<std::string>{"a=1", "b=2", "c=3"}));

    pair* target = nullptr;
    pair_add(&target, "t", "0");
    // Each source entry is put in front of the target in turn, so the copy comes out reversed,
    // ahead of t=0.
    pair_copy(list, &target);
    EXPECT_EQ(names_of(target), (std::vector<std::string>{"c=3", "b=2", "a=1", "t=0"}));
    EXPECT_STREQ(target->next->next->extra, "x");

    pair_reverse(&list);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"c=3", "b=2", "a=1"}));
    EXPECT_STREQ(list->next->next->extra, "x");
    pair* none = nullptr;
    pair_reverse(&none);
    EXPECT_EQ(none, nullptr);
    pair_free(list);
    pair_free(target);
}

TEST(Pair, PoolLists) {
    qmalloc_pool* q = qmalloc_new(1000);
    pair* list = nullptr;
    qpair_add(q, &list, "a", "1");
    EXPECT_EQ(qpair_set(q, &list, "a", "2"), 0);
    EXPECT_EQ(qpair_set(q, &list, "b", "3"), 1);
    EXPECT_EQ(names_of(list), (std::vector<std::string>{"b=3", "a=2"}));
    // Releases the entries with the pool; pair_free has no part here.
    qfreeall(q);
}

TEST(Pair, ShowMasksSecretValues) {
    ktest::TempDir dir;
    ini_set_by_name("path", dir.path().c_str());
    ini_apply();
    imsg_set_enabled(1);
    pair* list = nullptr;
    pair_add(&list, "user", "alice");
    pair_add(&list, "pass", "hunter2 two");
    pair_show(list);
    imsg_close();
    std::string info = ktest::read_file(dir.path() + "/log/info.log");
    EXPECT_NE(info.find("Show (user) (alice)"), std::string::npos) << info;
    // One star for each character, the space included: "hunter2 two" gives 11.
    EXPECT_NE(info.find("Show (pass) (***********)"), std::string::npos) << info;
    EXPECT_EQ(info.find("hunter2"), std::string::npos) << info;
    imsg_set_enabled(0);
    pair_free(list);
    // The settings outlive this test, so the defaults are put back and applied for those that
    // follow.
    ini_reset_defaults();
    ini_apply();
}
