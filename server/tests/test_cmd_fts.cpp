// The full-text search page on a real server with its index writer running
// beside it: what a user finds, what he may not find, the deletion from a
// result page and the writer's stop in the middle of a queue.
#include "cmd_fts.h"
#include "ftslib.h"
#include "post_fixture.h"
#include "testsupport.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using posttest::has;
using namespace std::chrono_literals;

TEST(FtSplitTerms, QuotesKeepTermsWholeAndSeparatorsCut) {
    const struct {
        const char* text;
        int max;
        std::vector<std::string> terms;
    } cases[] = {
        {"\"red car\" blue", 20, {"red car", "blue"}},
        {"ab\"c d\"", 20, {"c d"}}, // what came before the quote is dropped
        {"  one,,two  three ", 20, {"one", "two", "three"}},
        {"\"\" x", 20, {"", "x"}}, // an empty quoted term is a term
        {"\"open quote", 20, {}},
        {",;!()", 20, {}},
        {"a b c d", 2, {"a", "b"}},
        {"", 20, {}},
    };
    for (const auto& c : cases) {
        char* out[20];
        int n = split_terms(c.text, out, c.max, fts_white_space());
        std::vector<std::string> got(out, out + n);
        EXPECT_EQ(got, c.terms) << c.text;
    }
}

std::string fts_bin() { return ktest::bin_path("kestrumfts"); }

class FtSearch : public posttest::PostServer {
protected:
    std::string more_settings;
    void SetUp() override {
        settings = "max_daily_posts_per_user 100000\n" + more_settings;
        ASSERT_EQ(symlink(fts_bin().c_str(), s.dir.file("kestrumfts").c_str()), 0);
        PostServer::SetUp();
    }
    std::string search(const std::string& user, const std::string& form) {
        return browser(user, "cmd=ft_search&" + form);
    }
    // Result rows of a search page: the subjects linked to their articles.
    std::string fts_files() {
        std::string names;
        for (const auto& e : std::filesystem::directory_iterator(s.dir.file("fts")))
            names += e.path().filename().string() + " ";
        return names;
    }
    static int rows(const std::string& page) {
        int n = 0;
        for (size_t at = 0; (at = page.find("<tr class=\"result\">", at)) != std::string::npos; at++) n++;
        return n;
    }
    // Waits until the writer has made the word searchable (posted, queued,
    // written, switched).
    bool found_within(const std::string& user, const std::string& form, const std::string& text) {
        return ktest::wait_until([&] { return has(search(user, form), text); }, 30s);
    }
};

// One hit a page, so a next page is there to be told of.
class FtSearchPaged : public FtSearch {
protected:
    void SetUp() override {
        more_settings = "fts_page_size 1\n";
        FtSearch::SetUp();
    }
    static std::vector<std::string> hit_lines(const std::string& page) {
        std::vector<std::string> out;
        std::istringstream in(page);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind("ft ", 0) == 0) out.push_back(line);
        }
        return out;
    }
};

// The writer process the server started: the server's child named kestrumfts.
pid_t writer_pid(pid_t server) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = ktest::read_file(e.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos || !has(stat.substr(0, close), "(kestrumfts")) continue;
        char state = 0;
        int ppid = 0;
        if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == server && state != 'Z')
            return static_cast<pid_t>(std::stoi(name));
    }
    return 0;
}

TEST_F(FtSearch, AKilledWriterIsLoggedAndStartedAgain) {
    make_group("Garden+Club");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Zucchini+harvest&message=zucchini"),
                    "Article Successfully Posted"));
    ASSERT_TRUE(found_within("alice", "search_string=zucchini", "Zucchini harvest"));
    const pid_t old = writer_pid(s.proc.pid());
    ASSERT_GT(old, 0);
    ASSERT_EQ(kill(old, SIGKILL), 0);

    const std::string line = "The fts writer (pid " + std::to_string(old) + ") ended; starting it again in 5 seconds";
    EXPECT_TRUE(ktest::wait_until([&] { return has(ktest::read_file(s.dir.file("log/info.log")), line); }, 10s));
    pid_t now = 0;
    EXPECT_TRUE(ktest::wait_until(
        [&] {
            now = writer_pid(s.proc.pid());
            return now > 0 && now != old && ktest::file_exists(s.dir.file("fts/fwriter.active"));
        },
        20s));
    // Articles posted from here on are indexed by the new writer.
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Marrow+note&message=marrow"),
                    "Article Successfully Posted"));
    EXPECT_TRUE(found_within("alice", "search_string=marrow", "Marrow note"));
}

