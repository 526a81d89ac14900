// The public forum pages under /forums on a real server: addresses by group
// number and news name, what a visitor may read with and without
// direct_discussion_group_access, articles waiting for acceptance, and the
// pages in headless Chromium.
#include "browser_driver.h"
#include "cmd_forum.h"
#include "group_store.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace groupstore;

TEST(ForumAddress, PathsGiveThePageGroupAndNumber) {
    const struct {
        const char* rest;
        forum_page page;
        const char* group;
        int num;
    } cases[] = {
        {"", FORUM_LIST, "", 0},
        {"/", FORUM_LIST, "", 0},
        {"/post.htm", FORUM_POST, "post.htm", 0},
        {"/garden.club", FORUM_GROUP_LIST, "garden.club", 0},
        {"/12abc/", FORUM_GROUP_LIST, "12abc", 0},
        {"/g/intro", FORUM_INTRO, "g", 0},
        {"/g/7", FORUM_ITEM, "g", 7},
        {"/g/t7", FORUM_THREAD, "g", 7},
        {"/g/t", FORUM_GROUP_LIST, "g", 0},       // thread of article 0: the list
        {"/g/intros", FORUM_GROUP_LIST, "g", 0},  // not a number: the list
        {"/g/7/extra", FORUM_ITEM, "g", 7},
        {"/%3Cb%3Ex", FORUM_GROUP_LIST, "<b>x", 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rest);
        forum_address a;
        forum_parse_address(k.rest, &a);
        EXPECT_EQ(a.page, k.page);
        EXPECT_STREQ(a.group, k.group);
        EXPECT_EQ(a.num, k.num);
    }
}

class ForumTest : public GroupStoreTest {
protected:
    std::string get(const std::string& path) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", s.url(path)}).out;
    }
    std::string post_to(const std::string& path, const std::string& body) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-d", body, s.url(path)}).out;
    }
    // Garden Club (1, garden.club) with one article, a private group (2) and a
    // moderated one (3) whose article waits for acceptance; served with direct
    // access on and one forum a page.
    void make_groups() {
        make_group("Garden+Club", "&usenet=garden.club&intro=Vegetables+and+flowers");
        make_group("Secret+Garden", "&usenet=secret.garden&isprivate=on");
        make_group("Careful+Club", "&usenet=careful.club&ismoderated=on&defaultpost=on");
        offline([](Offline& o) {
            EXPECT_EQ(o.post(1, ALICE, "From: alice\nSubject: Zucchini harvest\n\nzucchini everywhere\n"), 1);
            EXPECT_EQ(o.post(2, ADMIN, "From: admin\nSubject: Hidden plans\n\nroses\n"), 1);
            EXPECT_EQ(o.post(3, ALICE, "From: alice\nSubject: Waiting word\n\nnot yet accepted\n"), 1);
        }, true, "direct_discussion_group_access true\nsearch_page_size 1\n");
    }
};

