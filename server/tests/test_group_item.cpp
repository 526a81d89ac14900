// The article page, the moves through a thread, acceptance and the file
// list of a discussion group on a real server, for browsers and the desktop
// client; the article page of a hostile subject in headless Chromium.
#include "browser_driver.h"
#include "group_store.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace groupstore;

// The text between the opening of the body division and its end.
std::string body_of(const std::string& page) {
    // The opening tag is part of the result, and the text stops at the first closing tag, so a
    // division nested in the body would cut it short. With no closing tag, substr runs to the end
    // of the page.
    const size_t at = page.find("<div id=\"body\">");
    if (at == std::string::npos) return "(no body)";
    return page.substr(at, page.find("</div>", at) - at);
}

class GroupItemTest : public GroupStoreTest {};

TEST_F(GroupItemTest, ArticlePageShowsHeadersAndTextAndMarksReadOnlyInBrowsers) {
    // Names are sent form-encoded, with a plus for a space; the Chromium test below reads this
    // group's title as "Garden Club".
    make_group("Garden+Club");
    offline([](Offline& o) {
        // A blank line ends the headers. The line without a colon stands among them to show that
        // such a line is dropped from the page.
        EXPECT_EQ(o.post(1, ALICE,
                         "From: alice\nSubject: Hello garden\nDATE: Tue, 01 Dec 2026 10:00:00 +0000\nno colon\n\n"
                         "First post\nsecond & <b>\n"),
                  1);
        // There is no blank line here, so the whole post is headers and the article has no text.
        EXPECT_EQ(o.post(1, ALICE, "From: alice\nSubject: headers only\n"), 2);
    });
    // A browser with the login token of the desktop client's session.
    std::string page = post("cmd=group_item&tok=" + token("alice") + "&gid=1&item=1");
    EXPECT_TRUE(has(body_of(page), "First post<br>second &amp; &lt;b&gt;<br>")) << page;
    EXPECT_TRUE(has(page, "<td id=\"h_subject\">Hello garden</td>")) << page;
    // The layout and time zone of the shown date are left open. Ten o'clock UTC on 1 December
    // falls in 2026 in every zone, so the year is enough to prove that the header was read.
    EXPECT_TRUE(std::regex_search(page, std::regex("<td id=\"h_date\">[^<]*2026[^<]*</td>"))) << page;
    EXPECT_FALSE(has(page, "no colon")) << page;
    EXPECT_FALSE(has(page, "thread_ref")) << page; // an article alone has no thread neighbours
    page = browser("alice", "cmd=group_item&gid=1&item=2");
    EXPECT_FALSE(has(body_of(page), "<br>")) << page; // no empty line after the headers: no text

    // The desktop client's lines: the number, the reader's rights, the text.
    const struct {
        // A right with nothing after its name is denied. The administrator may delete the article
        // but gets no can_del_thread, because article 1 has no replies and so forms no thread.
        const char* user;
        std::vector<std::string> lines;
    } readers[] = {
        {"bob", {"item 1\n", "can_del \n", "can_edit \n", "can_del_thread \n", "can_del_from_sender \n"}},
        {"alice", {"can_del true\n", "can_edit true\n"}},
        {"admin", {"can_del true\n", "can_del_from_sender true\n", "can_del_thread \n"}},
    };
    for (const auto& r : readers) {
        page = client(r.user, "cmd=group_item&gid=1&item=1");
        // The newline put in front ties the match to the start of a line, so a name cannot match
        // in the middle of another one.
        for (const std::string& line : r.lines) EXPECT_TRUE(has(page, "\n" + line)) << r.user << " " << line << page;
        EXPECT_TRUE(has(page, "\nrate ")) << page;
        // The text as it was posted: its lines joined, no break after the last.
        EXPECT_TRUE(has(page, "\ndata First post\\nsecond & <b>\r\n")) << page;
    }

    EXPECT_TRUE(has(browser("bob", "cmd=group_item&gid=1&item=0"), "id=\"no_item\"")) << "browser, article 0";
    page = client("bob", "cmd=group_item&gid=1&item=0");
    EXPECT_TRUE(has(page, "result failure") && has(page, "No item selected")) << page;

    offline([](Offline&) {
        // Alice opened article 1 in a browser as well as in the client. Bob's one browser request
        // was for article 0, so his mark would have to come from the client's view.
        EXPECT_EQ(member_get_read(1, 1, ALICE, 1), 1);
        EXPECT_EQ(member_get_read(1, 1, BOB, 1), 0); // the client's view marks nothing
    }, false);
}