TEST_F(FtSearch, UsersFindTheArticlesTheyMayReadAndNeverChatLines) {
    make_group("Garden+Club");
    make_group("Secret+Garden", "&isprivate=on");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Zucchini+harvest&message=zucchini+everywhere"),
                    "Article Successfully Posted"));
    ASSERT_TRUE(has(client("admin", "cmd=r_post&gid=2&item=0&subject=Hidden+zucchini&message=zucchini+secrets"),
                    "Article Successfully Posted"));
    ASSERT_TRUE(has(client("alice", "r_newchat=1&title=Tea+Room"), "3"));
    client("alice", "cmd=cmd_chat_say&gid=3&message=zucchini&is_chat_listening=1");

    ASSERT_TRUE(found_within("alice", "search_string=zucchini", "Zucchini harvest"));
    ASSERT_TRUE(found_within("admin", "search_string=zucchini&match_groups=Secret+Garden&match_groups_exact=on",
                             "Hidden zucchini"));
    std::string page = search("bob", "search_string=zucchini");
    EXPECT_EQ(rows(page), 1) << page; // neither the private article nor the chat line
    EXPECT_TRUE(has(page, "Zucchini harvest"));
    // Naming the private group does not open it.
    page = search("bob", "search_string=zucchini&match_groups=Secret+Garden&match_groups_exact=on");
    EXPECT_EQ(rows(page), 0) << page;
    EXPECT_FALSE(has(page, "Hidden zucchini"));
    // A plain title with a news name after it still names the group.
    page = search("alice", "search_string=zucchini&match_groups=Garden+Club+(garden.club)&match_groups_exact=on");
    EXPECT_EQ(rows(page), 1) << page;
    // Subject only, sender only, a partial word, both words.
    const struct {
        const char* form;
        int rows;
    } cases[] = {
        {"search_string=harvest&match_type=1", 1}, {"search_string=everywhere&match_type=1", 0},
        {"search_string=alice&match_type=2", 1},   {"search_string=zucch", 0},
        {"search_string=zucch&match_partial_words=on", 1},
        {"search_string=zucchini+harvest&match_all=on", 1}, {"search_string=zucchini+pumpkin&match_all=on", 0},
        {"search_string=zucchini+pumpkin", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(search("alice", c.form)), c.rows) << c.form;
    // A search text given back on the page is text, never markup.
    page = search("alice", "search_string=%3Cscript%3Ex%3C%2Fscript%3E");
    EXPECT_FALSE(has(page, "<script>x")) << page;
    EXPECT_TRUE(has(page, "&lt;script&gt;x")) << page;

    // The admin deletes it from the result page and gets the search again.
    page = browser("admin", "cmd=cmd_delete_multi2&search_string=zucchini&c_i_1=on&c_del_1=1_1");
    EXPECT_TRUE(has(page, "Successfully deleted 1 articles (failed to delete 0 articles)")) << page;
    EXPECT_TRUE(has(page, "name=\"search_string\" value=\"zucchini\"")) << page;
    EXPECT_FALSE(has(page, "Zucchini harvest")) << page;

    // The daily run hands the deletion to the writer, which drops it from the
    // index (what the daily run itself removes waits for the next day).
    ASSERT_TRUE(has(client("admin", "cmd=cmd_daily_now"), "Starting daily operations now"));
    ASSERT_TRUE(ktest::wait_until(
        [&] {
            return !ktest::file_exists(s.dir.file("fts/expire.del")) &&
                   !ktest::file_exists(s.dir.file("fts/expire.do")) &&
                   !ktest::file_exists(s.dir.file("fts/switch.fts"));
        },
        30s))
        << fts_files();
    s.stop();
    fts_main_init(s.dir.path().c_str(), 1, nullptr, nullptr, nullptr, nullptr, ini_fts_lookup, nullptr);
    ASSERT_TRUE(fts_open());
    ASSERT_TRUE(fts_word_open());
    const fts_word_entry* e = fts_index_find("harvest");
    fts_hit* hits = e ? fts_read_do(e, 1000) : nullptr;
    EXPECT_EQ(hits, nullptr) << "the deleted article is still indexed";
    fts_read_free(hits);
    fts_main_free();
    fts_background_reset();
}

