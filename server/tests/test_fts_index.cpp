// Full-text index library in-process on a temporary data folder: the word
// rules, point chains, the hash index, the server's queue and its hand-over,
// indexing articles in write mode and finding them in read mode, expiry and
// the switch to new file versions.
#include "ftslib.h"

#include "timer.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

int64_t clock_now = 1700000000;
int64_t test_clock() { return clock_now; }

std::string opts[FTS_NOPTIONS];
const char* lookup(int n) { return n >= 0 && n < FTS_NOPTIONS ? opts[n].c_str() : ""; }

void default_options() {
    const char* def[FTS_NOPTIONS] = {"Subject: Keywords: From: Summary: Newsgroups: X-Attachment:",
                                     "1000", "10%", "", "true", "", "true", "true", "false", "0", "4", ""};
    for (int i = 0; i < FTS_NOPTIONS; i++) opts[i] = def[i];
}

int exit_calls, exit_after;
int exit_check() { return ++exit_calls > exit_after; }

std::vector<std::pair<int, int>> points(fts_hit* hits) {
    std::vector<std::pair<int, int>> v;
    for (fts_hit* h = hits; h; h = h->next) v.emplace_back(h->group, h->num);
    return v;
}

std::string article(const std::string& subject, const std::string& body) {
    return "From: alice\nSubject: " + subject + "\nDate: Tue, 14 Nov 2023 10:00:00 +0000\n\n" + body;
}

class Fts : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        default_options();
        // Upkeep times another test's run left would lie ahead of this clock.
        fts_background_reset();
        time_set_system_clock_hook(test_clock);
        clock_now = 1700000000;
        std::filesystem::create_directories(dir.file("fts"));
    }
    void TearDown() override {
        close();
        time_set_system_clock_hook(nullptr);
    }
    void open(int isread, int (*is_exit)() = nullptr) {
        fts_main_init(dir.path().c_str(), isread, nullptr, nullptr, nullptr, nullptr, lookup, is_exit);
    }
    void close() {
        fts_main_free();
        fts_background_reset();
    }
    std::string path(const char* name) const { return dir.file(std::string("fts/") + name); }
    bool exists(const char* name) const { return ktest::file_exists(path(name)); }
    // The points of a word as the server finds them through the hash index.
    std::vector<std::pair<int, int>> find(const char* word, int* score = nullptr) {
        char w[64];
        strcpy(w, word);
        fts_fix_word(w);
        fts_open();
        fts_word_open();
        const fts_word_entry* e = fts_index_find(w);
        std::vector<std::pair<int, int>> v;
        if (e) {
            fts_hit* hits = fts_read_do(e, 10000);
            v = points(hits);
            if (score && hits) *score = hits->score;
            fts_read_free(hits);
        }
        fts_flush_files();
        return v;
    }
    void tick() {
        clock_now += 10;
        fts_background();
    }
};

struct fix_case {
    const char* token;
    const char* word; // nullptr: not a word
    const char* opt6;
    const char* opt7;
};

TEST_F(Fts, FixWordTable) {
    const fix_case cases[] = {
        {"Hello", "hello", "true", "true"},
        {"e-mail", "e_mail", "true", "true"},
        {"x.y.", "x_y", "true", "true"},
        {"foo_", "foo", "true", "true"},
        {"abcdefghijkl", "abcdefghijkl", "true", "true"},
        {"abcdefghijklm", "abcdefghijkl", "true", "true"},
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijkl", "true", "true"},
        {"abcdefghijklmnopqrstuvwxyz", nullptr, "true", "true"},
        {"a", nullptr, "true", "true"},
        {"a?", "a", "true", "true"},
        {"ab", "ab", "true", "true"},
        {"", nullptr, "true", "true"},
        {"?ab", nullptr, "true", "true"},
        {"abc22", "abc", "false", "false"},
        {"abc22", "abc22", "true", "false"},
        {"abc22", "abc22", "false", "true"},
        {"caf\xe9s", "caf\xe9s", "true", "true"},
        {"caf\xe9s", "caf", "true", "false"},
        {"it's", "it", "true", "true"},
        {"Don't", "don", "true", "false"},
    };
    for (const auto& c : cases) {
        opts[6] = c.opt6;
        opts[7] = c.opt7;
        open(1);
        char buf[64];
        strcpy(buf, c.token);
        int ok = fts_fix_word(buf);
        EXPECT_EQ(ok, c.word ? 1 : 0) << c.token << " 6=" << c.opt6 << " 7=" << c.opt7;
        if (c.word && ok) {
            EXPECT_STREQ(buf, c.word) << c.token;
        }
        close();
    }
}