TEST_F(GroupItemTest, AnArticlePostedByTheClientShowsInTheBrowser) {
    // This article is posted through the server's own command, under the group's posting rights,
    // so the group is made with defaultpost on; the tests that post through offline do without it.
    make_group("Garden+Club", "&defaultpost=on");
    const std::string tok = token("alice");
    std::string out = post("cmd=r_post&tok=" + tok + "&v1=2.6b&gid=1&item=0&subject=Hello+garden&message=First+post");
    ASSERT_TRUE(has(out, "result success")) << out;
    const std::string page = post("cmd=group_item&tok=" + tok + "&gid=1&item=1");
    EXPECT_TRUE(has(body_of(page), "First post<br>")) << page;
    EXPECT_TRUE(has(page, "<td id=\"h_subject\">Hello garden</td>")) << page;
    EXPECT_TRUE(has(page, "cmd=cmd_edit&amp;gid=1&amp;item=1")) << page; // the poster may edit
    // Bob's page is searched for the bare command name, so an edit link to any article would fail
    // the test.
    EXPECT_FALSE(has(browser("bob", "cmd=group_item&gid=1&item=1"), "cmd=cmd_edit"));
}

TEST_F(GroupItemTest, WaitingArticlesAreShownToModeratorsAndPosterAndSkippedByMoves) {
    make_group("Rose+Club", "&ismoderated=on");
    offline([](Offline& o) {
        EXPECT_EQ(o.post(1, ADMIN, "Subject: Start\n\nroot\n"), 1);
        // The last argument is the article replied to. Articles 1, 2 and 3 form one thread with 2
        // waiting for acceptance, and 4 stands alone.
        EXPECT_EQ(o.post(1, ALICE, "Subject: Re: Start\n\nwaiting\n", 1), 2); // alice is no moderator
        EXPECT_EQ(o.post(1, ADMIN, "Subject: Re: Start\n\nthird\n", 1), 3);
        EXPECT_EQ(o.post(1, ADMIN, "Subject: Alone\n\nsolo\n"), 4);
    });
    // The unwanted text matters as much as the wanted one. Moving on from article 1 takes bob to
    // 3, past the waiting 2, while the administrator lands on 2; finding "third" on bob's page
    // alone would not show that "waiting" is absent from it.
    const struct {
        const char* user;
        const char* form;
        const char* want;
        const char* not_want;
    } cases[] = {
        {"bob", "cmd=group_item&gid=1&item=2", "Item (1:2) no longer exists", "waiting"},
        {"alice", "cmd=group_item&gid=1&item=2", "id=\"not_accepted\"", "accept_ref"},
        {"admin", "cmd=group_item&gid=1&item=2", "id=\"accept_ref\"", "no longer exists"},
        {"bob", "cmd=cmd_next_article&gid=1&item=1", "third<br>", "waiting"},
        {"admin", "cmd=cmd_next_article&gid=1&item=1", "waiting<br>", "third"},
        {"bob", "cmd=cmd_prev_thread&gid=1&item=3", "root<br>", "waiting"},
        {"bob", "cmd=group_item&gid=1&item=1", "id=\"thread_ref\"", "not_accepted"},
        {"bob", "cmd=cmd_prev_article&gid=1&item=1", "No previous Article", "root"},
        {"admin", "cmd=cmd_next_article&gid=1&item=4", "No Next Article", "solo"},
        {"admin", "cmd=cmd_prev_article&gid=1&item=4", "No previous Article", "solo"},
        {"admin", "cmd=cmd_next_thread&gid=1&item=4", "No Next Thread", "solo"},
        {"admin", "cmd=cmd_prev_thread&gid=1&item=4", "No Previous Thread", "solo"},
        {"admin", "cmd=group_item&gid=1&item=4", "solo<br>", "thread_ref"},
        {"bob", "cmd=cmd_set_accepted&gid=1&item=2", "You do not have permission to moderate", "waiting"},
    };
    // These requests all come before the acceptance below and rely on article 2 still waiting.
    // Bob's attempt to accept it is refused and so leaves it that way.
    for (const auto& c : cases) {
        const std::string out = browser(c.user, c.form);
        EXPECT_TRUE(has(out, c.want)) << c.user << " " << c.form << "\n" << out;
        EXPECT_FALSE(has(out, c.not_want)) << c.user << " " << c.form << "\n" << out;
    }
    // Accepting answers with the article itself, now without the waiting mark. From here bob can
    // open article 2, which the first row of the table denied him.
    std::string out = browser("admin", "cmd=cmd_set_accepted&gid=1&item=2");
    EXPECT_TRUE(has(out, "waiting<br>") && !has(out, "not_accepted")) << out;
    out = browser("bob", "cmd=group_item&gid=1&item=2");
    EXPECT_TRUE(has(out, "waiting<br>")) << out;
    // Accepting twice is a failure, not a silent success.
    out = client("admin", "cmd=cmd_set_accepted&gid=1&item=2");
    EXPECT_TRUE(has(out, "result failure") && has(out, "already been accepted")) << out;
}

