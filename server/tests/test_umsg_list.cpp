// Message lists, search, the next and last message, and the client's status ranges.
#include "cmd_get_msg.h"
#include "decode.h"
#include "dfile.h"
#include "mfile.h"
#include "msg_fixture.h"
#include "timer.h"
#include "umsg_list.h"

#include <string>
#include <vector>

namespace {

class MsgList : public MsgStoreTest {
protected:
    struct row {
        const char* text = "x";
        int folder_id = 0;
        int is_read = 1;
        int is_marked = 0;
        int is_trash = 0;
        const char* from = "alice";
        const char* to = "bob";
        const char* att = nullptr;
        int folder_num = 0;
        int is_sent_reminder = 0;
    };
    // Appends the messages in one go and saves the summary once.
    void add(const std::vector<row>& rows) {
        umsg_summary* s = umsg_get_summary(3);
        for (const row& r : rows) {
            umsg m{};
            m.mid = s->last_mid + 1;
            m.to_uid = 3;
            m.from_hid = 1;
            m.from_uid = 2;
            m.folder_id = r.folder_id;
            m.folder_num = r.folder_num;
            m.is_read = r.is_read;
            m.is_marked = r.is_marked;
            m.is_trash = r.is_trash;
            m.is_sent_reminder = static_cast<signed char>(r.is_sent_reminder);
            m.from_display = const_cast<char*>(r.from);
            m.to_display = const_cast<char*>(r.to);
            m.message = const_cast<char*>(r.text);
            if (r.att) {
                m.num_attachments = 1;
                m.att_name[0] = const_cast<char*>(r.att);
                m.att_type[0] = const_cast<char*>("application/pdf");
                m.att_size[0] = 100;
            }
            ASSERT_EQ(umsg_write_to_file(&m, 3, s, 0), 1);
        }
        umsg_write_fclose();
        ASSERT_EQ(umsg_save_summary(3, s), 1);
    }
    void add_n(int n) { add(std::vector<row>(static_cast<size_t>(n))); }
    // Skips ids: the next message gets last + 1.
    void set_last_mid(int last) {
        umsg_summary* s = umsg_get_summary(3);
        s->last_mid = last;
        ASSERT_EQ(umsg_save_summary(3, s), 1);
    }

