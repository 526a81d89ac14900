// Posting, replying and editing articles on a real server: the desktop
// client with a login token, browsers by user name and password.
#include "post_fixture.h"
#include "umsg.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <unistd.h>
#include <iterator>
#include <string>

namespace {

using posttest::has;

// A whole line of a reply (its CR LF or LF not counted).
bool has_line(const std::string& text, const std::string& line) {
    // Compares whole lines, so "edit_item 1" is not found in "edit_item 12", as a plain search
    // would do. The loop also runs at at == size, so a text ending in a newline has an empty last
    // line, and so does an empty text.
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find('\n', at);
        std::string l = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l == line) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class PostTest : public posttest::PostServer {};

// Item 0 posts a new article, while a reply gives the number of the article it answers. The first
// article of a fresh group gets number 1, which the tests using this form rely on.
const char* const FIRST = "cmd=r_post&gid=1&item=0&subject=Hello+garden&message=First+post";

// Articles posted while the sync of an earlier one is in flight, to one
// group and between to another, go to the article files the sync batches
// hold: written through those, with no error line saying a file was opened
// twice, and all there after a restart.
class HeldSyncPostTest : public posttest::PostServer {
protected:
    // The path is built from the server's directory, which the base class has already constructed.
    // The constructor body then adds the hold to the server's environment; gtest runs it before
    // SetUp. The file gate + ".arm" switches holding on, ".held" shows that a sync is waiting, and
    // gate itself lets it go.
    std::string gate = s.dir.file("gate");
    HeldSyncPostTest() { ktest::libc_hold_syncs(s.env, "/1/i_100.itm", gate); }
};

TEST_F(HeldSyncPostTest, ArticlesPostedWhileASyncIsInFlightShareTheHeldFiles) {
    make_group("Garden+Club");
    make_group("Book+Club");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Row+0&message=Body+0"),
                    "Article Successfully Posted"));
    // Armed only now, so the syncs of the first article and of the two groups pass freely and the
    // article file of group 1 already exists when the held posting comes.
    ASSERT_TRUE(ktest::write_file(gate + ".arm", ""));
    const std::string tok = token("bob");
    // In this order: the one whose sync is held, then the group's file and
    // the other group's in turn while it is.
    const struct {
        int gid, n;
    } posts[] = {{1, 1}, {1, 2}, {2, 3}, {1, 4}, {2, 5}, {1, 6}};
    ktest::Process p[std::size(posts)];
    // The requests run side by side, but each starts only after the body of the one before is in
    // its file. That fixes the order of the writes although the held posting is still without its
    // answer.
    for (size_t i = 0; i < std::size(posts); i++) {
        const std::string body = "Body " + std::to_string(posts[i].n);
        // Started in the background: a posting whose sync is held gets no answer until the gate
        // opens, so waiting for curl here would block the loop.
        ASSERT_TRUE(p[i].start({"/usr/bin/curl", "-s", "-m", "30", "-H", "Pragma: no-cache", "-d",
                                "v1=2.6b&tok=" + tok + "&cmd=r_post&gid=" + std::to_string(posts[i].gid) +
                                    "&item=0&subject=Row&message=" + body,
                                s.url("/kestrum")}));
        if (i == 0) {
            // Without this wait the second posting could arrive before the first one's sync has
            // begun, and the two would not overlap.
            ASSERT_TRUE(
                ktest::wait_until([&] { return ktest::file_exists(gate + ".held"); }, std::chrono::seconds(20)));
        }
        const std::string itm = "items/" + std::to_string(posts[i].gid) + "/i_100.itm";
        // The text is readable in the file before its sync has finished, so this wait ends
        // although the gate is still closed.
        EXPECT_TRUE(ktest::wait_until([&] { return has(file(itm), body); }, std::chrono::seconds(20))) << body;
    }
    // Creating the gate file releases the held sync; only then can the curl processes be waited
    // for.
    ASSERT_TRUE(ktest::write_file(gate, ""));
    for (ktest::Process& one : p) {
        ASSERT_TRUE(one.wait(std::chrono::seconds(30)));
        EXPECT_TRUE(has(one.out(), "Article Successfully Posted")) << one.out();
    }
    const std::string log = file("log/error.log");
    EXPECT_FALSE(has(log, "already opened")) << log;
    // The hold is taken out of the environment before the restart, or the new server would start
    // with it too.
    s.env.clear();
    restart_with(settings);
    for (const auto& post : posts) {
        const std::string text = file("items/" + std::to_string(post.gid) + "/i_100.itm");
        // The blank line in front ties the match to the start of an article's body, and the digit
        // tells the postings apart.
        EXPECT_TRUE(has(text, "\n\nBody " + std::to_string(post.n))) << text;
    }
}