TEST_F(GroupItemTest, AttachmentsAreLinesForNewerClientsAndLinksForBrowsers) {
    make_group("Garden+Club");
    offline([this](Offline& o) {
        // The file's index entry names the article that carries it, so the article number is
        // reserved first. The post is then stored under that number, with the file number in its
        // list.
        const int num = group_additem(1);
        const int fid = o.add_file(1, num, ALICE, "notes.txt", "twelve bytes", s.dir.path());
        ASSERT_EQ(fid, 1);
        EXPECT_EQ(o.post(1, ALICE, "Subject: With file\n\nsee file\n", 0, {fid}, num), num);
    });
    // The attachment line starts with version 2.4a: plain 2.4 does not get it, so the letter after
    // the number counts in the comparison.
    const struct {
        const char* version; // empty: a browser
        bool line;
    } cases[] = {{"2.6b", true}, {"2.4a", true}, {"2.4", false}};
    for (const auto& c : cases) {
        const std::string out = client("bob", "cmd=group_item&gid=1&item=1", c.version);
        // Comparing with c.line checks both directions: the line must be there for 2.6b and 2.4a
        // and must be missing for 2.4. "twelve bytes" is 12 characters long, hence the size.
        EXPECT_EQ(has(out, "\r\nattach1 1:notes.txt:12 bytes"), c.line) << c.version << "\n" << out;
        EXPECT_FALSE(has(out, "<a target")) << out;
    }
    const std::string page = browser("bob", "cmd=group_item&gid=1&item=1");
    // The start of the link varies with the server and session, so it is matched loosely up to the
    // command; the file number, name and size must be exact.
    EXPECT_TRUE(std::regex_search(body_of(page), std::regex("Attachment: <a target=\"attach\" href=\"[^\"]*"
                                                            "cmd_read_file&amp;gid=1&amp;fid=1\">notes.txt</a> "
                                                            "\\(12 bytes\\)")))
        << page;
}

