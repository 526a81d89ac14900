// A click on the advert: the visit counted on the server under both names
// and the page opened, only for a web address, after the user's yes when
// asked for; and the pages and newsgroups handed to the system's opener.
#include "core/advert.h"
#include "core/login_state.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/shell_exec.h"
#include "core/shell_pages.h"
#include "platform/fake/shell_fake.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// The advert, notices, preferences and login are shared by the whole process, so they are reset
// both before and after each test. The visit is recorded by the hook and the opened page by the
// fake shell.
class AdvertClick : public testing::Test {
protected:
    void SetUp() override {
        AdvertReset();
        ClearNotices();
        PrefsReset();
        // The clicks below are made as a logged-in user; the teardown puts the login back to its
        // default members.
        TLogin::self().LoggedIn = true;
        platform::set_shell(&shell);
        // The hook captures the fixture, so the teardown must replace it before the fixture is
        // destroyed.
        AdvertHooks().get = [this](const std::string& args, AdReplyFn fn, void* context) {
            gets.push_back(args);
            EXPECT_EQ(fn, nullptr) << "the visit wants no answer";
            EXPECT_EQ(context, nullptr);
        };
    }
    void TearDown() override {
        AdvertHooks() = advert_hooks{};
        AdvertReset();
        ClearNotices();
        // The shell is a member of the fixture; leaving it registered would leave a dangling
        // pointer for the next test.
        platform::set_shell(nullptr);
        TLogin::self() = TLogin::Members{};
        PrefsReset();
    }
    // Puts an advert in place without a download. Image and reference are filled because a click
    // with either of them empty is ignored, as the table in the first test shows.
    static void Current(const std::string& address, int id = 5) {
        AdvertInfo& ad = AdvertState().CurrentAd;
        ad.image = "/ads/banner.gif";
        ad.reference = "ref";
        ad.address = address;
        ad.id = id;
    }
    platform::FakeShell shell;
    std::vector<std::string> gets;
};

// Image, reference and address must all be filled, and the address must start with http or https
// in either case. Each refused row breaks just one of these conditions, so a failure points at the
// check that let it through.
TEST_F(AdvertClick, OnlyAWebAddressOfAKnownAdvertIsVisited) {
    struct Row {
        const char* image;
        const char* reference;
        const char* address;
        bool visited;
    };
    const Row rows[] = {
        {"/ads/b.gif", "ref", "https://example.org/", true},
        {"/ads/b.gif", "ref", "HTTP://example.org/a b", true},
        {"", "ref", "https://example.org/", false},   // no advert shown
        {"/ads/b.gif", "", "https://example.org/", false},
        {"/ads/b.gif", "ref", "", false},
        {"/ads/b.gif", "ref", "javascript:alert(1)", false},
        {"/ads/b.gif", "ref", "file:///etc/passwd", false},
        {"/ads/b.gif", "ref", "ftp://example.org/", false},
        {"/ads/b.gif", "ref", "/usr/bin/xterm", false},
    };
    for (const Row& r : rows) {
        gets.clear();
        shell.opened.clear();
        AdvertInfo& ad = AdvertState().CurrentAd;
        ad.image = r.image;
        ad.reference = r.reference;
        ad.address = r.address;
        ad.id = 5;
        AdImageClick();
        EXPECT_EQ(gets.size(), r.visited ? 1u : 0u) << r.address;
        EXPECT_EQ(shell.opened.size(), r.visited ? 1u : 0u) << r.address;
        if (r.visited) {
            // The same id is sent under both names, in this order.
            EXPECT_EQ(gets[0], "&ad_ref2=5&ad_ref=5");
            // The space is escaped for the opener while the capitals of the scheme stay as they
            // were.
            EXPECT_EQ(shell.opened[0], std::string(r.address) == "HTTP://example.org/a b" ? "HTTP://example.org/a%20b"
                                                                                          : r.address);
        }
        // A refused click is silent, unlike a refused address in ShowWebPage, which puts up an
        // error box.
        EXPECT_TRUE(Notices().empty()) << r.address;
    }
}