TEST_F(Fts, OptionsComeFromTheConfFileFirst) {
    ktest::write_file(dir.file("fts/fts.conf"), "# comment\n\nITEM_WORDS 20\nindex_numbers untrue\nbogus 1\nword_max\n");
    open(1);
    EXPECT_STREQ(fts_ini(1), "20");
    EXPECT_TRUE(fts_true(6)); // containment of "true" is enough
    EXPECT_STREQ(fts_ini(2), "10%");
    EXPECT_TRUE(fts_true(4));
    EXPECT_EQ(fts.psize, 9);
    EXPECT_STREQ(fts.file_point, "pointx.fts");
    EXPECT_EQ(fts.max_groups, 60000);
}

TEST_F(Fts, EmptyHashIndex) {
    open(0);
    fts_index_write();
    std::string h1 = ktest::read_file(path("hash1.fts"));
    std::string h2 = ktest::read_file(path("hash2.fts"));
    ASSERT_EQ(h1.size(), 80000u);
    ASSERT_EQ(h2.size(), 80000u);
    for (int b = 0; b < FTS_HASH_SIZE; b++) {
        int32_t v;
        uint32_t start;
        memcpy(&v, h2.data() + 4 * b, 4);
        memcpy(&start, h1.data() + 4 * b, 4);
        ASSERT_EQ(v, -1) << b;
        ASSERT_EQ(start, 4u * b) << b;
    }
}

TEST_F(Fts, ChainChunks) {
    open(0);
    ASSERT_TRUE(fts_open());
    ASSERT_TRUE(fts_word_open());
    fts_word_entry* e = fts_word_add("apple");
    ASSERT_TRUE(e);
    auto hits = [](int from, int to) {
        fts_hit* list = nullptr;
        for (int n = to; n >= from; n--) {
            auto* h = static_cast<fts_hit*>(r_malloc(sizeof(fts_hit)));
            *h = {3, n, 5, 19000, list};
            list = h;
        }
        return list;
    };
    // First append: a chunk at the end of the file, no link written before it;
    // k = (count + n) / 5 = (2 + 3) / 5, at least 5: four empty slots and the closing link.
    fts_hit* first = hits(1, 3);
    fts_cache_write_one(fts.fpoint, fts.fwords, e, first);
    fts_read_free(first);
    EXPECT_EQ(e->head, 0);
    EXPECT_EQ(e->tail, 27);
    EXPECT_EQ(e->free, 4);
    EXPECT_EQ(e->count, 2);
    EXPECT_EQ(fts.point_upto, 8 * 9);
    fts_hit* got = fts_read_do(e, 10000);
    EXPECT_EQ(points(got), (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {3, 3}}));
    EXPECT_EQ(got->day, 19000);
    fts_read_free(got);
    // Six more: four fill the chunk, the fifth overwrites its closing link with a link to a new chunk.
    fts_hit* more = hits(4, 9);
    fts_cache_write_one(fts.fpoint, fts.fwords, e, more);
    fts_read_free(more);
    fts_flush_files();
    std::string data = ktest::read_file(path("pointx.fts"));
    ASSERT_GE(data.size(), 81u);
    uint16_t g;
    int32_t to;
    memcpy(&g, data.data() + 63, 2);
    memcpy(&to, data.data() + 65, 4);
    EXPECT_EQ(g, FTS_GROUP_LINK);
    EXPECT_EQ(to, 72);
    // count 8, n 6: (8 + 6) / 5 = 2, at least 5.
    EXPECT_EQ(e->free, 4 - 0);
    EXPECT_EQ(data.size(), 72u + 9u * (2 + 5));
    fts_open();
    fts_word_open();
    got = fts_read_do(e, 10000);
    std::vector<std::pair<int, int>> want;
    for (int n = 1; n <= 9; n++) want.emplace_back(3, n);
    EXPECT_EQ(points(got), want);
    fts_read_free(got);
    // The word record on disk carries the chain.
    fts_word_entry back;
    ASSERT_TRUE(fts_read_word(e->offset, &back));
    EXPECT_EQ(back.head, 0);
    EXPECT_EQ(back.tail, e->tail);
    EXPECT_EQ(back.count, 8);
    // The reading limit counts records, links included.
    got = fts_read_do(e, 4);
    EXPECT_EQ(points(got).size(), 4u);
    fts_read_free(got);
}