TEST_F(GroupItemTest, ReadMarksThreadSwitchesAndTheIntroduction) {
    make_group("Garden+Club", "&intro=Roses+only");
    offline([](Offline& o) {
        EXPECT_EQ(o.post(1, ALICE, "Subject: Start\n\nroot\n"), 1);
        // Article 2 is a reply, so both articles belong to the thread that starts at 1.
        EXPECT_EQ(o.post(1, ALICE, "Subject: Re: Start\n\nreply\n", 1), 2);
    });
    // The steps build on each other and must keep this order. The view in the third step shows the
    // ignore switch set by the client in the second, and the last read marks decide what is
    // checked at the end.
    const struct {
        bool from_client;
        const char* form;
        const char* answer;
    } steps[] = {
        {false, "cmd=cmd_set_watch&gid=1&item=2", "Stop watching thread"},
        {true, "cmd=cmd_set_ignore&gid=1&item=1", "result success"},
        {false, "cmd=group_item&gid=1&item=1", "Stop ignoring thread"},
        {false, "cmd=cmd_group_intro&gid=1", "Roses only"},
        {false, "cmd=cmd_group_intro&gid=1", "<p id=\"admin\">Administrator: <a "},
        // Views mark read; these come after them.
        {false, "cmd=cmd_set_read&gid=1&item=1&read=1", "<p>OK</p>"},
        {true, "cmd=cmd_set_read&gid=1&all=1&read=1", "result success"},
        {false, "cmd=cmd_set_read&gid=1&all=1&read=0", "id=\"all_read_ref\""}, // the menu frame again
        {false, "cmd=cmd_set_read&gid=1&item=2&read=1", "<p>OK</p>"},
        {false, "cmd=cmd_set_read&gid=9&all=1&read=1", "That discussion has been deleted"},
    };
    for (const auto& st : steps) {
        const std::string out = st.from_client ? client("bob", st.form) : browser("bob", st.form);
        EXPECT_TRUE(has(out, st.answer)) << st.form << "\n" << out;
    }
    offline([](Offline&) {
        // The next to last steps cleared all read marks and then set the one of article 2, so 1 is
        // unread and 2 is read.
        EXPECT_EQ(member_get_read(1, 1, BOB, 1), 0);
        EXPECT_EQ(member_get_read(1, 1, BOB, 2), 1);
        // The watch was switched on from reply 2 but is found at article 1, so a thread's switches
        // are kept under its first article. Watching and ignoring can be set together.
        EXPECT_EQ(member_get_watching(1, 1, BOB, 1), 1);
        EXPECT_EQ(member_get_ignoring(1, 1, BOB, 1), 1);
    }, false);
}

// The file numbers listed on a file page, in order, and its paging marks.
struct FilePage {
    std::vector<int> fids;
    bool up = false, down = false;
    // The lowest file number on the page, as text. It stays empty when the page has no such mark
    // or the mark has no digits.
    std::string end;
};
FilePage files_of(const std::string& page) {
    FilePage p;
    p.fids = numbers_in(page, "id=\"file(\\d+)\"");
    p.up = has(page, "id=\"up_ref\"");
    p.down = has(page, "id=\"down_ref\"");
    std::smatch m;
    // m[1] refers into the page text, so it is copied into the result while the page is still
    // alive.
    if (std::regex_search(page, m, std::regex("data-end=\"(\\d*)\""))) p.end = m[1];
    return p;
}
// Counts down from top: down_from(120, 3) gives 120, 119, 118.
std::vector<int> down_from(int top, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back(top - i);
    return v;
}

