#include "ini.h"
#include "zmalloc.h"

#include "dmalloc.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {
int chunk_count(const qmalloc_pool* q) {
    int n = 0;
    for (const qchunk* c = q->first_chunk; c; c = c->next) n++;
    return n;
}
} // namespace

TEST(Pool, FirstAllocationMakesChunkAndExactFitOpensNewOne) {
    qmalloc_pool* q = qmalloc_new(100);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->first_chunk, nullptr);
    char* a = static_cast<char*>(qmalloc(q, 10));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(chunk_count(q), 1);
    EXPECT_EQ(q->left, 90);
    EXPECT_EQ(q->total_size, 100);
    // Exactly the bytes left: a new chunk, not the old one filled to the end.
    char* b = static_cast<char*>(qmalloc(q, 90));
    EXPECT_EQ(chunk_count(q), 2);
    EXPECT_EQ(b, q->current_chunk->data);
    EXPECT_EQ(q->left, 10);
    EXPECT_EQ(q->total_size, 200);
    for (int i = 0; i < 90; i++) ASSERT_EQ(b[i], 0); // zero-filled
    qfreeall(q);
}

TEST(Pool, LargeRequestGrowsChunkSizeForGood) {
    qmalloc_pool* q = qmalloc_new(100);
    qmalloc(q, 10);
    char* big = static_cast<char*>(qmalloc(q, 500));
    EXPECT_EQ(q->chunk_size, 500);
    EXPECT_EQ(big, q->current_chunk->data);
    EXPECT_EQ(q->left, 0);
    qmalloc(q, 1); // left 0: the next request opens a chunk of the larger size
    EXPECT_EQ(chunk_count(q), 3);
    EXPECT_EQ(q->left, 499);
    EXPECT_EQ(q->total_size, 100 + 500 + 500);
    qfreeall(q);
}

TEST(Pool, AlignmentPadsFromChunkStart) {
    qmalloc_pool* q = qmalloc_new(100);
    char* c1 = static_cast<char*>(qmalloc(q, 1));
    char* p4 = static_cast<char*>(qmalloc_aligned(q, 4));
    EXPECT_EQ(p4, c1 + 4);
    EXPECT_EQ(q->left, 100 - 1 - 3 - 4);
    char* c2 = static_cast<char*>(qmalloc(q, 1)); // used = 9
    char* p8 = static_cast<char*>(qmalloc_aligned2(q, 8));
    EXPECT_EQ(p8, c2 + 8);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p8) % 8, 0u);
    qfreeall(q);
}

TEST(Pool, PaddingThatUsesUpChunkOpensNewOne) {
    qmalloc_pool* q = qmalloc_new(10);
    qmalloc(q, 9); // left 1, padding to 12 takes left to -2
    char* p = static_cast<char*>(qmalloc_aligned(q, 1));
    EXPECT_EQ(chunk_count(q), 2);
    EXPECT_EQ(p, q->current_chunk->data);
    qfreeall(q);
}

TEST(Pool, StringCopies) {
    qmalloc_pool* a = qmalloc_new(100);
    qmalloc_pool* b = qmalloc_new(100);
    EXPECT_EQ(qstrdup(a, nullptr), nullptr);
    EXPECT_EQ(qnstrdup(a, nullptr, 3), nullptr);
    // Empty copies are one shared constant, the same for every pool and the zone.
    EXPECT_EQ(qstrdup(a, ""), qmalloc_empty_str());
    EXPECT_EQ(qstrdup(b, ""), qmalloc_empty_str());
    EXPECT_EQ(qnstrdup(b, "", 5), qmalloc_empty_str());
    EXPECT_EQ(zstrdup(""), qmalloc_empty_str());
    EXPECT_EQ(a->first_chunk, nullptr); // nothing taken for them
    EXPECT_STREQ(qnstrdup(a, "abcdef", 3), "abc");
    EXPECT_STREQ(qnstrdup(a, "ab", 5), "ab");
    char* s = qstrdup(a, "hello");
    EXPECT_STREQ(s, "hello");
    qfreestr(a, s);
    qfree(a, 10);
    EXPECT_EQ(qtotal_leeked(a), 16);
    EXPECT_STREQ(s, "hello"); // released memory is only counted
    qfreeall(a);
    qfreeall(b);
}

TEST(Pool, FreeOldDataKeepsNewestChunk) {
    qmalloc_pool* q = qmalloc_new(50);
    qmalloc(q, 40);
    qmalloc(q, 40);
    char* s = qstrdup(q, "still here");
    qmalloc(q, 5);
    ASSERT_EQ(chunk_count(q), 3);
    int blocks = dmalloc_num_blocks();
    int left = q->left, used = q->used;
    qfree(q, 7);
    qfree_old_data(q);
    EXPECT_EQ(chunk_count(q), 1);
    EXPECT_EQ(q->first_chunk, q->current_chunk);
    EXPECT_EQ(dmalloc_num_blocks(), blocks - 4); // two chunks, each data and record
    EXPECT_EQ(q->total_size, 50);
    EXPECT_EQ(q->left, left);
    EXPECT_EQ(q->used, used);
    EXPECT_EQ(qtotal_leeked(q), 7);
    EXPECT_STREQ(s, "still here");
    EXPECT_NE(qmalloc(q, 1), nullptr); // allocation goes on in the newest chunk
    EXPECT_EQ(chunk_count(q), 1);
    qfreeall(q);
}