TEST_F(PostTest, ANewArticleIsStoredAndTheLimitsHold) {
    make_group("Garden+Club");
    std::string out = client("alice", FIRST);
    EXPECT_TRUE(has(out, "Article Successfully Posted")) << out;
    // An index file is 36 bytes plus 448 for each record, and holds one record more than there are
    // articles. One article gives 36 + 2 * 448 = 932.
    EXPECT_EQ(size("items/1/i_100.idx"), 932u);
    const std::string text = file("items/1/i_100.itm");
    for (const char* line : {"From: ", "Subject: Hello garden\n", "Date: ", "Message-ID: <1_1_1@", "\n\nFirst post"})
        EXPECT_TRUE(has(text, line)) << line << "\n" << text;
    EXPECT_FALSE(has(text, "NNTP-Posting-Host")) << text; // posted from 127.0.0.1

    const std::string s100(100, 's'), s101(101, 's');
    const struct {
        std::string form;
        const char* answer;
        // The cases run against one file, so the sizes are running totals: the refused subject
        // leaves 932, then each stored article adds 448, giving 1380, 1828 and 2276. Moving or
        // adding a case shifts the later ones.
        size_t idx_after;
    } cases[] = {
        {"subject=" + s101 + "&message=x", "Subject (101 bytes) is too long. Maximum allowed is 100 bytes", 932},
        {"subject=" + s100 + "&message=x", "Article Successfully Posted", 1380},
        {"subject=empty&message=", "Article Successfully Posted", 1828},
        // Header-breaking characters in the subject become blanks.
        {"subject=Hi%0D%0AX-Evil%3A+1&message=x", "Article Successfully Posted", 2276},
    };
    for (const auto& c : cases) {
        out = client("alice", "cmd=r_post&gid=1&item=0&" + c.form);
        EXPECT_TRUE(has(out, c.answer)) << c.form.substr(0, 60) << "\n" << out;
        EXPECT_EQ(size("items/1/i_100.idx"), c.idx_after) << c.form.substr(0, 60);
    }
    const std::string all = file("items/1/i_100.itm");
    // CR and LF are replaced one for one, which is why two blanks follow "Hi". The check below
    // makes sure that the rest did not become a header line of its own.
    EXPECT_TRUE(has(all, "Subject: Hi  X-Evil: 1\n")) << all;
    EXPECT_FALSE(has(all, "\nX-Evil")) << all;
    // Nobody posts to a group that is not there.
    EXPECT_TRUE(has(client("bob", "cmd=r_post&gid=9&item=0&subject=x&message=y"),
                    "You aren't allowed to post to this group"));
}