TEST_F(Fts, ArticlesAreIndexedAndFoundThroughTheHashIndex) {
    open(0);
    std::string body;
    for (int i = 0; i < 60; i++) body += "zucchini ";
    body += "everywhere Thirteenletter";
    fts_add3(3, 7, article("Re: hello world", body).c_str());
    fts_add3(4, 1, article("other", "hello again\r\n").c_str());
    EXPECT_EQ(fts.total_items, 2);
    fts_add_check_flush(0, 1);
    EXPECT_TRUE(exists("switch.fts"));
    EXPECT_EQ(ktest::read_file(path("hash1.fts")).size(), 80000u);
    close();

    open(1);
    EXPECT_EQ(fts.total_items, 2);
    int score = 0;
    EXPECT_EQ(find("hello", &score), (std::vector<std::pair<int, int>>{{3, 7}, {4, 1}}));
    EXPECT_EQ(score, 15); // header words weigh 15
    EXPECT_EQ(find("re").size(), 1u);
    EXPECT_EQ(find("subject").size(), 0u); // the header's name is not indexed
    EXPECT_EQ(find("alice").size(), 2u);   // From: is an indexed header
    EXPECT_EQ(find("zucchini", &score).size(), 1u);
    EXPECT_EQ(score, 200); // 21 x 5 + 39 x 3, capped
    EXPECT_EQ(find("everywhere", &score).size(), 1u);
    EXPECT_EQ(score, 3);
    EXPECT_EQ(find("thirteenlett").size(), 1u);
    EXPECT_EQ(find("THIRTEENLETTERS").size(), 1u);
    EXPECT_EQ(find("missing").size(), 0u);
}