    struct result {
        std::vector<int> ids;
        std::vector<bool> with_record;
        int unread = 0, sent = 0, received = 0, hits = 0, with_att = 0;
    };
    result list(int start, int max, int folder = -1, int trash = -1, int unread_only = 0, int marked_only = 0,
                const char* words_text = "", int match_all = 0, const char* search_text = "", int page_start = -1,
                int page_size = 0) {
        result r;
        std::vector<umsg*> recs(static_cast<size_t>(max + UMSG_PER_BUCKET));
        std::vector<int> ids(recs.size());
        char* words[10];
        int nw = cmd_search_words_parse(words_text, words, 10);
        int n = umsg_get_list(nullptr, 3, folder, -1, trash, unread_only, marked_only, start, recs.data(),
                              ids.data(), max, &r.unread, &r.sent, &r.received, &r.hits, &r.with_att, words, nw,
                              match_all, search_text, 0, page_start, page_size);
        for (int i = 0; i < n; i++) {
            r.ids.push_back(ids[static_cast<size_t>(i)]);
            r.with_record.push_back(recs[static_cast<size_t>(i)] != nullptr);
            if (recs[static_cast<size_t>(i)]) {
                EXPECT_EQ(recs[static_cast<size_t>(i)]->mid, ids[static_cast<size_t>(i)]);
                umsg_free(recs[static_cast<size_t>(i)]);
            }
        }
        return r;
    }
    static std::vector<int> range(int from, int to) {
        std::vector<int> v;
        for (int i = from; i <= to; i++) v.push_back(i);
        return v;
    }
};

TEST_F(MsgList, EmptyStoreListsNothing) {
    EXPECT_TRUE(list(-1, 10).ids.empty());
    EXPECT_TRUE(list(0, 10).ids.empty());
    EXPECT_EQ(umsg_read_last(3), nullptr);
    int mid = 1;
    EXPECT_EQ(umsg_read_next(3, &mid, 0), nullptr);
}

TEST_F(MsgList, NewestFirstKeepsTheNewestOldestFirstStartsAtTheId) {
    add_n(25);
    EXPECT_EQ(list(-1, 10).ids, range(16, 25));
    EXPECT_EQ(list(7, 5).ids, range(7, 11));
    EXPECT_EQ(list(0, 100).ids, range(1, 25));
    // Across buckets in both directions.
    set_last_mid(498);
    add_n(4); // 499..502
    EXPECT_EQ(list(-1, 5).ids, (std::vector<int>{25, 499, 500, 501, 502}));
    EXPECT_EQ(list(24, 4).ids, (std::vector<int>{24, 25, 499, 500}));
}

TEST_F(MsgList, ARecordWrittenAgainIsListedOnceAndKeepsTheOnesAfterIt) {
    add_n(10);
    // Message 5's line written again at the end, its slot pointing there.
    const std::string path = dir.file("users/u0/3/m0/m0.dat");
    std::string f = ktest::read_file(path);
    const size_t slot = 9 + 34 * 5;
    const size_t old_at = std::stoul(f.substr(slot + 22, 10));
    std::string line = f.substr(old_at, f.find("\r\n", old_at) + 2 - old_at);
    char offset[11];
    snprintf(offset, sizeof offset, "%010zu", f.size());
    f.replace(slot + 22, 10, offset);
    f += line;
    ktest::write_file(path, f);
    EXPECT_EQ(list(5, 100).ids, range(5, 10));
    EXPECT_EQ(list(0, 100).ids, range(1, 10));
    EXPECT_EQ(list(-1, 3).ids, range(8, 10));
}

TEST_F(MsgList, QuickPagingDecodesOnlyThePage) {
    add_n(50);
    result r = list(-1, 1000, -1, -1, 0, 0, "", 0, "", 20, 20);
    ASSERT_EQ(r.ids, range(1, 50));
    for (int i = 0; i < 50; i++) {
        int mid = i + 1; // the 21st to 40th newest are ids 30 down to 11
        EXPECT_EQ(r.with_record[static_cast<size_t>(i)], mid >= 11 && mid <= 30) << mid;
    }
    EXPECT_EQ(r.received, 50);
}

TEST_F(MsgList, ViewsFilterFoldersStatusAndTrash) {
    add({
        {.folder_id = 0, .is_read = 0},                       // 1 unread received
        {.folder_id = 0, .is_read = 1},                       // 2 read received
        {.folder_id = 1, .is_read = 1},                       // 3 sent
        {.folder_id = 3, .is_read = 1},                       // 4 read draft
        {.folder_id = 0, .is_read = 1, .is_marked = 1},       // 5 marked
        {.folder_id = 0, .is_read = 0, .is_trash = 1},        // 6 in the trash
        {.folder_id = 4, .is_read = 1},                       // 7 delayed sending
        {.folder_id = 4, .is_read = 1, .is_sent_reminder = 1}, // 8 own reminder
        {.folder_id = 0, .is_read = 1, .folder_num = 2},      // 9 in user folder 2
    });
    struct {
        int folder, trash, unread, marked;
        std::vector<int> ids;
    } rows[] = {
        {-1, -1, 0, 0, range(1, 9)},
        {-1, 0, 0, 0, {1, 2, 3, 4, 5, 7, 8, 9}},
        {-1, 1, 0, 0, {6}},
        {-2, 0, 0, 0, {1, 2, 3, 5, 9}},
        {0, 0, 0, 0, {1, 2, 5, 7, 9}},
        {1, 0, 0, 0, {3, 8}},
        {3, -1, 0, 0, {4}},
        {-1, 0, 1, 0, {1}},
        {-1, -1, 0, 1, {5}},
        {0, 0, 1, 1, {1, 4, 5, 7, 8}}, // both: drafts and folder 4 whatever the folder, unread or marked
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.folder << " " << r.trash << " " << r.unread << " " << r.marked);
        EXPECT_EQ(list(0, 100, r.folder, r.trash, r.unread, r.marked).ids, r.ids);
    }
    std::vector<umsg*> recs(501);
    int ids[501];
    int n = umsg_get_list(nullptr, 3, -1, 2, -1, 0, 0, 0, recs.data(), ids, 10, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, 0, 0, "", 0, -1, 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(ids[0], 9);
    umsg_free(recs[0]);
    result all = list(0, 100);
    EXPECT_EQ(all.unread, 2);
    EXPECT_EQ(all.sent, 1);
    EXPECT_EQ(all.received, 5);
    EXPECT_EQ(all.hits, 9);
}

TEST_F(MsgList, SearchWordsPhrasesMatchAllAndAttachmentNames) {
    add({
        {.text = "lunch at noon", .from = "Alice"},
        {.text = "the quarterly report is late"},
        {.text = "see attached", .att = "Budget-2027.xlsx"},
        {.text = "noon meeting", .from = "Carol"},
    });
    struct {
        const char* words;
        int match_all;
        const char* text;
        std::vector<int> ids;
    } rows[] = {
        {"NOON", 0, "", {1, 4}},
        {"lunch meeting", 0, "", {1, 4}},
        {"lunch meeting", 1, "", {}},
        {"noon lunch", 1, "", {1}},
        {"\"report is\"", 0, "", {2}},
        {"\"is report\"", 0, "", {}},
        {"budget", 0, "", {3}},
        {"noon", 0, "carol", {4}},
        {"", 0, "ALICE", {1, 2, 3}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.words) + "/" + r.text);
        result got = list(0, 100, -1, -1, 0, 0, r.words, r.match_all, r.text);
        EXPECT_EQ(got.ids, r.ids);
        EXPECT_EQ(got.hits, static_cast<int>(r.ids.size()));
    }
    EXPECT_EQ(list(0, 100, -1, -1, 0, 0, "budget").with_att, 1);
    umsg* m = umsg_read(3, 3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(search_match_att_names(m, "XLSX"), 1);
    EXPECT_EQ(search_match_att_names(m, "attached"), 0);
    umsg_free(m);
}

TEST(SearchWords, BlanksQuotesAndLimits) {
    std::string eleven;
    for (int i = 1; i <= 11; i++) eleven += "w" + std::to_string(i) + " ";
    std::string long_text = std::string(995, 'a') + " bcdef";
    struct {
        std::string text;
        std::vector<std::string> words;
    } rows[] = {
        {"", {}},
        {"  one\ttwo\r\nthree ", {"one", "two", "three"}},
        {"say \"hello there\" now", {"say", "hello there", "now"}},
        {"\"\" empty", {"empty"}},
        {eleven, {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9", "w10"}},
        {long_text, {std::string(995, 'a'), "bc"}}, // only 998 characters are looked at
    };
    for (const auto& r : rows) {
        char* words[10];
        int n = cmd_search_words_parse(r.text.c_str(), words, 10);
        std::vector<std::string> got(words, words + n);
        EXPECT_EQ(got, r.words) << r.text.substr(0, 40);
    }
}

TEST_F(MsgList, NextAndLastSkipTrashAndRemoved) {
    add({{.is_read = 1}, {.is_read = 0, .is_trash = 1}, {.is_read = 1}, {.is_read = 0}});
    int mid = 2;
    umsg* m = umsg_read_next(3, &mid, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mid, 3);
    umsg_free(m);
    mid = 1;
    m = umsg_read_next(3, &mid, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(mid, 4);
    umsg_free(m);
    m = umsg_read_last(3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mid, 4);
    umsg_free(m);
    // A freed slot hides its message from both.
    FILE* h = fopen(dir.file("users/u0/3/m0/m0.dat").c_str(), "r+b");
    fseek(h, 9 + 34 * 4, SEEK_SET);
    fputc('0', h);
    fclose(h);
    m = umsg_read_last(3);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->mid, 3);
    umsg_free(m);
    mid = 4;
    EXPECT_EQ(umsg_read_next(3, &mid, 0), nullptr);
}

// Base64 lines come through a plain print function.
int print_out(const char* text) { return ktest::print_into("%s", text); }

TEST_F(MsgList, StatusRangesSkipUnchangedAndReportRemovedBuckets) {
    // Asked for changes since just before the first message: a loaded machine
    // may take seconds between the first and the last change.
    const int64_t started = time_now();
    add({{.is_read = 1, .is_marked = 1}});
    set_last_mid(499);
    add_n(1); // 500
    set_last_mid(999);
    add({{.is_read = 0, .is_trash = 1}}); // 1000
    ASSERT_EQ(my_remove(dir.file("users/u0/3/m0/m500.dat").c_str()), 0);
    const int changed = umsg_get_summary(3)->last_modified;
    ktest::printed.clear();
    ASSERT_EQ(umsg_give_message_status(3, "message_status", "messages_deleted", print_out, ktest::print_into, 1, 1200,
                                       static_cast<int>(started) - 1),
              1);
    const std::string& printed = ktest::printed;
    std::vector<std::string> lines;
    for (size_t at = 0; at < printed.size();) {
        size_t end = printed.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(printed.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u) << printed;
    EXPECT_EQ(lines[1], "messages_deleted 500 999");
    ASSERT_EQ(lines[0].rfind("message_status 1 499 ", 0), 0u);
    ASSERT_EQ(lines[2].rfind("message_status 1000 1200 ", 0), 0u);
    std::vector<char> bytes(5000);
    int n = decode_base64(lines[0].substr(21).c_str(), bytes.data());
    ASSERT_EQ(n, 499 * 5);
    EXPECT_EQ(bytes[0], 1 | 2 | 4); // id 1: in use, read, marked
    uint32_t t = 0;
    for (int k = 0; k < 4; k++) t |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[1 + k])) << (8 * k);
    EXPECT_NEAR(static_cast<double>(t), changed, 5);
    EXPECT_EQ(bytes[5], 0); // id 2 was never used
    n = decode_base64(lines[2].substr(25).c_str(), bytes.data());
    ASSERT_EQ(n, 201 * 5);
    EXPECT_EQ(bytes[0], 1 | 8); // id 1000: in use, unread, in the trash
    // Nothing changed after the store's last change.
    ktest::printed.clear();
    umsg_give_message_status(3, "message_status", "messages_deleted", print_out, ktest::print_into, 1, 1200, changed);
    EXPECT_EQ(ktest::printed, "");
}

} // namespace