TEST_F(GroupItemTest, FileListPagesNewestFirstAndDeletesByRight) {
    make_group("Garden+Club");
    offline([this](Offline& o) {
        const int a = o.post(1, ALICE, "Subject: files\n\nmany\n");
        // These 119 files are index entries without data on disk, which is enough for listing.
        // Only file 120 gets real content, and the delete cases below depend on that difference.
        for (int i = 1; i <= 119; i++) {
            const int fid = group_fadditem(1);
            ASSERT_EQ(ifile_add_idx(1, ALICE, 1, fid, "alice", "files", a, ("f" + std::to_string(fid) + ".txt").c_str(), "text/plain"), 1);
        }
        EXPECT_EQ(o.add_file(1, a, ALICE, "real.txt", "data", s.dir.path()), 120);
    });
    // A page holds 50 files, so 120 files make pages of 120 to 71, 70 to 21 and 20 to 1. page_top
    // is the top of the page being left: down from 120 starts at 70, and up from 120 stays at 120
    // because nothing is newer.
    const struct {
        const char* form;
        int top;
        bool up, down;
        const char* end;
    } pages[] = {
        {"cmd=r_files_search&gid=1", 120, false, true, "71"},
        {"cmd=r_files_down&gid=1&page_top=120", 70, true, true, "21"},
        {"cmd=r_files_down&gid=1&page_top=70", 20, true, false, "1"},
        {"cmd=r_files_up&gid=1&page_top=120", 120, false, true, "71"},
    };
    for (const auto& p : pages) {
        const FilePage got = files_of(browser("bob", p.form));
        // The last page starts at 20 and so has 20 entries instead of 50.
        EXPECT_EQ(got.fids, down_from(p.top, std::min(p.top, 50))) << p.form;
        EXPECT_EQ(got.up, p.up) << p.form;
        EXPECT_EQ(got.down, p.down) << p.form;
        EXPECT_EQ(got.end, p.end) << p.form;
    }
    // The order matters, since four of the five requests name file 120. Bob is refused before and
    // after alice deletes it, and the administrator's later request is answered with success too.
    const struct {
        const char* user;
        const char* form;
        const char* answer;
    } deletes[] = {
        {"bob", "cmd=cmd_delete_file&gid=1&fid=120", "You aren't allowed to delete that file"},
        {"alice", "cmd=cmd_delete_file&gid=1&fid=5", "Could not delete file"}, // no data file
        {"alice", "cmd=cmd_delete_file&gid=1&fid=120", "File successfully deleted"},
        {"bob", "cmd=cmd_delete_file&gid=1&fid=120", "You aren't allowed to delete that file"},
        {"admin", "cmd=cmd_delete_file&gid=1&fid=120", "File successfully deleted"},
    };
    for (const auto& d : deletes) EXPECT_TRUE(has(browser(d.user, d.form), d.answer)) << d.user << " " << d.form;
    const FilePage after = files_of(browser("bob", "cmd=r_files_search&gid=1"));
    // With 120 gone the first page moves down by one, from 119 to 70, and is still full.
    EXPECT_EQ(after.fids, down_from(119, 50));
    EXPECT_TRUE(has(browser("bob", "cmd=r_files_menu&gid=1"), "cmd=cmd_set_read&amp;gid=1&amp;read=1&amp;all=1"));
}

// The desktop client's file list: an entry per file, the article that
// carries it, closed by its title, newest first; "ismore" only when older
// files lie below the page.
TEST_F(GroupItemTest, FileListForTheClientNamesEachFileInItsArticlesEntry) {
    make_group("Garden+Club");
    offline([this](Offline& o) {
        const int a = o.post(1, ALICE, "From: alice\nSubject: Seed swap\nDATE: Tue, 01 Dec 2026 10:00:00 +0000\n\nlist\n");
        // This subject is empty, and so is the title given to the 59 files it carries; their
        // entries must show "(No Subject)".
        const int b = o.post(1, ALICE, "Subject:\n\nno subject\n");
        for (int i = 1; i <= 59; i++) {
            const int fid = group_fadditem(1);
            ASSERT_EQ(ifile_add_idx(1, ALICE, 1, fid, "alice", "", b, ("f" + std::to_string(fid) + ".txt").c_str(), "text/plain"), 1);
        }
        EXPECT_EQ(o.add_file(1, a, ALICE, "seed_list.txt", "data", s.dir.path()), 60);
    });
    std::string page = client("bob", "cmd=r_files_search&gid=1");
    // rfind with position 0 can match only at the start, so this tests that the reply begins with
    // the success line.
    ASSERT_TRUE(page.rfind("result success\n", 0) == 0) << page;
    // Values as reply lines carry them, a colon written \c.
    EXPECT_TRUE(has(page, "\ngroup_item 1\ngroup_from 1\\c" + std::to_string(ALICE) +
                              "\\calice\ngroup_date Tue, 01 Dec 2026 10\\c00\\c00 +0000\ngroup_rec_num 60\n"
                              "group_attach seed_list.txt\ngroup_title files\n"))
        << page;
    EXPECT_TRUE(has(page, "group_item 2\n")) << page;
    EXPECT_TRUE(has(page, "group_rec_num 59\ngroup_attach f59.txt\ngroup_title (No Subject)\n")) << page;
    // Sixty files with 50 to a page leave 10 to 1 below, which is why ismore follows.
    EXPECT_EQ(numbers_in(page, "\ngroup_rec_num (\\d+)\n"), down_from(60, 50)) << page;
    EXPECT_TRUE(has(page, "\nismore true\n")) << page;
    EXPECT_FALSE(has(page, "\nfile ")) << page;
    // In a search page_top is the first number shown, not the page being left: 10 lists 10 to 1,
    // and with nothing older there is no ismore line.
    page = client("bob", "cmd=r_files_search&gid=1&page_top=10");
    EXPECT_EQ(numbers_in(page, "\ngroup_rec_num (\\d+)\n"), down_from(10, 10)) << page;
    EXPECT_FALSE(has(page, "ismore")) << page;
}