TEST(Pool, FreeDataResetsButKeepsChunkSize) {
    qmalloc_pool* q = qmalloc_new(100);
    qmalloc(q, 300);
    qfree(q, 3);
    qfreedata(q);
    EXPECT_EQ(q->first_chunk, nullptr);
    EXPECT_EQ(q->current_chunk, nullptr);
    EXPECT_EQ(q->left, 0);
    EXPECT_EQ(q->used, 0);
    EXPECT_EQ(q->total_size, 0);
    EXPECT_EQ(q->released, 0);
    EXPECT_EQ(q->chunk_size, 300);
    EXPECT_NE(qmalloc(q, 1), nullptr);
    qfreeall(q);
}

TEST(Pool, NullPoolIsHarmless) {
    EXPECT_EQ(qtotal_leeked(nullptr), 0);
    qfreeall(nullptr);
    qfree_old_data(nullptr);
    qfree(nullptr, 5);
}

TEST(Zone, MadeOnFirstUseAndFreedWhole) {
    zfreeall();
    EXPECT_EQ(zmalloc_zone(), nullptr);
    int blocks = dmalloc_num_blocks();
    char* s = zstrdup("user");
    ASSERT_NE(zmalloc_zone(), nullptr);
    EXPECT_EQ(zmalloc_zone()->chunk_size, 100000);
    EXPECT_STREQ(s, "user");
    zfreestr(s);
    zfree(3);
    EXPECT_EQ(ztotal_leeked(), 8);
    auto* d = static_cast<double*>(zmalloc_aligned2(sizeof(double)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(d) % 8, 0u);
    zfreeall();
    EXPECT_EQ(zmalloc_zone(), nullptr);
    EXPECT_EQ(ztotal_leeked(), 0);
    EXPECT_EQ(dmalloc_num_blocks(), blocks);
}

TEST(Zone, SelfTestLeavesNoZone) {
    zfreeall();
    ini_test_value(); // the settings make their values on first use
    int blocks = dmalloc_num_blocks();
    zmalloc_test();
    EXPECT_EQ(zmalloc_zone(), nullptr);
    EXPECT_EQ(dmalloc_num_blocks(), blocks);
}

// A rewound pool hands out its chunks again from the first: zero-filled
// again as far as they had been used, or as they were left for a pool whose
// allocations are written whole; the chunks past what it keeps are freed.
TEST(Pool, RewindReusesChunksAndZeroesWhatWasUsed) {
    qmalloc_pool* q = qmalloc_new(100);
    char* a = static_cast<char*>(qmalloc(q, 60));
    memset(a, 'x', 60);
    char* b = static_cast<char*>(qmalloc(q, 60)); // a second chunk
    memset(b, 'y', 60);
    static_cast<char*>(qmalloc(q, 60))[0] = 'z'; // a third
    ASSERT_EQ(chunk_count(q), 3);

    qmalloc_rewind(q, 200); // the first two kept
    EXPECT_EQ(chunk_count(q), 2);
    EXPECT_EQ(q->total_size, 200);
    char* a2 = static_cast<char*>(qmalloc(q, 90));
    EXPECT_EQ(a2, a);
    for (int i = 0; i < 90; i++) ASSERT_EQ(a2[i], 0) << i;
    char* b2 = static_cast<char*>(qmalloc(q, 80));
    EXPECT_EQ(b2, b);
    for (int i = 0; i < 80; i++) ASSERT_EQ(b2[i], 0) << i;
    EXPECT_EQ(chunk_count(q), 2);
    qmalloc(q, 50); // past the kept chunks: a new one
    EXPECT_EQ(chunk_count(q), 3);
    EXPECT_EQ(q->total_size, 300);

    memset(a2, 'x', 90);
    qmalloc_rewind(q, 0, false); // at least one chunk stays; its bytes as they were
    EXPECT_EQ(chunk_count(q), 1);
    char* a3 = static_cast<char*>(qmalloc(q, 10));
    EXPECT_EQ(a3, a);
    EXPECT_EQ(a3[0], 'x');
    qmalloc_rewind(q, 100); // zeroing again covers what the unzeroed turn used
    char* a4 = static_cast<char*>(qmalloc(q, 95));
    for (int i = 0; i < 95; i++) ASSERT_EQ(a4[i], 0) << i;
    qfreeall(q);
}

TEST(Pool, RewindTooSmallChunkMakesWayForALargeRequest) {
    qmalloc_pool* q = qmalloc_new(100);
    qmalloc(q, 90);
    qmalloc(q, 90);
    qmalloc_rewind(q, 1000);
    ASSERT_EQ(chunk_count(q), 2);
    qmalloc(q, 50);
    char* big = static_cast<char*>(qmalloc(q, 300)); // the kept second chunk is too small: freed
    EXPECT_EQ(big, q->current_chunk->data);
    EXPECT_EQ(chunk_count(q), 2);
    EXPECT_EQ(q->total_size, 100 + 300);
    for (int i = 0; i < 300; i++) ASSERT_EQ(big[i], 0);
    qfree_old_data(q); // the newest chunk stays, with nothing kept after it
    EXPECT_EQ(chunk_count(q), 1);
    qfreeall(q);
}