TEST_F(AdvertClick, TheConfirmationVisitsTheAdvertClickedOnlyOnYes) {
    Prefs().confirm_advert_click = true;
    Current("https://one.example/", 1);
    AdImageClick();
    ASSERT_EQ(Notices().size(), 1u);
    const ok_message_type n = Notices()[0];
    EXPECT_EQ(n.kind, 2);
    EXPECT_EQ(n.caption, "Kestrum Advertisement");
    EXPECT_EQ(n.text, "You have selected a Kestrum advertisement.\nDo you want to go to the associated web site?\n \n"
                      "https://one.example/");
    EXPECT_EQ(n.button1_caption, "Yes");
    EXPECT_EQ(n.button2_caption, "No");
    EXPECT_TRUE(gets.empty()) << "nothing before the answer";
    // Button 2 is No. The answer also takes the notice away, which the count of one after the next
    // click relies on.
    AnswerNotice(0, 2);
    EXPECT_TRUE(gets.empty());
    EXPECT_TRUE(shell.opened.empty());

    // Answered after the advert changed: the one clicked is visited.
    AdImageClick();
    ASSERT_EQ(Notices().size(), 1u);
    // The advert is replaced while the question is still open. The visit must carry id 1 and the
    // first address, so both have to be kept from the moment of the click and not read again at
    // the answer.
    Current("https://two.example/", 2);
    AnswerNotice(0, 1);
    EXPECT_EQ(gets, (std::vector<std::string>{"&ad_ref2=1&ad_ref=1"}));
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"https://one.example/"}));
}

// Each opener takes its own schemes: http and https for pages, news and nntp for groups. A web
// address is refused as a newsgroup even though it would be accepted as a page, and snews is
// refused too.
TEST_F(AdvertClick, PagesAndNewsgroupsReachTheOpenerOnlyAsTheirOwnKind) {
    const char* web = "Web Browser Error: Could not open Web Browser to view web page [";
    const char* news = "News Reader Error: Could not open News Reader to view group [";
    struct Row {
        bool news;
        const char* address;
        bool opened;
    };
    const Row rows[] = {
        {false, "https://example.org/", true},  {false, "HTTP://example.org/", true},
        {false, "news://h/g", false},           {false, "mailto:a@b", false},
        {false, "/etc/passwd", false},          {false, "file:///etc/passwd", false},
        {true, "news://h/comp.lang", true},     {true, "nntp://h:119/g", true},
        {true, "snews://h/g", false},           {true, "http://h/kestrum?cmd=group_list&tok=1", false},
        {true, "file:///tmp/x", false},         {true, "", false},
    };
    for (const Row& r : rows) {
        // Both records are emptied for each row, so the counts below belong to that row alone.
        shell.opened.clear();
        ClearNotices();
        const bool ok = r.news ? TMain::ShowNewsGroup(r.address) : TMain::ShowWebPage(r.address);
        EXPECT_EQ(ok, r.opened) << r.address;
        EXPECT_EQ(shell.opened.size(), r.opened ? 1u : 0u) << r.address;
        // A refused address gets the error box with the address, as a failed opener does.
        if (r.opened) {
            EXPECT_TRUE(Notices().empty()) << r.address;
        } else {
            // Stops the test here when no box came up, since the next line reads the first notice.
            ASSERT_EQ(Notices().size(), 1u) << r.address;
            EXPECT_EQ(Notices()[0].caption + ": " + Notices()[0].text,
                      std::string(r.news ? news : web) + r.address + "]");
        }
    }

    // A failing opener is told, with the address.
    ClearNotices();
    // From here on the fake opener reports failure, so addresses of the right kind must give the
    // same box as refused ones.
    shell.result = false;
    EXPECT_FALSE(TMain::ShowNewsGroup("news://h/g"));
    EXPECT_FALSE(TMain::ShowWebPage("https://example.org/"));
    std::vector<std::string> told;
    for (const ok_message_type& n : Notices()) told.push_back(n.caption + ": " + n.text);
    // Sorted so that the check does not depend on the order in which the notices are kept; the
    // news text sorts before the web text.
    std::sort(told.begin(), told.end());
    EXPECT_EQ(told, (std::vector<std::string>{std::string(news) + "news://h/g]",
                                              std::string(web) + "https://example.org/]"}));
}

}  // namespace