// The writer's full write-out comes at most every two minutes, and after the
// first only when the index has doubled or ten minutes have passed; an article
// of a later round is found after that round all the same, by a word new to
// the index as well as by one it knew.
TEST_F(Fts, ALaterRoundsArticleIsFoundAfterItsRound) {
    open(0);
    fts_add3(3, 1, article("Pumpkin harvest", "pumpkin everywhere").c_str()); // the first write-out is due at once
    tick();
    ASSERT_EQ(find("pumpkin"), (std::vector<std::pair<int, int>>{{3, 1}}));
    std::remove(path("switch.fts").c_str());
    for (int round = 2; round <= 4; round++) {
        clock_now += 20;
        const std::string word = "zucchini" + std::to_string(round);
        fts_add3(3, round, article("Zucchini harvest", word).c_str());
        tick();
        EXPECT_EQ(find(word.c_str()), (std::vector<std::pair<int, int>>{{3, round}})) << word;
    }
    EXPECT_EQ(find("harvest"), (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {3, 3}, {3, 4}}));
    EXPECT_EQ(find("pumpkin"), (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_FALSE(exists("switch.fts")); // no full write-out was due
}

TEST_F(Fts, BodyTokenLimitAndHeaderEnd) {
    opts[1] = "3";
    open(0);
    // A line holding only a carriage return ends the headers.
    fts_add3(5, 1, "Subject: one\r\n\r\nalpha b beta gamma delta\n");
    fts_add3(5, 2, "Subject: no body here\n"); // its words stay with it
    fts_add3(0, 3, article("nothing", "skipped").c_str());
    fts_add_check_flush(0, 1);
    close();
    open(1);
    EXPECT_EQ(find("alpha").size(), 1u);
    EXPECT_EQ(find("gamma").size(), 1u); // token 4 (b counts though it is no word) is the last looked at
    EXPECT_EQ(find("delta").size(), 0u);
    EXPECT_EQ(find("body"), (std::vector<std::pair<int, int>>{{5, 2}}));
    EXPECT_EQ(find("skipped").size(), 0u);
    EXPECT_EQ(fts.total_items, 2);
}

TEST_F(Fts, SubstringsAreIndexedBesidesWholeWords) {
    opts[11] = "3, 4 x 13"; // an odd length: substrings start at every byte
    open(0);
    EXPECT_EQ(fts.nsub, 2);
    EXPECT_EQ(fts.lengths_add, 1);
    fts_add3(2, 9, article("x", "garden").c_str());
    fts_add_check_flush(0, 1);
    close();
    open(1);
    for (const char* part : {"garden", "gar", "ard", "rde", "den", "gard", "arde", "rden"})
        EXPECT_EQ(find(part), (std::vector<std::pair<int, int>>{{2, 9}})) << part;
    EXPECT_EQ(find("gardn").size(), 0u);
}

TEST_F(Fts, QueueHandOverAndProcessing) {
    open(1);
    ASSERT_EQ(fts_add_queue(3, 1, article("first", "apples").c_str()), 1);
    EXPECT_EQ(fts_add_queue_do(1), 0); // closing only
    EXPECT_TRUE(exists("add.tmp"));
    EXPECT_EQ(fts_add_queue_do(0), 1);
    EXPECT_FALSE(exists("add.tmp"));
    EXPECT_TRUE(exists("add.fts"));
    // While the writer still holds add.fts the queue keeps growing in add.tmp.
    fts_add_queue(3, 2, article("second", "pears").c_str());
    fts_add_queue(3, 3, article("third", "plums").c_str());
    fts_add_queue_tell_index_write();
    EXPECT_EQ(fts_add_queue_do(0), 0);
    EXPECT_TRUE(exists("add.tmp"));
    close();

    // The writer is told to stop after one record: it keeps its place in upto.fts.
    exit_calls = 0;
    exit_after = 1;
    open(0, exit_check);
    EXPECT_EQ(fts_add_queue_process(), 1);
    EXPECT_TRUE(exists("add.fts"));
    EXPECT_TRUE(exists("upto.fts"));
    EXPECT_EQ(fts.total_items, 1);
    exit_after = 1000;
    EXPECT_EQ(fts_add_queue_process(), 1); // nothing left after the first record
    EXPECT_FALSE(exists("add.fts"));
    EXPECT_FALSE(exists("upto.fts"));
    EXPECT_EQ(fts.total_items, 1);
    close();

    open(1);
    EXPECT_EQ(fts_add_queue_do(0), 1); // add.fts is gone: the waiting queue goes over
    close();
    open(0);
    std::remove(path("switch.fts").c_str());
    clock_now += 10;
    fts_background(); // processes the queue; its flush record writes everything out at once
    EXPECT_FALSE(exists("add.fts"));
    EXPECT_TRUE(exists("switch.fts"));
    EXPECT_EQ(fts.total_items, 3);
    close();
    open(1);
    EXPECT_EQ(find("apples").size(), 1u);
    EXPECT_EQ(find("plums"), (std::vector<std::pair<int, int>>{{3, 3}}));
}

TEST_F(Fts, ExpiryDropsDeletedArticlesAndTooCommonWords) {
    open(0);
    for (int n = 1; n <= 101; n++) {
        std::string body = "common ";
        if (n <= 3) body += "zebra";
        fts_add3(6, n, article("x", body).c_str());
    }
    fts_add3(65000, 1, article("x", "toobig").c_str()); // no such group number can be kept
    fts_add_check_flush(0, 1);
    EXPECT_EQ(fts.total_items, 101);
    ktest::write_file(path("expire.do"), "6 1\n");
    ktest::write_file(path("expire.del"), "6 2\n0 3\n60000 3\n"); // replaces expire.do
    std::remove(path("switch.fts").c_str());
    tick();
    EXPECT_FALSE(exists("expire.del"));
    EXPECT_FALSE(exists("expire.do"));
    EXPECT_TRUE(exists("switch.fts"));
    EXPECT_TRUE(exists("words_o.fts"));
    EXPECT_TRUE(exists("groups_o.fts"));
    EXPECT_TRUE(exists("point_o.fts"));
    EXPECT_FALSE(exists("point_n.fts"));
    EXPECT_EQ(fts.total_items, 100);
    // The word table carries on into the new files.
    fts_add3(6, 200, article("x", "zebra common").c_str());
    fts_add_check_flush(0, 1);
    close();

    open(1);
    EXPECT_EQ(find("zebra"), (std::vector<std::pair<int, int>>{{6, 1}, {6, 3}, {6, 200}}));
    // In 101 articles, above the limit of 100: forgotten, then taken again from new articles.
    EXPECT_EQ(find("common"), (std::vector<std::pair<int, int>>{{6, 200}}));
    EXPECT_EQ(find("toobig").size(), 0u);
    EXPECT_EQ(fts.total_items, 101);
}

TEST_F(Fts, ServerSwitchesToNewVersions) {
    ktest::write_file(dir.file("fts/groups.fts"), "total_items:5:5\nother:1:1\ntotal_items:7:7\n");
    open(1);
    EXPECT_EQ(fts.total_items, 7);
    ktest::write_file(dir.file("fts/groups.fts"), "total_items:9:9\n");
    tick();
    EXPECT_EQ(fts.total_items, 7); // no switch announced
    ktest::write_file(path("switch.fts"), "Time to switch\n");
    clock_now += 2;
    fts_background(); // within 5 seconds of the last step: nothing
    EXPECT_TRUE(exists("switch.fts"));
    tick();
    EXPECT_FALSE(exists("switch.fts"));
    EXPECT_EQ(fts.total_items, 9);
}

TEST_F(Fts, NothingHappensWhileTheIndexIsClosed) {
    ktest::write_file(path("flush.do"), "x");
    fts_background();
    EXPECT_EQ(fts_add_queue(3, 1, "x"), 0);
    EXPECT_EQ(fts_add_queue_do(0), 0);
    EXPECT_TRUE(exists("flush.do"));
    EXPECT_FALSE(ktest::file_exists("/add.tmp"));
}

TEST_F(Fts, FlushRequestAtMostEveryTwoMinutes) {
    open(0);
    ktest::write_file(path("flush.do"), "x");
    tick();
    EXPECT_FALSE(exists("flush.do"));
    EXPECT_TRUE(exists("hash1.fts"));
    EXPECT_TRUE(exists("switch.fts"));
    std::remove(path("switch.fts").c_str());
    ktest::write_file(path("flush.do"), "x");
    tick();
    EXPECT_FALSE(exists("flush.do"));
    EXPECT_FALSE(exists("switch.fts"));
}

} // namespace