TEST_F(PostTest, ElevenAttachmentsFailTheWholePostingAndTheStoredTenAreRemoved) {
    make_group("Garden+Club");
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 11; i++) {
        std::string path = s.dir.file("up" + std::to_string(i) + ".txt");
        ktest::write_file(path, "file number " + std::to_string(i) + "\n");
        // The upload fields are named attach, attach2, attach3 up to attach11; there is no
        // attach1.
        files.push_back({i ? "attach" + std::to_string(i + 1) : "attach", path});
    }
    const std::vector<std::string> form = {"cmd=r_post", "gid=1", "item=0", "subject=Pictures", "message=See them"};
    std::string out = client_files("alice", form, files);
    EXPECT_TRUE(has(out, "Too many attachments. Maximum allowed is 10")) << out;
    EXPECT_EQ(size("items/1/i_100.idx"), 0u);
    // Ten files fit before the eleventh breaks the limit, so numbers 1 to 10 would be left behind
    // if a failed posting did not clean up; 11 covers the one over the limit.
    for (int fid = 1; fid <= 11; fid++)
        EXPECT_FALSE(ktest::file_exists(s.dir.file("items/1/f_" + std::to_string(fid) + ".dat"))) << fid;

    // Ten go in; a file of two bytes is passed over without a word.
    const std::string tiny = s.dir.file("tiny.txt");
    ktest::write_file(tiny, "ab");
    // Still eleven upload fields, but the last is now the two-byte file. The posting goes through,
    // so the limit counts attachments taken, not fields sent.
    files.back() = {"attach11", tiny};
    out = client_files("alice", form, files);
    EXPECT_TRUE(has(out, "Article Successfully Posted")) << out;
    const std::string text = file("items/1/i_100.itm");
    size_t lines = 0;
    for (size_t at = 0; (at = text.find("X-Attachment: up", at)) != std::string::npos; at++) lines++;
    EXPECT_EQ(lines, 10u) << text;
    EXPECT_FALSE(has(text, "tiny.txt")) << text;

    // A file name that would end the header line is stored with blanks instead.
    const std::string b = "----kestrumtest";
    // The multipart body is put together by hand so that the file name can carry a bare CR. Each
    // part is the boundary line, its header, a blank line and the value.
    std::string body;
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"v1", "2.6b"}, {"tok", token("alice")}, {"cmd", "r_post"}, {"gid", "1"}, {"item", "0"},
             {"subject", "Named"}, {"message", "see file"}})
        body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"attach\"; filename=\"evil\rX-Evil: 1.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\nsome bytes\r\n--" + b + "--\r\n";
    const std::string path = s.dir.file("multipart.txt");
    ktest::write_file(path, body);
    // With --data-binary curl sends the file byte for byte; -d would strip the CR and LF
    // characters that the multipart format needs. --http0.9 lets curl accept an answer that has no
    // status line.
    out = ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "-m", "20", "-H",
                              "Content-Type: multipart/form-data; boundary=" + b, "--data-binary", "@" + path,
                              s.url("/kestrum")})
              .out;
    EXPECT_TRUE(has(out, "Article Successfully Posted")) << out;
    const std::string named = file("items/1/i_100.itm");
    EXPECT_TRUE(has(named, "X-Attachment: evil X-Evil: 1.txt\n")) << named;
    EXPECT_FALSE(has(named, "\nX-Evil")) << named;

    // An upload under a name that is not read (attach1 beside attach) is not lost unseen.
    out = client_files("alice", {"cmd=r_post", "gid=1", "item=0", "subject=Two", "message=two files"},
                       {{"attach", files[0].second}, {"attach1", files[1].second}});
    EXPECT_TRUE(has(out, "Article Successfully Posted")) << out;
    // The posting succeeds with the one file it took, so the log line is the only trace of the
    // other. It is polled for up to five seconds.
    EXPECT_TRUE(ktest::wait_until(
        [&] { return has(file("log/info.log"), "Attachment field attach1 not taken"); }, std::chrono::seconds(5)))
        << "no such line in log/info.log";
}