TEST_F(FtSearch, PagesOfHitsAndTheSwitchedOffSearch) {
    make_group("Garden+Club");
    client("admin", "cmd=cmd_test_post&gid=1&num_copies=21&subject=Marrow+note&message=marrow+seeds");
    ASSERT_TRUE(found_within("alice", "search_string=marrow", "Marrow note"));
    // The writer may have taken 20 of the 21 when the first page fills: wait
    // for the last one on the second page.
    ASSERT_TRUE(ktest::wait_until([&] { return rows(search("alice", "search_string=marrow&from=20")) == 1; }, 30s));
    std::string page = search("alice", "search_string=marrow");
    EXPECT_EQ(rows(page), 20);
    EXPECT_TRUE(has(page, "name=\"from\" value=\"20\"")) << page; // the next page
    page = search("alice", "search_string=marrow&from=20");
    EXPECT_EQ(rows(page), 1);
    EXPECT_TRUE(has(page, "name=\"from\" value=\"0\"")) << page; // the previous page
    EXPECT_EQ(rows(search("alice", "search_string=marrow&from=1500")), 0); // searched from 1000

    // The manager throws the index away and every article is queued again.
    EXPECT_TRUE(has(client("admin", "cmd=cmd_fts_index_all"), "Starting full text search indexing now")) << s.dir.path();
    EXPECT_TRUE(ktest::wait_until([&] { return rows(search("alice", "search_string=marrow")) == 20; }, 30s));
    EXPECT_FALSE(has(client("alice", "cmd=cmd_fts_index_all"), "Starting full text")); // the manager's only

    restart_with("fts_enabled false\n");
    EXPECT_TRUE(has(search("alice", "search_string=marrow"), "Full Text Searching is not enabled on this server"));
    EXPECT_TRUE(has(client("admin", "cmd=cmd_fts_index_all"), "Full Text Searching is not enabled on this server"));
}

// A writer told to stop in the middle of a queue notes in upto.fts how far it
// got and leaves add.fts; the next writer goes on from there.
TEST(FtsWriterResume, TheNextWriterGoesOnWhereTheStoppedOneLeftTheQueue) {
    ktest::TempDir dir;
    const int articles = 200, done = 120;
    fts_main_init(dir.path().c_str(), 1, nullptr, nullptr, nullptr, nullptr, ini_fts_lookup, nullptr);
    long upto = 0;
    for (int i = 1; i <= articles; i++) {
        const std::string text = "Subject: Note " + std::to_string(i) + "\nFrom: alice\n\nmarrow seeds";
        ASSERT_TRUE(fts_add_queue(1, i, text.c_str()));
        if (i <= done) upto += 12 + static_cast<long>(text.size());
    }
    ASSERT_TRUE(fts_add_queue_tell_index_write());
    ASSERT_TRUE(fts_add_queue_do(0));
    fts_main_free();
    fts_background_reset();
    ASSERT_TRUE(fts_write_text("upto.fts", std::to_string(upto).c_str()));

    // The options the server gives it, with the debug lines on.
    std::vector<std::string> argv = {fts_bin(), "bstart", dir.path()};
    for (int i = 0; i < FTS_NOPTIONS; i++) argv.insert(argv.end(), {std::to_string(i), i == 9 ? "2" : ini_fts_lookup(i)});
    ktest::Process writer;
    ASSERT_TRUE(writer.start(argv));
    ASSERT_TRUE(ktest::wait_until(
        [&] { return !ktest::file_exists(dir.file("fts/add.fts")) && !ktest::file_exists(dir.file("fts/upto.fts")); },
        30s));
    ASSERT_TRUE(ktest::write_file(dir.file("fts/fwriter.exit"), "x"));
    ASSERT_TRUE(writer.wait(30s));
    const std::string log = ktest::read_file(dir.file("log/fts.log"));
    EXPECT_TRUE(has(log, "continuing from " + std::to_string(upto))) << log.substr(0, 2000);

    // The articles after the mark, each once; none of those before it.
    fts_main_init(dir.path().c_str(), 1, nullptr, nullptr, nullptr, nullptr, ini_fts_lookup, nullptr);
    fts_doswitch(); // the writer's new version, as the server takes it
    ASSERT_TRUE(fts_open());
    ASSERT_TRUE(fts_word_open());
    const fts_word_entry* e = fts_index_find("marrow");
    ASSERT_TRUE(e);
    fts_hit* hits = fts_read_do(e, articles * 2);
    std::vector<int> seen(articles + 1, 0);
    for (fts_hit* h = hits; h; h = h->next)
        if (h->num >= 1 && h->num <= articles) seen[h->num]++;
    EXPECT_EQ(std::count(seen.begin() + 1, seen.begin() + done + 1, 0), done);
    EXPECT_EQ(std::count(seen.begin() + done + 1, seen.end(), 1), articles - done);
    fts_read_free(hits);
    fts_main_free();
    fts_background_reset();
}

} // namespace

