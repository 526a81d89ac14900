// A real server queueing a posted article for the full-text index and handing
// the queue over; the index library then takes it in write mode and finds it
// in read mode, as the writer and the server do.
#include "ftslib.h"
#include "post_fixture.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using posttest::has;

const char* lookup(int n) {
    static const char* const values[FTS_NOPTIONS] = {"Subject: Keywords: From:", "1000", "10%", "", "true", "",
                                                     "true", "true", "false", "0", "4", ""};
    return n >= 0 && n < FTS_NOPTIONS ? values[n] : "";
}

class FtsServer : public posttest::PostServer {};

TEST_F(FtsServer, APostedArticleReachesTheIndex) {
    make_group("Garden+Club");
    std::string out = client("alice", "cmd=r_post&gid=1&item=0&subject=Zucchini+harvest&message=zucchini+everywhere");
    ASSERT_TRUE(has(out, "Article Successfully Posted")) << out;
    // Handed over within a few seconds (or already taken in by a running writer);
    // a hand-over still being written shows as add.tmp until its rename.
    auto handed = [&] {
        return (ktest::file_exists(s.dir.file("fts/add.fts")) || ktest::file_exists(s.dir.file("fts/hash1.fts"))) &&
               !ktest::file_exists(s.dir.file("fts/add.tmp"));
    };
    for (int i = 0; i < 150 && !handed(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(handed());
    EXPECT_FALSE(ktest::file_exists(s.dir.file("fts/add.tmp")));
    s.stop();

    fts_main_init(s.dir.path().c_str(), 0, nullptr, nullptr, nullptr, nullptr, lookup, nullptr);
    fts_add_queue_process();
    fts_main_free();
    EXPECT_FALSE(ktest::file_exists(s.dir.file("fts/add.fts")));
    EXPECT_EQ(ktest::read_file(s.dir.file("fts/hash1.fts")).size(), 80000u);

    fts_main_init(s.dir.path().c_str(), 1, nullptr, nullptr, nullptr, nullptr, lookup, nullptr);
    ASSERT_TRUE(fts_open());
    ASSERT_TRUE(fts_word_open());
    for (const char* word : {"zucchini", "harvest", "everywhere", "alice"}) {
        const fts_word_entry* e = fts_index_find(word);
        ASSERT_TRUE(e) << word;
        fts_hit* hits = fts_read_do(e, 1000);
        ASSERT_TRUE(hits) << word;
        EXPECT_EQ(hits->group, 1) << word;
        EXPECT_EQ(hits->num, 1) << word;
        fts_read_free(hits);
    }
    fts_main_free();
    fts_background_reset();
}

} // namespace