TEST_F(PostTest, TheReplyPageQuotesAndPrefixesTheSubjectOnce) {
    make_group("Garden+Club");
    const struct {
        const char* subject;
        // In the lines sent to the desktop client "\c" stands for a colon and "\n" for a line
        // break. An existing prefix keeps its spelling, whereas "Reply soon" only begins with the
        // same letters, has no colon after them and does get one.
        const char* page_subject;
    } cases[] = {
        {"Hello+garden", "subject Re\\cHello garden"},
        {"RE%3A+Roses", "subject RE\\c Roses"},
        {"re%3Atulips", "subject re\\ctulips"},
        {"Reply+soon", "subject Re\\cReply soon"},
    };
    // Articles are numbered as they are posted, so the counter is also the article number: the
    // four cases become 1 to 4, and the article with markup posted later is 5.
    int n = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(has(client("alice", std::string("cmd=r_post&gid=1&item=0&message=Line+one%0ALine+two&subject=") +
                                            c.subject),
                        "Article Successfully Posted"));
        std::string page = client("bob", "cmd=cmd_reply&gid=1&item=" + std::to_string(++n));
        EXPECT_TRUE(has_line(page, c.page_subject)) << page;
    }
    // The quoted text: an attribution line, then every line behind ">".
    std::string page = client("bob", "cmd=cmd_reply&gid=1&item=1");
    EXPECT_TRUE(has(page, "text On ")) << page;
    // The body was posted without a newline at its end, yet the quoted text closes with one.
    EXPECT_TRUE(has(page, " said\\c\\n>Line one\\n>Line two\\n")) << page;
    // The edit page: plain text, the subject unchanged.
    page = client("alice", "cmd=cmd_edit&gid=1&item=1");
    EXPECT_TRUE(has_line(page, "subject Hello garden")) << page;
    EXPECT_TRUE(has_line(page, "edit_item 1")) << page;
    EXPECT_TRUE(has_line(page, "text Line one\\nLine two\\n")) << page;
    // Browsers get the quoted text and the subject encoded.
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=%3Cb%3Ebold&message=%3Cscript%3Ex"),
                    "Article Successfully Posted"));
    page = browser("bob", "cmd=cmd_reply&gid=1&item=5");
    EXPECT_TRUE(has(page, "value=\"Re: &lt;b&gt;bold\"")) << page;
    // The first "&gt;" is the quoting mark and the rest is the body's own markup, both encoded
    // once.
    EXPECT_TRUE(has(page, "&gt;&lt;script&gt;x")) << page;
    EXPECT_FALSE(has(page, "<script>x")) << page;
    EXPECT_TRUE(has(client("bob", "cmd=cmd_reply&gid=1&item=77"), "That item no longer exists - it has been deleted"));
}

TEST_F(PostTest, ARepliesReferencesNameTheThreadsFirstArticleAndTheAnsweredOne) {
    make_group("Garden+Club", "&usenet=garden.club&isnntp=on");
    ASSERT_TRUE(has(client("alice", FIRST), "Article Successfully Posted"));
    ASSERT_TRUE(has(client("bob", "cmd=r_post&gid=1&item=1&subject=Re:Hello&message=two"), "Successfully"));
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=2&subject=Re:Hello&message=three"), "Successfully"));
    const std::string text = file("items/1/i_100.itm");
    EXPECT_TRUE(has(text, "Newsgroups: garden.club\n")) << text;
    // The match runs from the header to the body, so it also requires that nothing follows the
    // ids. Article 2 answers the thread's first article, which is therefore named once and not
    // twice.
    EXPECT_TRUE(std::regex_search(text, std::regex("References: <1_1_1@[^ \n]+>\n\ntwo"))) << text;
    // Article 3 answers 2, so its line holds the first article and then 2, in that order. The last
    // number of an id is the article's.
    EXPECT_TRUE(std::regex_search(text, std::regex("References: <1_1_1@[^ \n]+> <1_1_2@[^ \n]+>\n\nthree"))) << text;
}

TEST_F(PostTest, EditRightsFollowTheSettingAndModeration) {
    make_group("Garden+Club");
    make_group("Moderated+Club", "&ismoderated=on");
    for (const char* gid : {"1", "2"})
        ASSERT_TRUE(has(client("alice", std::string("cmd=r_post&gid=") + gid + "&item=0&subject=Mine&message=m"),
                        "Article Successfully Posted"));
    const struct {
        int setting;
        // Setting 0 allows no edits by the poster, 1 allows them in the plain group only, and 2 in
        // the moderated group as well.
        bool plain, moderated; // alice may edit her own article there
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& c : cases) {
        // The setting is given to the server by a restart. The two articles outlive it, so each
        // round edits the same article 1 of both groups.
        restart_with("users_can_edit_own_posts " + std::to_string(c.setting) + "\n");
        for (int gid : {1, 2}) {
            const bool may = gid == 1 ? c.plain : c.moderated;
            const std::string form =
                "cmd=r_post&gid=" + std::to_string(gid) + "&item=0&edit_item=1&message=edited&subject=Changed";
            // The setting is appended to the subject, so the accepted edits differ between rounds:
            // Changed1, then Changed2.
            std::string out = client("alice", form + std::to_string(c.setting));
            EXPECT_EQ(has(out, "You are not allowed to edit that article"), !may)
                << c.setting << " gid " << gid << "\n" << out;
            EXPECT_TRUE(has(client("bob", form), "You are not allowed to edit that article"));
            EXPECT_TRUE(has(client("admin", form + "A"), "Article Successfully Posted")); // a moderator always may
        }
    }
    // An edit changes the subject and text and keeps the other headers; the number stays.
    const std::string text = file("items/1/i_100.itm");
    // The administrator's edit comes last in every round, so its subject is the one that remains.
    EXPECT_TRUE(has(text, "Subject: ChangedA")) << text;
    EXPECT_TRUE(has(text, "Message-ID: <1_1_1@")) << text;
    EXPECT_TRUE(has(text, "\n\nedited")) << text;
    // Four edits of the plain group's article or more would have grown the file if they were
    // stored as new ones; it still has the size for one article.
    EXPECT_EQ(size("items/1/i_100.idx"), 932u);
}