namespace {

// The desktop client's page: the estimate of all matches, whether a next page
// follows, and a line per hit with its group id, article number, group title,
// subject, sender and date, a ":" inside a value written "\\c".
TEST_F(FtSearchPaged, TheClientPageGivesTheTotalTheNextPageAndALinePerHit) {
    make_group("Garden+Club");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Zucchini+harvest&message=zucchini+everywhere"),
                    "Article Successfully Posted"));
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Zucchini%3A+a+recipe&message=zucchini+bread"),
                    "Article Successfully Posted"));
    ASSERT_TRUE(ktest::wait_until(
        [&] { return has(client("alice", "cmd=ft_search&from=0&search_string=zucchini"), "total 2"); }, 30s));

    const std::string first = client("alice", "cmd=ft_search&from=0&search_string=zucchini");
    EXPECT_TRUE(has(first, "result success")) << first;
    EXPECT_TRUE(has(first, "\nis_more true")) << first;
    const std::string second = client("alice", "cmd=ft_search&from=1&search_string=zucchini");
    EXPECT_TRUE(has(second, "total 2")) << second;
    EXPECT_FALSE(has(second, "is_more")) << second;
    std::vector<std::string> hits = hit_lines(first);
    const std::vector<std::string> more = hit_lines(second);
    hits.insert(hits.end(), more.begin(), more.end());
    ASSERT_EQ(hits.size(), 2u) << first << second;
    std::sort(hits.begin(), hits.end());
    // The date is the post's date and time, its ":" escaped too.
    const std::regex line("ft 1:([12]):Garden Club:(Zucchini harvest|Zucchini\\\\c a recipe):Alice:[^:]+\\\\c[^:]+");
    std::smatch m1, m2;
    ASSERT_TRUE(std::regex_match(hits[0], m1, line)) << hits[0];
    ASSERT_TRUE(std::regex_match(hits[1], m2, line)) << hits[1];
    EXPECT_NE(m1[1].str(), m2[1].str());
    EXPECT_NE(m1[2].str(), m2[2].str());
    // The words of the earlier form of this page are gone.
    for (const std::string& page : {first, second})
        for (const char* old_word : {"\nmatches ", "\nhit ", "\nmore true"}) EXPECT_FALSE(has(page, old_word)) << page;

    const std::string none = client("alice", "cmd=ft_search&from=0&search_string=pumpkin");
    EXPECT_TRUE(has(none, "total 0")) << none;
    EXPECT_TRUE(hit_lines(none).empty()) << none;
    EXPECT_FALSE(has(none, "is_more")) << none;
}

} // namespace

namespace {

// Articles posted after the index has taken its first ones are found too,
// by a word the index had not met before: the writer's full write-out is
// minutes away then, so only its round's own hash index update makes them
// findable within the wait.
TEST_F(FtSearch, AnArticlePostedAfterTheFirstIndexingIsFoundToo) {
    make_group("Garden+Club");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Pumpkin+harvest&message=pumpkin+everywhere"),
                    "Article Successfully Posted"));
    ASSERT_TRUE(found_within("alice", "search_string=pumpkin", "Pumpkin harvest"));
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Zucchini+harvest&message=zucchini+everywhere"),
                    "Article Successfully Posted"));
    EXPECT_TRUE(found_within("alice", "search_string=zucchini", "Zucchini harvest")) << fts_files();
}

} // namespace