// alice's article page in Chromium: the subject as text, no element made of it, the title kept.
const char* const hostile_py = R"(
try:
    tok = login("alice", "alicepw")
    d.get(base + "/kestrum?cmd=group_item&tok=%s&gid=1&item=1" % tok)
    cell = d.find_element(By.ID, "h_subject")
    print("subject", cell.text)
    print("images", count_now(By.CSS_SELECTOR, "img[src=x]"))
    print("title", d.title)
    print("body", d.find_element(By.ID, "body").text.replace("\n", "|"))
finally:
    d.quit()
)";

TEST_F(GroupItemTest, HostileSubjectIsTextInABrowser) {
    // A machine without the browser fails this test instead of skipping it, with the reason as the
    // message.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    make_group("Garden+Club");
    offline([](Offline& o) {
        // If the subject became an element, the broken image would run its handler and change the
        // page title to "x". The checks below therefore look at the shown text, the count of such
        // images and the title.
        EXPECT_EQ(o.post(1, ALICE, "From: alice\nSubject: <img src=x onerror=\"document.title='x'\">\n\nFirst post\n"),
                  1);
    });
    const ktest::RunResult r = browser::run(hostile_py, s.url(""));
    // The later findings are read from the script's output, so a script that failed stops the test
    // here and shows both of its streams.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(browser::finding(r.out, "subject"), "<img src=x onerror=\"document.title='x'\">") << r.out;
    EXPECT_EQ(browser::finding(r.out, "images"), "0") << r.out;
    EXPECT_EQ(browser::finding(r.out, "title"), "Garden Club") << r.out;
    // The script joins the lines of the body with a bar, so a second line of text would show up
    // here.
    EXPECT_EQ(browser::finding(r.out, "body"), "First post") << r.out;
}

} // namespace

// A watch or ignore switch from someone who may not read a private group
// makes no member record, so it cannot open the group to him.
TEST_F(GroupItemTest, ThreadSwitchesOnAPrivateGroupMakeNoRecordForAnOutsider) {
    make_group("Secret+Garden", "&isprivate=on");
    offline([](Offline& o) { EXPECT_EQ(o.post(1, ADMIN, "Subject: Plans\n\nroses\n"), 1); });
    const size_t members = size("items/1/members.dat");
    // Making the group already wrote to this file. A size above zero shows that the path is right,
    // since comparing zero with zero at the end would prove nothing.
    ASSERT_GT(members, 0u);
    // Both switches are tried from the client and from the browser, because each could be a way to
    // create the record.
    for (const char* form : {"cmd=cmd_set_watch&gid=1&item=1", "cmd=cmd_set_ignore&gid=1&item=1"}) {
        const std::string out = client("bob", form);
        EXPECT_TRUE(has(out, "result failure")) << form << "\n" << out;
        EXPECT_FALSE(has(out, "result success")) << form;
        EXPECT_FALSE(has(browser("bob", form), "Stop watching thread")) << form;
    }
    EXPECT_EQ(size("items/1/members.dat"), members);
    EXPECT_FALSE(has(client("bob", "cmd=group_item&gid=1&item=1"), "roses"));
    // The administrator still sees the text, so its absence from bob's answer comes from the
    // refusal and not from a lost article.
    EXPECT_TRUE(has(client("admin", "cmd=group_item&gid=1&item=1"), "roses"));
    offline([](Offline&) {
        member bf;
        // The unchanged file size would miss a record written over an existing one, so bob's
        // record is looked up as well.
        EXPECT_EQ(member_find_copy(1, 1, BOB, &bf), nullptr);
    }, false);
}