TEST_F(PostTest, AWaitingArticleIsQuotedOnlyForModeratorsAndItsPoster) {
    make_group("Moderated+Club", "&ismoderated=on");
    ASSERT_TRUE(has(client("alice", FIRST), "Article Successfully Posted"));
    // Bob is neither moderator nor poster, and the answer he gets for a waiting article is the one
    // for a deleted article.
    EXPECT_TRUE(has(client("bob", "cmd=cmd_reply&gid=1&item=1"), "That item no longer exists - it has been deleted"));
    for (const char* user : {"alice", "admin"})
        EXPECT_TRUE(has_line(client(user, "cmd=cmd_reply&gid=1&item=1"), "subject Re\\cHello garden")) << user;
}

TEST_F(PostTest, TestCopiesAreNumberedFromZeroAndNeedTheTestingSetting) {
    make_group("Garden+Club");
    // Without the setting a posting with copies is an ordinary posting.
    ASSERT_TRUE(has(client("admin", "cmd=r_post&gid=1&item=0&subject=Bulk&message=b&num_copies=3"),
                    "Article Successfully Posted"));
    // One article, not three: num_copies is ignored without the setting.
    EXPECT_EQ(size("items/1/i_100.idx"), 932u);
    restart_with("testing true\nmax_daily_posts_per_user -1\n");
    std::string out = client("admin", "cmd=r_post&gid=1&item=0&subject=Bulk&message=b&num_copies=3&new_tpl_style=1");
    EXPECT_TRUE(has(out, "result success")) << out;
    // The ordinary posting and three copies make four articles, and with the one extra record 36 +
    // 5 * 448 = 2276 bytes.
    EXPECT_EQ(size("items/1/i_100.idx"), 36u + 5 * 448);
    const std::string text = file("items/1/i_100.itm");
    // The copy number is added to the subject and to the body alike, with a blank before it.
    for (const char* line : {"Subject: Bulk 0\n", "Subject: Bulk 1\n", "Subject: Bulk 2\n", "\nb 2"})
        EXPECT_TRUE(has(text, line)) << line;
    EXPECT_TRUE(has(client("alice", "cmd=cmd_test_post&gid=1&num_copies=2"), "You must be an administrator"));
}

TEST_F(PostTest, TheNewArticlePageAndTheResultPageForBrowsers) {
    make_group("Garden+Club");
    std::string page = browser("alice", "cmd=cmd_post&gid=1");
    EXPECT_TRUE(has(page, "name=\"r_post\"") || has(page, "value=\"r_post\"")) << page;
    EXPECT_TRUE(has(page, "Garden Club")) << page;
    page = browser("alice", "cmd=r_post&gid=1&item=0&subject=%3Ci%3Ehi&message=x&new_tpl_style=1");
    // The result page repeats the subject, so it has to encode it just as the article pages do.
    EXPECT_TRUE(has(page, "Article Successfully Posted: &lt;i&gt;hi")) << page;
    EXPECT_FALSE(has(page, "<i>hi")) << page;
}

} // namespace