TEST_F(ForumTest, VisitorsReadPublicGroupsThroughForumAddresses) {
    make_groups();
    const struct {
        const char* path;
        const char* shows;
        const char* hides;
    } cases[] = {
        {"/forums", "value=\"r_search_down\"", "Secret Garden"},
        {"/forums/?from=0&cmd=r_search_down", "value=\"r_search_up\"", "Secret Garden"},
        {"/forums/garden.club", "Zucchini harvest", "There is no"},
        {"/forums/1", "Zucchini harvest", "Hidden plans"},
        {"/forums/1abc/", "Zucchini harvest", "There is no"},
        {"/forums/garden.club/t", "Zucchini harvest", "There is no"},
        {"/forums/garden.club/intro", "Vegetables and flowers", "There is no"},
        {"/forums/garden.club/1", "zucchini everywhere", "There is no"},
        {"/forums/1/t1", "Zucchini harvest", "There is no"},
        {"/forums/Garden.Club", "There is no discussion group called 'Garden.Club'", "Zucchini"},
        {"/forums/%3Cb%3Ex", "There is no discussion group called '&lt;b&gt;x'", "<b>x"},
        {"/forums/99", "There is no discussion group called '99'", "Zucchini"},
        {"/forums/secret.garden", "That discussion group is not publicly available", "Hidden plans"},
        {"/forums/2/1", "That discussion group is not publicly available", "roses"},
        {"/forums/post.htm", "Please log in to post an article.", "Zucchini"},
        {"/forums/careful.club", "Careful Club", "Waiting word"},
        {"/forums/3/1", "no longer exists", "not yet accepted"},
        {"/forums/3/t1", "", "Waiting word"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        const std::string page = get(k.path);
        EXPECT_TRUE(has(page, k.shows)) << page;
        EXPECT_FALSE(has(page, k.hides)) << page;
    }
    // The two public groups, one a page, each linked to its forum address.
    const std::string pages = get("/forums/") + get("/forums/?from=1&cmd=") + get("/forums/?from=2&cmd=r_search_up");
    EXPECT_TRUE(has(pages, "<a href=\"/forums/garden.club\">Garden Club</a>")) << pages;
    EXPECT_TRUE(has(pages, "<a href=\"/forums/careful.club\">Careful Club</a>")) << pages;
    EXPECT_FALSE(has(get("/forums/?from=2"), "class=\"forum\"")) << "past the last page";
    // The poster sees her waiting article; a logged-in user reads with his own rights.
    EXPECT_TRUE(has(post_to("/forums/3/1", "auth_user=alice&auth_pass=alicepw"), "not yet accepted"));
    EXPECT_TRUE(has(post_to("/forums/secret.garden/1", "auth_user=admin&auth_pass=adminpw"), "roses"));
}

// A visitor's pages lead to forum addresses only: command links would be refused to him.
TEST_F(ForumTest, VisitorsPagesLinkForumAddressesAndOfferNoCommands) {
    make_groups();
    offline([](Offline& o) { EXPECT_EQ(o.post(1, ALICE, "From: bob\nSubject: Re: Zucchini\n\nsoup\n", 1), 2); }, true,
            "direct_discussion_group_access true\n");
    const std::string list = get("/forums/garden.club"), item = get("/forums/garden.club/1");
    EXPECT_TRUE(has(list, "href=\"/forums/garden.club/1\"")) << list;
    EXPECT_TRUE(has(list, "href=\"/forums/garden.club/2\"")) << list;
    EXPECT_TRUE(has(item, "href=\"/forums/garden.club/t1\"")) << item;
    EXPECT_TRUE(has(item, "href=\"/forums/garden.club/2\"")) << item;
    for (const std::string& page : {list, item}) {
        EXPECT_FALSE(has(page, "cmd=")) << page;
        EXPECT_FALSE(has(page, "Mark all read")) << page;
        EXPECT_FALSE(has(page, "<form")) << page;
    }
    // A member's list keeps the marks and its command links.
    const std::string own = post_to("/kestrum", "auth_user=bob&auth_pass=bobpw&cmd=group_items&gid=1");
    EXPECT_TRUE(has(own, "Mark all read")) << own;
    EXPECT_TRUE(has(own, "cmd=group_item&amp;gid=1") || has(own, "cmd=group_item&gid=1")) << own;
}

TEST_F(ForumTest, WithoutDirectAccessVisitorsGetNoForumPages) {
    make_group("Garden+Club", "&usenet=garden.club");
    for (const char* path : {"/forums", "/forums/garden.club", "/forums/1/1"}) {
        const std::string page = get(path);
        EXPECT_TRUE(has(page, "Direct discussion group access is not available on this server. Administrator "
                              "should turn on direct_discussion_group_access setting to enable it"))
            << path << "\n" << page;
        EXPECT_FALSE(has(page, "Garden Club")) << path;
    }
    // A logged-in user gets the pages whatever the setting.
    EXPECT_TRUE(has(post_to("/forums/garden.club", "auth_user=bob&auth_pass=bobpw"), "Garden Club"));
}

// A visitor's article and failure pages in Chromium: the article text shown,
// a hostile group name as text and no element made of it.
const char* const forum_py = R"(
try:
    d.get(base + "/forums/1/1")
    print("article", d.find_element(By.TAG_NAME, "body").text.replace("\n", "|"))
    d.get(base + "/forums/%3Cb%3Ex")
    print("missing", d.find_element(By.TAG_NAME, "body").text.replace("\n", "|"))
    print("bold", count_now(By.TAG_NAME, "b"))
finally:
    d.quit()
)";

TEST_F(ForumTest, ForumPagesInABrowser) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    make_groups();
    const ktest::RunResult r = browser::run(forum_py, s.url(""));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(browser::finding(r.out, "article"), "zucchini everywhere")) << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "missing"), "There is no discussion group called '<b>x'")) << r.out;
    EXPECT_EQ(browser::finding(r.out, "bold"), "0") << r.out;
}

} // namespace