namespace {

// Rows of hits in two groups, one group after the other: each names its own
// group and links to its list, also where the group changes between rows.
TEST_F(FtSearch, RowsOfHitsInTwoGroupsNameEachItsOwnGroup) {
    make_group("Garden+Club");
    make_group("Kitchen+Corner");
    for (const char* post : {"gid=1&item=0&subject=Zucchini+harvest&message=zucchini+everywhere",
                             "gid=2&item=0&subject=Zucchini+bread&message=zucchini+flour",
                             "gid=1&item=0&subject=Zucchini+flowers&message=zucchini+blooms"})
        ASSERT_TRUE(has(client("alice", std::string("cmd=r_post&") + post), "Article Successfully Posted"));
    std::string page;
    ASSERT_TRUE(ktest::wait_until(
        [&] { return rows(page = search("alice", "search_string=zucchini&sort_by=group")) == 3; }, 30s))
        << page;
    const std::regex row("cmd=group_item&amp;gid=(\\d+)&amp;[^>]*>([^<]*)</a></td>\\s*<td>[^<]*</td><td><a "
                         "href=\"[^\"]*cmd=group_items&amp;gid=(\\d+)&amp;[^\"]*\">([^<]*)</a>");
    const char* const names[] = {"", "Garden Club", "Kitchen Corner"};
    std::vector<std::string> seen;
    for (std::sregex_iterator m(page.begin(), page.end(), row), end; m != end; ++m) {
        const int gid = std::stoi((*m)[1].str());
        ASSERT_TRUE(gid == 1 || gid == 2) << (*m)[0];
        EXPECT_EQ((*m)[3].str(), (*m)[1].str()) << (*m)[0];
        EXPECT_EQ((*m)[4].str(), names[gid]) << (*m)[0];
        seen.push_back((*m)[1].str());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "1", "2"})) << page;
}

// The points of a word as a reader that opens the index afresh finds them:
// what the writer has published so far.
int published(const std::string& folder, const char* word) {
    fts_main_init(folder.c_str(), 1, nullptr, nullptr, nullptr, nullptr, ini_fts_lookup, nullptr);
    int n = 0;
    if (fts_open() && fts_word_open())
        if (const fts_word_entry* e = fts_index_find(word)) {
            fts_hit* hits = fts_read_do(e, 1000);
            for (const fts_hit* h = hits; h; h = h->next) n++;
            fts_read_free(hits);
        }
    fts_main_free();
    fts_background_reset();
    return n;
}

// The server keeps its index files open from one search to the next. Once
// the writer has published an article, the next searches find it within a
// second: by a word already indexed (its records change in place) and by a
// new one (the hash index is a new file).
TEST_F(FtSearch, KeptIndexFilesFollowWhatTheWriterPublishes) {
    make_group("Garden+Club");
    ASSERT_TRUE(has(client("alice", "cmd=r_post&gid=1&item=0&subject=Pumpkin+harvest&message=pumpkin+everywhere"),
                    "Article Successfully Posted"));
    ASSERT_TRUE(found_within("alice", "search_string=pumpkin", "Pumpkin harvest"));
    const struct {
        const char *subject, *word;
        int points;
    } cases[] = {{"Pumpkin+soup", "pumpkin", 2}, {"Zucchini+bread", "zucchini", 1}};
    for (const auto& c : cases) {
        // A search just before, so that the files are held through the change.
        ASSERT_TRUE(has(client("alice", std::string("cmd=ft_search&from=0&search_string=") + c.word),
                        "total " + std::to_string(c.points - 1)));
        ASSERT_TRUE(has(client("alice", std::string("cmd=r_post&gid=1&item=0&subject=") + c.subject + "&message=" +
                                            c.word + "+again"),
                        "Article Successfully Posted"));
        ASSERT_TRUE(ktest::wait_until([&] { return published(s.dir.path(), c.word) == c.points; }, 30s))
            << c.word << "\n" << fts_files();
        EXPECT_TRUE(ktest::wait_until(
            [&] {
                return has(client("alice", std::string("cmd=ft_search&from=0&search_string=") + c.word),
                           "total " + std::to_string(c.points));
            },
            1s))
            << c.word;
    }
}

} // namespace