namespace {

// The number the desktop client gets back for a saved draft.
int draft_number(const std::string& reply) {
    // Returns 0 when the reply holds no such line. The checks that the first number is above 0,
    // and each later one above the one before, then fail at once.
    std::smatch m;
    return std::regex_search(reply, m, std::regex("message (\\d+)")) ? std::stoi(m[1].str()) : 0;
}

TEST_F(PostTest, DraftsAreKeptInTheOwnStoreAndReplacedByTheirPosting) {
    make_group("Garden+Club");
    const std::string draft = "cmd=r_post&gid=1&item=0&subject=Half&message=Half+written&save_draft=1";
    const int first = draft_number(client("alice", draft));
    // Saving with draft_mid replaces the first draft but gives the new one a number of its own.
    // The third save names no draft and so stands beside the second.
    const int second = draft_number(client("alice", draft + "&draft_mid=" + std::to_string(first)));
    const int third = draft_number(client("alice", draft));
    ASSERT_GT(first, 0);
    ASSERT_GT(second, first);
    ASSERT_GT(third, second);
    EXPECT_EQ(size("items/1/i_100.idx"), 0u); // a draft is no article
    // Opened again, a draft of a post comes back on the post page of its group.
    const std::string shown = browser("alice", "cmd=show_msg&mid=" + std::to_string(third));
    EXPECT_TRUE(has(shown, "name=\"subject\" id=\"subject\" value=\"Half\"")) << shown;
    EXPECT_TRUE(has(shown, ">Half written\n</textarea>")) << shown;
    // A failed posting keeps its draft, a stored one removes it.
    EXPECT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&message=x&subject=" + std::string(101, 's') +
                                        "&draft_mid=" + std::to_string(third)),
                    "is too long"));
    EXPECT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Whole&message=Done&draft_mid=" +
                                        std::to_string(second)),
                    "Article Successfully Posted"));
    // Cutting the form before "&gid=" leaves just "cmd=r_post", to which a group number that
    // doesn't exist is added. A draft needs an existing group as a posting does.
    EXPECT_TRUE(has(client("alice", draft.substr(0, draft.find("&gid=")) + "&gid=42&subject=x&save_draft=1"),
                    "That discussion group (hid=1 gid=42) does not seem to exist"));
    // The server is stopped before the store is opened, so what is read is what it left behind.
    // The first draft was replaced, the second was posted, and the third outlived its failed
    // posting.
    s.stop();
    serverstore::in_store(s, [&] {
        EXPECT_EQ(umsg_read(2, first), nullptr);
        EXPECT_EQ(umsg_read(2, second), nullptr);
        umsg* kept = umsg_read(2, third);
        ASSERT_NE(kept, nullptr);
        EXPECT_TRUE(has(kept->message ? kept->message : "", "Half written"));
        // The caller owns the record that umsg_read returns; a missing message gives null and
        // needs no free.
        umsg_free(kept);
    });
}

// A post from a draft whose poster goes while the article's sync is under
// way (slowed under strace): the article stands, so its draft goes all the same.
TEST_F(PostTest, TheDraftOfAStoredPostGoesAlsoWhenItsPosterLeftBeforeTheSync) {
    // A missing strace fails the test instead of skipping it, so the case cannot go unchecked
    // unnoticed.
    if (const std::string missing = ktest::missing_tools({"/usr/bin/strace"}); !missing.empty()) GTEST_FAIL() << missing;
    make_group("Garden+Club");
    const int draft =
        draft_number(client("alice", "cmd=r_post&gid=1&item=0&subject=Half&message=Half+written&save_draft=1"));
    ASSERT_GT(draft, 0);
    const std::string trace = s.dir.file("strace.out");
    ktest::Process st;
    // strace attaches to the running server with all its threads and holds each fsync and
    // fdatasync back by 1,500,000 microseconds, that is 1.5 seconds. epoll_wait is traced only so
    // that the file shows when strace is attached.
    ASSERT_TRUE(st.start({"/usr/bin/strace", "-f", "-qq", "-y", "-o", trace, "-e", "trace=fsync,fdatasync,epoll_wait",
                          "-e", "inject=fsync,fdatasync:delay_enter=1500000", "-p", std::to_string(s.proc.pid())}));
    // Posting before strace is attached would let the sync through at full speed, and the poster
    // could not leave ahead of it.
    ASSERT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(trace), "epoll_wait"); }, std::chrono::seconds(10)));
    const std::string form = "v1=2.6b&tok=" + token("alice") +
                             "&cmd=r_post&gid=1&item=0&subject=Whole&message=Done&draft_mid=" + std::to_string(draft);
    const std::string request = "POST /kestrum HTTP/1.1\r\nHost: 127.0.0.1\r\nPragma: no-cache\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(form.size()) + "\r\n\r\n" + form;
    // A raw socket is used in place of curl so that the connection can be closed at a chosen
    // moment, with the answer unread.
    const int fd = ktest::connect_local(s.port);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // The article's sync has begun: the poster leaves before it ends.
    ASSERT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(trace), "i_100.idx>"); }, std::chrono::seconds(10)));
    close(fd);
    // On SIGINT strace detaches and leaves the server running, so the requests that follow are no
    // longer slowed.
    kill(st.pid(), SIGINT);
    ASSERT_TRUE(st.wait(std::chrono::seconds(10)));
    const std::string shown = "cmd=show_msg&mid=" + std::to_string(draft);
    // With the poster gone no answer marks the end of the posting, so the draft is polled for
    // until it disappears.
    EXPECT_TRUE(ktest::wait_until([&] { return !has(browser("alice", shown), "Half written"); },
                                  std::chrono::seconds(10)));
    EXPECT_TRUE(has(browser("alice", "cmd=group_items&hid=1&gid=1"), "Whole"));
    s.stop();
    serverstore::in_store(s, [&] { EXPECT_EQ(umsg_read(2, draft), nullptr); });
}

// What posting accepts is read whole by the article page and the reply page, also after a
// restart; a longer body is refused with its size, whatever the form reader can hold.
TEST_F(PostTest, ALongArticleIsReadWholeAndALongerOneRefused) {
    make_group("Garden+Club");
    // bytes of body in lines of 80, the last one ending in a mark.
    auto body = [](size_t bytes) {
        // The text is built too long, cut to bytes - 12 and closed with the 12 characters of
        // "\nEND-OF-LONG", which gives exactly the size asked for. Every 80th character is
        // overwritten with a newline, so lines have 79 characters and a break.
        std::string b;
        for (int n = 0; b.size() < bytes; n++) b += "line" + std::to_string(n) + std::string(80, 'x');
        b.resize(bytes - 12);
        for (size_t at = 79; at < b.size(); at += 80) b[at] = '\n';
        return b + "\nEND-OF-LONG";
    };
    auto post_body = [&](const std::string& text) {
        std::string encoded;
        // Only the newlines need encoding, as the rest is letters, digits and "-". The limit
        // applies to the decoded article: "%0A" takes three bytes in the form but counts as one.
        for (char c : text) encoded += c == '\n' ? "%0A" : std::string(1, c);
        const std::string form = s.dir.file("form.txt");
        // The form goes through a file because Linux limits a single command-line argument to 128
        // KiB, which the body of 150,000 bytes exceeds.
        ktest::write_file(form, "v1=2.6b&tok=" + token("alice") + "&cmd=r_post&gid=1&item=0&subject=Long&message=" +
                                    encoded);
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "20", "-H", "Pragma: no-cache", "--data-binary",
                                   "@" + form, s.url("/kestrum")})
            .out;
    };
    const std::string long_body = body(90000);
    ASSERT_EQ(long_body.size(), 90000u);
    EXPECT_TRUE(has(post_body(long_body), "Article Successfully Posted"));
    const size_t idx = size("items/1/i_100.idx");
    // 100,001 is the first size over the limit and 150,000 lies well beyond it. Both must be
    // refused with their exact size and leave the index file as it was.
    for (size_t bytes : {100001u, 150000u}) {
        const std::string out = post_body(body(bytes));
        const std::string shown = bytes == 100001u ? "100,001" : "150,000";
        EXPECT_TRUE(has(out, "Your article (" + shown + " bytes) is too large. Maximum allowed is 100,000 bytes"))
            << out.substr(0, 500);
        EXPECT_EQ(size("items/1/i_100.idx"), idx) << bytes;
    }
    // The first run reads the article from the server that stored it, the second from a restarted
    // one. The mark at the very end shows that nothing was cut off, and ">" in front of it that
    // the last line is quoted too.
    for (int run = 0; run < 2; run++) {
        const std::string page = client("bob", "cmd=group_item&gid=1&item=1");
        EXPECT_TRUE(has(page, "END-OF-LONG")) << page.substr(0, 500);
        EXPECT_FALSE(has(page, "bfsz")) << page.substr(0, 500);
        const std::string reply = client("bob", "cmd=cmd_reply&gid=1&item=1");
        EXPECT_TRUE(has(reply, ">END-OF-LONG")) << reply.substr(0, 500);
        EXPECT_FALSE(has(client("bob", "cmd=group_item&gid=1&item=2"), "END-OF-LONG"));
        restart_with("");
    }
}

// A browser's post is answered posted only once both files of its bucket
// are on disk; a failed sync cuts it back and the page never says posted.
TEST_F(PostTest, ABrowserPostIsOnDiskBeforeItIsAnsweredPosted) {
    make_group("Garden+Club");
    for (const char* fault : {"fsync:i_100.itm:1:EIO", "fsync:i_100.idx:1:EIO"}) {
        SCOPED_TRACE(fault);
        // The server gets the fault through its environment, so it has to be set before the
        // restart. It strikes the first posting only: the second, to the same server, goes
        // through.
        s.env["KESTRUM_FAIL"] = fault;
        restart_with("");
        const std::string lost = std::string("Lost+") + (strstr(fault, "itm") ? "text" : "record");
        std::string out = browser("alice", "cmd=r_post&gid=1&item=0&subject=" + lost + "&message=x");
        EXPECT_FALSE(has(out, "Article Successfully Posted")) << out;
        // The second subject contains the first, "Kept Lost text" beside "Lost text", so the
        // checks below have to tell the two apart.
        out = browser("alice", "cmd=r_post&gid=1&item=0&subject=Kept+" + lost + "&message=y");
        EXPECT_TRUE(has(out, "Article Successfully Posted")) << out;
        s.env.erase("KESTRUM_FAIL");
        restart_with("");
        const std::string list = browser("alice", "cmd=group_items&hid=1&gid=1");
        std::string shown = lost;
        // Position 4 is the "+" of the form encoding; the list shows a blank there.
        shown[4] = ' ';
        EXPECT_TRUE(has(list, "Kept " + shown)) << list;
        // A subject shown on its own would directly follow the ">" of a tag, while in the kept
        // article "Kept " stands in between.
        EXPECT_FALSE(has(list, ">" + shown)) << list;
        // "Kept " has five characters, so the first place the lost subject is found must be inside
        // the kept one. An entry of the lost article further up the list would move it.
        EXPECT_EQ(list.find(shown), list.find("Kept " + shown) + 5) << list;
    }
}

// A post whose bucket cannot be synced gets the failure page, from a
// browser and from the desktop client alike, and is gone after a restart.
TEST_F(PostTest, APostWhoseSyncFailsIsAnsweredPostingFailed) {
    make_group("Garden+Club");
    const struct {
        const char* fault;
        // Chooses who posts: the desktop client with its token or a browser with name and
        // password. Both must get the failure page.
        bool from_client;
    } cases[] = {
        {"fsync:i_100.itm:1:EIO", false},
        {"fsync:i_100.idx:1:EIO", false},
        {"fsync:i_100.idx:1:EIO", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.from_client ? " client" : " browser"));
        s.env["KESTRUM_FAIL"] = c.fault;
        restart_with("");
        // A number per round keeps the subjects apart, since the articles stored in earlier rounds
        // stay in the same group.
        const std::string lost = "Unsynced" + std::to_string(++n);
        const std::string form = "cmd=r_post&gid=1&item=0&subject=" + lost + "&message=x";
        std::string out = c.from_client ? client("alice", form) : browser("alice", form);
        EXPECT_TRUE(has(out, "Posting Failed - ")) << out;
        EXPECT_TRUE(has(out, "sync failed")) << out;
        EXPECT_FALSE(has(out, "Article Successfully Posted")) << out;
        // The server goes on answering on the same terms.
        out = browser("alice", "cmd=r_post&gid=1&item=0&subject=After" + lost + "&message=y");
        EXPECT_TRUE(has(out, "Article Successfully Posted")) << out;
        s.env.erase("KESTRUM_FAIL");
        restart_with("");
        const std::string list = browser("alice", "cmd=group_items&hid=1&gid=1");
        EXPECT_TRUE(has(list, "After" + lost)) << list;
        // "AfterUnsynced1" contains "Unsynced1", so the ">" in front limits the search to a
        // subject that begins with the lost one.
        EXPECT_FALSE(has(list, ">" + lost)) << list;
    }
}

} // namespace
