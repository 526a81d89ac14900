// Article texts, index records and bucket files of the group store.
#include "dfile.h"
#include "expire.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lib.h"
#include "mfile.h"
#include "timer.h"
#include "testsupport.h"
#include "user_fixture.h"

#include <climits>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int GID = 5;
constexpr int ARTICLE_SIZE = 70000;
// Tuesday, 14 November 2023, 22:13:20 UTC. Tests expect this value wherever a date falls back to
// the current time: an article without a usable Date header, a bucket without a file, an index
// header converted from the short form.
int64_t fixed_now() { return 1700000000; }

class ItemStoreTest : public UserDataTest {
protected:
    void SetUp() override {
        UserDataTest::SetUp();
        ini_set_by_name("domain", "example.org");
        ini_apply();
        time_set_system_clock_hook(fixed_now);
    }
    // Open files and caches belong to the process, not to the fixture. They are let go before the
    // base class cleans up, because the next test uses the same group number and must not meet
    // records of this one.
    void TearDown() override {
        item_close();
        idx_close();
        idx_cache_free_all();
        gindex_free_all();
        time_set_system_clock_hook(nullptr);
        UserDataTest::TearDown();
    }
    std::string idx_path(int bucket, int gid = GID) { return file_item_idx(gid, bucket); }
    // Builds a record without storing any text, which is enough for tests of the index and cache.
    // A size other than 0 marks an existing article, and size 0 a deleted one. fromsubj holds
    // sender, subject and message id separated by tabs; the id is left empty here.
    static idx record(int num, int size = 60, int offset = 0) {
        idx r{};
        r.version = IDX_REC_VERSION;
        r.item = num;
        r.size = size;
        r.offset = offset;
        r.from_hid = 1;
        r.from_uid = 2;
        nsprintf(r.fromsubj, sizeof r.fromsubj - 1, "alice\tsubject %d\t", num);
        return r;
    }
    // Stores the text as the posting code does; its record, filled from the headers.
    idx store_text(int num, std::string text, int gid = GID) {
        std::vector<char> bf(text.begin(), text.end());
        // Two spare bytes, because item_to_lf may add a line feed and also writes a NUL.
        // Afterwards len includes that NUL.
        bf.resize(text.size() + 2);
        int len = static_cast<int>(text.size());
        item_to_lf(bf.data(), &len);
        int b, s, offset = 0;
        to_rel(num, &b, &s);
        // The 1 asks for an append, which reports the position of the entry through offset. With 0
        // the entry is written at the offset passed in. EXPECT is used because ASSERT cannot leave
        // a function that returns a value.
        EXPECT_EQ(item_write_data(gid, num, b, bf.data(), len, 1, &offset), 1) << item_err();
        idx r = record(num, len + ITEM_ENTRY_EXTRA, offset);
        char from[5000], subject[5000];
        item_readhead(bf.data(), &r, from, subject);
        return r;
    }
    // A local group holding articles min..max.
    static void make_group(int gid, int min, int max) {
        gdat g{};
        g.hid = 1;
        g.gid = gid;
        g.min = min;
        g.max = max;
        g.tot = max - min + 1;
        gdat_set_flag(&g, GF_GROUP, 1);
        nsprintf(g.title, sizeof g.title - 1, " group %d", gid);
        ASSERT_EQ(group_addrec(&g), 1);
    }
    // Changes the article range as posting or expiry would, without touching any index file and
    // without adjusting the total.
    static void set_range(int gid, int min, int max) {
        gdat* g = group_getrec(1, gid);
        ASSERT_NE(g, nullptr);
        g->min = min;
        g->max = max;
        ASSERT_EQ(group_setrec(g), 1);
    }
    static void write_records(int gid, int first, int last) {
        for (int n = first; n <= last; n++) {
            idx r = record(n);
            ASSERT_EQ(idx_write_item(gid, &r), 1) << item_err();
        }
    }
    // Reads one 32-bit word in the machine's byte order. memcpy avoids any demand on the alignment
    // of the string's bytes.
    static int32_t word(const std::string& f, size_t at) {
        int32_t v;
        memcpy(&v, f.data() + at, 4);
        return v;
    }
    // An index file of the given version, header words and records.
    void put_idx(int bucket, std::vector<int32_t> words, const std::string& records) {
        std::string f(reinterpret_cast<const char*>(words.data()), words.size() * 4);
        mkdir(dir.file("items").c_str(), 0770);
        mkdir(file_item_dir(GID), 0770);
        ASSERT_TRUE(ktest::write_file(idx_path(bucket), f + records));
    }
};

TEST(ItemNumbers, BucketAndSlot) {
    struct {
        int num, bucket, slot;
    } rows[] = {{1, 100, 1}, {99, 100, 99}, {100, 101, 0}, {250, 102, 50}, {12345, 223, 45}};
    // The bucket is 100 + num / 100 and the slot is num % 100, so 250 gives bucket 102 and slot
    // 50, and rel_to_val(102) returns 200, the number of slot 0.
    for (const auto& r : rows) {
        int b, s;
        to_rel(r.num, &b, &s);
        EXPECT_EQ(b, r.bucket) << r.num;
        EXPECT_EQ(s, r.slot) << r.num;
        EXPECT_EQ(rel_to_val(b), r.num - s);
    }
    EXPECT_EQ(item_idx_size(), 100);
}

TEST_F(ItemStoreTest, TextIsStoredWithLineFeedsAndReadBackWhole) {
    idx r = store_text(7, "From: a\r\nSubject: a\r\n\r\nhello");
    EXPECT_EQ(r.size, 60);
    EXPECT_EQ(r.offset, 0);
    std::string f = ktest::read_file(file_item_itm(GID, 100));
    EXPECT_EQ(f, std::string("#item        7 len       27\nFrom: a\nSubject: a\n\nhello\n") + '\0' + "#end\n");
    char bf[200];
    ASSERT_EQ(item_get_item(GID, &r, bf, 160), 27) << item_err();
    EXPECT_STREQ(bf, "From: a\nSubject: a\n\nhello\n");
    EXPECT_EQ(item_num_lines(bf), 1);

    // A second entry follows the first; the empty text is one NUL.
    idx e = store_text(8, "");
    EXPECT_EQ(e.offset, 60);
    // One NUL plus the 33 bytes of head and tail.
    EXPECT_EQ(e.size, 34);
    ASSERT_EQ(item_get_item(GID, &e, bf, sizeof bf), 1);
    EXPECT_STREQ(bf, "");

    // The buffer must hold the entry and 100 bytes more.
    EXPECT_EQ(item_get_item(GID, &r, bf, 60 + 99), -1);
    EXPECT_NE(std::string(item_err()).find("bfsz not big enough 159 60"), std::string::npos) << item_err();

    // Written in place, a shorter text keeps the later entry.
    char again[] = "x\n";
    int offset = 0;
    // The new entry takes 3 + 33 = 36 bytes at offset 0 and so stays inside the old 60. A longer
    // text would run into the entry at offset 60.
    ASSERT_EQ(item_write_data(GID, 7, 100, again, 3, 0, &offset), 1);
    // The reader finds the tail through the size in the record, so the record has to follow the
    // shorter text.
    r.size = 3 + ITEM_ENTRY_EXTRA;
    ASSERT_EQ(item_get_item(GID, &r, bf, sizeof bf), 3);
    EXPECT_STREQ(bf, "x\n");
    ASSERT_EQ(item_get_item(GID, &e, bf, sizeof bf), 1);
}

TEST_F(ItemStoreTest, StoredBytesAreCounted) {
    // The totals are kept as whole millions and a remainder. They are joined here so that
    // differences stay right when the remainder wraps.
    auto total = [] {
        expire_totals t = expire_get_totals();
        return t.mb * 1000000 + t.bytes;
    };
    int64_t start = total();
    idx r = store_text(1, "From: a\r\nSubject: a\r\n\r\nhello");
    EXPECT_EQ(total() - start, 60);
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    int64_t files = ktest::read_file(file_item_itm(GID, 100)).size() + ktest::read_file(idx_path(100)).size();
    // 60 bytes of text entry, a 36-byte index header and two records of 448 bytes: article 1 sits
    // in slot 1, so slot 0 is part of the file too. The sum is 992.
    EXPECT_EQ(files, 60 + 36 + 2 * 448);
    EXPECT_EQ(total() - start, files);
    // Writing over what is there adds nothing.
    char again[] = "x\n";
    int offset = 0;
    ASSERT_EQ(item_write_data(GID, 1, 100, again, 3, 0, &offset), 1);
    r.size = 0;
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    EXPECT_EQ(total() - start, files);
    // Bytes of a failed append stay in the file and stay counted.
    std::string big(400, 'b');
    {
        // The item file is 60 bytes long at this point, so a limit of 200 lets 140 bytes of the
        // append through before it fails.
        ktest::FileSizeLimit limit(200);
        offset = 0;
        EXPECT_EQ(item_write_data(GID, 2, 100, big.c_str(), 401, 1, &offset), 0);
    }
    EXPECT_EQ(total() - start, files + 140);
}

TEST_F(ItemStoreTest, DamagedEntriesAreRefused) {
    idx r = store_text(3, "Subject: s\n\nbody\n");
    store_text(4, "Subject: after\n\nbody\n");
    char bf[300];
    // Each row spoils one field of a good record. An offset one too high misses the head line, a
    // size one too small misses the tail, and a size 5000 too large reaches past the end of the
    // file. The message names group and article as 5:3.
    struct {
        int offset_shift, size_shift;
        const char* message;
    } rows[] = {
        {1, 0, "Head of item corrupt"},
        {0, -1, "Tail of item corrupt"},
        {0, 5000, "Can't read item 5:3"},
    };
    for (const auto& row : rows) {
        idx bad = r;
        bad.offset += row.offset_shift;
        bad.size += row.size_shift;
        EXPECT_EQ(item_get_item(GID, &bad, bf, bad.size + 100), -1) << row.message;
        EXPECT_NE(std::string(item_err()).find(row.message), std::string::npos) << item_err();
    }
    idx none = r;
    // Offset -1 stands for a record without stored text. It is refused whether or not the size
    // claims there is some.
    none.offset = -1;
    EXPECT_EQ(item_get_item(GID, &none, bf, sizeof bf), -1);
    none.size = 0;
    EXPECT_EQ(item_get_item(GID, &none, bf, sizeof bf), -1);
}

TEST_F(ItemStoreTest, FailedAppendIsReportedAndKeepsEarlierEntries) {
    idx r = store_text(1, "Subject: kept\n\nfirst\n");
    std::string big(400, 'b');
    int offset = 0, ok;
    {
        ktest::FileSizeLimit limit(200);
        ok = item_write_data(GID, 2, 100, big.c_str(), static_cast<int>(big.size()) + 1, 1, &offset);
    }
    EXPECT_EQ(ok, 0);
    EXPECT_NE(std::string(item_err()).find("Can't write item 5:2"), std::string::npos) << item_err();
    char bf[300];
    ASSERT_EQ(item_get_item(GID, &r, bf, sizeof bf), r.size - ITEM_ENTRY_EXTRA) << item_err();
    EXPECT_STREQ(bf, "Subject: kept\n\nfirst\n");
    // The next append works and starts behind the dead bytes.
    idx next = store_text(3, "Subject: next\n\n");
    // The first entry is 55 bytes long and the failed one left its beginning behind it. The new
    // entry must start after those bytes, since its offset has to match what is really in the
    // file.
    EXPECT_GT(next.offset, r.size);
    ASSERT_GT(item_get_item(GID, &next, bf, sizeof bf), 0) << item_err();
}

TEST(ItemText, PreparingTexts) {
    // CRs are dropped wherever they stand, and a last line feed is added only if some text is
    // left: "\r" becomes the empty text, not "\n".
    struct {
        std::string in, out;
    } rows[] = {
        {"a\r\nb", "a\nb\n"}, {"", ""}, {"a\n", "a\n"}, {"\r\r\n", "\n"}, {"\r", ""},
    };
    for (const auto& r : rows) {
        std::vector<char> bf(r.in.begin(), r.in.end());
        bf.resize(r.in.size() + 2);
        int len = static_cast<int>(r.in.size());
        item_to_lf(bf.data(), &len);
        // The length includes the final NUL, so "a\r\nb", which becomes "a\nb\n", gives 5.
        EXPECT_EQ(len, static_cast<int>(r.out.size()) + 1) << r.in;
        EXPECT_EQ(std::string(bf.data()), r.out);
    }
    EXPECT_EQ(item_num_lines("From: a\n\nx\ny\n"), 2);
    // Without an empty line there is no body, so nothing is counted.
    EXPECT_EQ(item_num_lines("From: a\nx\n"), 0);
    EXPECT_EQ(item_num_lines("From: a\n\nx\nlast"), 1); // a last line without LF is not read
}

TEST_F(ItemStoreTest, HeadersFillTheRecord) {
    std::string subject250(250, 's'), sender20(20, 'f'), mid40 = "<" + std::string(38, 'm') + ">";
    // Header names match in any case but need a space after the colon, so "From:Al" is ignored.
    // Reading stops at the empty line, and of two From lines the last one counts. A missing or
    // unreadable date becomes the current time.
    struct {
        std::string text, from, subject, fromsubj;
        int reply;
        int64_t date;
    } rows[] = {
        {"FROM: Al\nSubject: Hi\n\nFrom: body\n", "Al", "Hi", "Al\tHi\t", 0, fixed_now()},
        {"From:Al\nsubject: Hi\nReply: 42\n", "", "Hi", "\tHi\t", 42, fixed_now()},
        {"From: " + sender20 + "\nSubject: " + subject250 + "\nMessage-ID: " + mid40 + "\n", sender20,
         std::string(156, 's'), sender20 + "\t" + std::string(156, 's') + "\t" + mid40, 0, fixed_now()},
        {"Date: Tue, 14 Nov 2023 22:13:20 +0000\nFrom: a\nFrom: b\n", "b", "", "b\t\t", 0, 1700000000},
        {"Date: not a date\n", "", "", "\t\t", 0, fixed_now()},
    };
    for (const auto& r : rows) {
        idx rec{};
        char from[5000], subject[5000];
        item_readhead(r.text.c_str(), &rec, from, subject);
        EXPECT_EQ(std::string(from), r.from) << r.text;
        EXPECT_EQ(std::string(subject), r.subject) << r.text;
        EXPECT_EQ(std::string(rec.fromsubj), r.fromsubj) << r.text;
        EXPECT_EQ(rec.reply, r.reply) << r.text;
        EXPECT_EQ(rec.date, r.date) << r.text;
    }
}

TEST_F(ItemStoreTest, MessageIds) {
    set_host_id(1);
    EXPECT_STREQ(item_make_mid(1, 12, 345), "<1_12_345@example.org>");
    // Only ids of this server's own form are taken apart: host number, group and article joined by
    // underscores, then the domain. Another host or domain, group 0, a missing or additional part,
    // a non-digit and missing angle brackets are all refused.
    struct {
        const char* mid;
        int ok, gid, num;
    } rows[] = {
        {"<1_12_345@example.org>", 1, 12, 345}, {"<2_12_345@example.org>", 0, 0, 0},
        {"<1_0_345@example.org>", 0, 0, 0},     {"<1_12_345@example.com>", 0, 0, 0},
        {"1_12_345@example.org", 0, 0, 0},      {"<1_12_3_45@example.org>", 0, 0, 0},
        {"<1_12_3x5@example.org>", 0, 0, 0},    {"<1_12@example.org>", 0, 0, 0},
        {"<1__345@example.org>", 0, 0, 0},      {"<>", 0, 0, 0},
    };
    for (const auto& r : rows) {
        int g = 0, n = 0;
        EXPECT_EQ(item_parse_mid(r.mid, &g, &n), r.ok) << r.mid;
        if (r.ok) {
            EXPECT_EQ(g, r.gid);
            EXPECT_EQ(n, r.num);
        }
    }
    idx rec = record(9);
    // The id kept in the record's third field goes first. Without one, or without a record, the id
    // is built from the group and article number passed in.
    EXPECT_STREQ(item_get_mid2(&rec, 12, 9), "<1_12_9@example.org>");
    nsprintf(rec.fromsubj, sizeof rec.fromsubj - 1, "a\tb\t<x@y>");
    EXPECT_STREQ(item_get_mid2(&rec, 12, 9), "<x@y>");
    EXPECT_STREQ(item_get_mid2(nullptr, 12, 9), "<1_12_9@example.org>");
    // The byte 0xe9 is negative as a signed char and is widened with its sign, hence eight digits.
    EXPECT_STREQ(showhex("A\xe9"), "41 ffffffe9 ");
}

TEST(ItemRecord, FieldsAndLayout) {
    char from[5000], subject[5000], mid[5000];
    // Without a tab the whole text is taken as the sender, and the result is 0. Missing later
    // fields are emptied, so the caller never sees values of an earlier split.
    EXPECT_EQ(item_split_fromsubmid("no tabs here", from, subject, mid), 0);
    EXPECT_STREQ(from, "no tabs here");
    EXPECT_STREQ(subject, "");
    EXPECT_STREQ(mid, "");
    EXPECT_EQ(item_split_fromsubmid("al\tsubj", from, subject, mid), 1);
    EXPECT_STREQ(subject, "subj");
    EXPECT_STREQ(mid, "");
    EXPECT_EQ(item_split_fromsub("al\tsubj\t<m>", from, subject), 1);
    EXPECT_STREQ(from, "al");
    EXPECT_STREQ(subject, "subj");

    idx r{};
    int fids[ITEM_MAX_FIDS];
    EXPECT_EQ(item_get_fids(&r, fids), 0);
    EXPECT_EQ(item_get_fid(&r), -1);
    // fid is used only while num_fids is 0. Once the list has entries it replaces the single
    // value: item_get_fid then returns 4 and no longer 17.
    r.fid = 17;
    ASSERT_EQ(item_get_fids(&r, fids), 1);
    EXPECT_EQ(fids[0], 17);
    EXPECT_EQ(item_get_fid(&r), 17);
    r.num_fids = 2;
    r.fids[0] = 4;
    r.fids[1] = 5;
    ASSERT_EQ(item_get_fids(&r, fids), 2);
    EXPECT_EQ(fids[1], 5);
    EXPECT_EQ(item_get_fid(&r), 4);
    EXPECT_EQ(item_get_fid(nullptr), -1);

    EXPECT_EQ(item_is_accepted(&r), 1);
    // Flag 0 marks an article as not accepted, so a zeroed record counts as accepted.
    EXPECT_EQ(item_set_flag(&r, 0, 1), 1);
    EXPECT_EQ(item_get_flag(&r, 0), 1);
    EXPECT_EQ(item_is_accepted(&r), 0);
    EXPECT_EQ(item_is_accepted(nullptr), 0);
    // Flag 7 is refused, and the flags stay at 1 as set above.
    EXPECT_EQ(item_set_flag(&r, 7, 1), 0);
    EXPECT_EQ(item_get_flag(&r, 7), 0);
    EXPECT_EQ(r.flags, 1);
    r.item = 30;
    EXPECT_EQ(item_thread_id(&r), 30);
    // orig names the article that began the thread. While it is 0 the article is its own start.
    r.orig = 12;
    EXPECT_EQ(item_thread_id(&r), 12);

    // Every field lands at its place in the stored record.
    idx f{};
    f.version = 'e';
    f.flags = 3;
    f.item = 0x11;
    f.date = 0x22;
    f.size = 0x33;
    f.fromsubj[0] = 'Q';
    f.thread_id = 0x44;
    f.num_fids = 0x55;
    f.fids[9] = 0x66;
    f.full_name[0] = 'N';
    f.is_signed = 0x77;
    char raw[IDX_RECORD_SIZE];
    idx_pack(&f, raw);
    struct {
        // num_fids is at 316 and the list starts at 320, so its tenth entry is at 320 + 9 * 4 =
        // 356. The last field ends at 444 + 4 = 448, the full record size.
        int at, value;
    } places[] = {{4, 0x11}, {12, 0x22}, {24, 0x33}, {276, 0x44}, {316, 0x55}, {356, 0x66}, {444, 0x77}};
    for (const auto& p : places) {
        int32_t v;
        memcpy(&v, raw + p.at, 4);
        EXPECT_EQ(v, p.value) << p.at;
    }
    EXPECT_EQ(raw[0], 'e');
    EXPECT_EQ(raw[1], 3);
    EXPECT_EQ(raw[56], 'Q');
    EXPECT_EQ(raw[360], 'N');
    idx back;
    idx_unpack(raw, &back);
    // Compares the whole struct, and back was not initialised, so idx_unpack has to fill every
    // byte of it.
    EXPECT_EQ(memcmp(&back, &f, sizeof f), 0);
}

// Articles read at random from several buckets: each bucket's item file
// stays open for the next read, and all are let go when the store closes them.
TEST_F(ItemStoreTest, ArticlesReadAtRandomKeepTheirItemFilesOpen) {
    // One article in each of the buckets 100 to 103, so four item files are involved.
    const int nums[] = {5, 105, 205, 305};
    std::vector<idx> recs;
    for (int num : nums)
        recs.push_back(store_text(num, "From: alice\nSubject: article " + std::to_string(num) + "\n\nbody\n"));
    const std::string first = file_item_itm(GID, 100);
    const std::string folder = first.substr(0, first.rfind('/'));
    // The watch starts only after the texts are stored, so opens made by writing are not counted.
    // IN_NONBLOCK lets the read loop below end once no event is left instead of waiting for one.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    std::vector<char> bf(ITEM_READ_MAX + 100);
    for (int round = 0; round < 3; round++)
        for (size_t i : {0, 2, 1, 3, 0, 3}) {
            const int len = item_get_item(GID, &recs[i], bf.data(), static_cast<int>(bf.size()));
            ASSERT_GT(len, 0) << item_err();
            EXPECT_NE(std::string(bf.data(), static_cast<size_t>(len)).find("article " + std::to_string(nums[i])),
                      std::string::npos);
        }
    int opened = 0;
    alignas(inotify_event) char events[16 * 1024];
    for (ssize_t n; (n = read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(at);
            if (e->len && std::string(e->name).find(".itm") != std::string::npos) opened++;
            // Events vary in length: a fixed part followed by len bytes of name, which may be 0
            // for an event without a name.
            at += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(opened, 0);
    // Counts the item files this process has open by following the links in /proc/self/fd.
    // readlinkat adds no NUL, so the string is built with the returned length. Entries that are no
    // links give -1 and are passed over.
    auto open_item_files = [] {
        int n = 0;
        DIR* d = opendir("/proc/self/fd");
        while (dirent* e = d ? readdir(d) : nullptr) {
            char to[PATH_MAX + 1];
            const ssize_t len = readlinkat(dirfd(d), e->d_name, to, PATH_MAX);
            if (len > 4 && std::string(to, static_cast<size_t>(len)).find(".itm") != std::string::npos) n++;
        }
        if (d) closedir(d);
        return n;
    };
    EXPECT_EQ(open_item_files(), 4);
    item_close();
    EXPECT_EQ(open_item_files(), 0);
}

TEST_F(ItemStoreTest, RecordOfArticle250MakesBucket102) {
    idx r = record(250);
    ASSERT_EQ(idx_write_item(GID, &r), 1) << item_err();
    std::string f = ktest::read_file(idx_path(102));
    // Slots 0 to 50 are present although only slot 50 was written, so the size is 36 + 51 * 448 =
    // 22884.
    ASSERT_EQ(f.size(), 36u + 51 * 448);
    // The header words checked here are the format version, the record size and the number of
    // articles in the bucket. The bucket date is the fourth word, at byte 12.
    EXPECT_EQ(word(f, 0), 103);
    EXPECT_EQ(word(f, 4), 448);
    EXPECT_EQ(word(f, 8), 1);
    EXPECT_EQ(f[36 + 50 * 448], 'e');
    EXPECT_EQ(idx_get_items_in_bucket(GID, 102), 1);
    idx* back = idx_read_item_no_cache(GID, 250, 1);
    ASSERT_NE(back, nullptr) << item_err();
    EXPECT_STREQ(back->fromsubj, "alice\tsubject 250\t");
    // Slot 49 lies inside the file but is all zeros, which reads as no article.
    EXPECT_EQ(idx_read_item_no_cache(GID, 249, 1), nullptr);

    // Deleting lowers the count once; writing the deleted record again changes nothing.
    r.size = 0;
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    EXPECT_EQ(idx_get_items_in_bucket(GID, 102), 0);
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    EXPECT_EQ(idx_get_items_in_bucket(GID, 102), 0);
    EXPECT_EQ(idx_read_item_no_cache(GID, 250, 1), nullptr);
    idx s = record(251);
    ASSERT_EQ(idx_write_item(GID, &s), 1);
    EXPECT_EQ(idx_get_items_in_bucket(GID, 102), 1);
    // A record without an article number belongs to no slot and is refused.
    r.item = 0;
    EXPECT_EQ(idx_write_item(GID, &r), 0);

    // The bucket date only rises.
    EXPECT_EQ(idx_get_bucket_date(GID, 102), 0);
    EXPECT_EQ(idx_set_bucket_date(GID, 102, 5000), 1);
    // An older date also returns 1. It is no error, it just leaves the later date in place.
    EXPECT_EQ(idx_set_bucket_date(GID, 102, 4000), 1);
    EXPECT_EQ(idx_get_bucket_date(GID, 102), 5000);
    EXPECT_EQ(idx_get_bucket_date(GID, 150), fixed_now()); // no file
    EXPECT_EQ(idx_get_header(GID, 150), nullptr);
    // Asking about a bucket must not create its file.
    EXPECT_FALSE(ktest::file_exists(idx_path(150)));
    EXPECT_EQ(idx_delete(GID, 102), 1);
    EXPECT_FALSE(ktest::file_exists(idx_path(102)));
}

TEST_F(ItemStoreTest, OlderIndexFilesAreConverted) {
    std::string two_records;
    for (int i = 0; i < 2; i++) {
        char raw[IDX_RECORD_SIZE];
        idx r = record(101 + i);
        idx_pack(&r, raw);
        two_records.append(raw, sizeof raw);
    }
    // Version 102: three words, then the records.
    put_idx(101, {102, 448, 7}, two_records);
    // Opening is enough to convert the file; the 0 means that a missing file is not created. The
    // records move from byte 12 to byte 36 and keep their bytes, and the date word, which the
    // short header lacks, becomes the current time.
    ASSERT_NE(idx_open(GID, 101, 0), nullptr) << item_err();
    std::string f = ktest::read_file(idx_path(101));
    EXPECT_EQ(word(f, 0), 103);
    EXPECT_EQ(word(f, 4), 448);
    EXPECT_EQ(word(f, 8), 7);
    EXPECT_EQ(word(f, 12), fixed_now());
    EXPECT_EQ(f.substr(36), two_records);
    EXPECT_FALSE(ktest::file_exists(idx_path(101) + "_tmp"));

    // Smaller records are padded with zeros.
    std::string small;
    for (int i = 0; i < 2; i++) small += two_records.substr(i * 448, 400);
    // The header already has the current form, so only the records are rewritten and the date 99
    // stays.
    put_idx(102, {103, 400, 2, 99, 0, 0, 0, 0, 0}, small);
    ASSERT_NE(idx_open(GID, 102, 0), nullptr) << item_err();
    f = ktest::read_file(idx_path(102));
    ASSERT_EQ(f.size(), 36u + 2 * 448);
    EXPECT_EQ(word(f, 4), 448);
    EXPECT_EQ(word(f, 12), 99);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(f.substr(36 + i * 448, 400), small.substr(i * 400, 400));
        EXPECT_EQ(f.substr(36 + i * 448 + 400, 48), std::string(48, '\0'));
    }

    // Larger records are set aside and a new file begins with the next write.
    put_idx(103, {103, 500, 1, 0, 0, 0, 0, 0, 0}, std::string(500, 'x'));
    EXPECT_EQ(idx_open(GID, 103, 0), nullptr);
    EXPECT_FALSE(ktest::file_exists(idx_path(103)));
    EXPECT_EQ(ktest::read_file(idx_path(103) + "_old").size(), 536u);
    idx r = record(301);
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    // Article 301 has slot 1, so the new file holds two records.
    EXPECT_EQ(ktest::read_file(idx_path(103)).size(), 36u + 2 * 448);

    // An unknown version is not read, and a write sets it aside instead of emptying it.
    put_idx(104, {77, 448, 1}, two_records);
    EXPECT_EQ(idx_open(GID, 104, 0), nullptr);
    // Opening for reading leaves the unknown file where it is. Only the write below needs its
    // place.
    EXPECT_EQ(ktest::read_file(idx_path(104)).size(), 12u + 2 * 448);
    r = record(401);
    ASSERT_EQ(idx_write_item(GID, &r), 1);
    EXPECT_EQ(ktest::read_file(idx_path(104) + "_old").size(), 12u + 2 * 448);
}

TEST_F(ItemStoreTest, FailedConversionLeavesTheOldFile) {
    std::string small(3 * 400, 'r');
    put_idx(101, {103, 400, 3, 0, 0, 0, 0, 0, 0}, small);
    put_idx(102, {102, 448, 3}, std::string(3 * 448, 'v'));
    std::string before101 = ktest::read_file(idx_path(101)), before102 = ktest::read_file(idx_path(102));
    {
        // Both converted files would need 36 + 3 * 448 = 1380 bytes, more than the limit. The new
        // file therefore has to be completed under the _tmp name before it replaces the old one,
        // and a failure has to remove it.
        ktest::FileSizeLimit limit(1300);
        EXPECT_EQ(idx_open(GID, 101, 0), nullptr);
        EXPECT_EQ(idx_resize(GID, 101), 0);
        EXPECT_EQ(idx_header_resize(GID, 102), 0);
    }
    EXPECT_EQ(ktest::read_file(idx_path(101)), before101);
    EXPECT_EQ(ktest::read_file(idx_path(102)), before102);
    EXPECT_FALSE(ktest::file_exists(idx_path(101) + "_tmp"));
    EXPECT_FALSE(ktest::file_exists(idx_path(102) + "_tmp"));
    // Without the limit the same files convert.
    EXPECT_NE(idx_open(GID, 101, 0), nullptr);
    EXPECT_NE(idx_open(GID, 102, 0), nullptr);
}

TEST_F(ItemStoreTest, OpenIndexFilesHoldAPageOfSearchHits) {
    // A page of hits and the one that tells of more, each in a bucket of its
    // own, stay open; never fewer than ten files.
    struct kept_case {
        const char* page_size;
        int kept;
    };
    // The number kept is the page size plus one, but at least ten: 1 gives 10, 20 gives 21 and 60
    // gives 61.
    for (const kept_case& c : {kept_case{"1", 10}, kept_case{"20", 21}, kept_case{"60", 61}}) {
        SCOPED_TRACE(c.page_size);
        ini_set_by_name("fts_page_size", c.page_size);
        idx_close();
        // Taken right after idx_close, so files mapped by other parts of the process do not
        // disturb the counts.
        const int open_before = mem_open_count();
        const int last = 100 + c.kept;
        for (int b = 100; b < last; b++) ASSERT_NE(idx_open(GID, b, 1), nullptr);
        EXPECT_EQ(mem_open_count(), open_before + c.kept);
        // Reopening a listed file does not move it: bucket 100 stays the oldest.
        ASSERT_NE(idx_open(GID, 100, 0), nullptr);
        // This is one file more than the limit, so the oldest, bucket 100, is closed and the count
        // stays the same.
        ASSERT_NE(idx_open(GID, last, 1), nullptr);
        EXPECT_EQ(mem_open_count(), open_before + c.kept);
        // With the files gone from disk only a listed (still open) one opens.
        unlink(idx_path(100).c_str());
        unlink(idx_path(101).c_str());
        // Bucket 101 is still listed and needs no file on disk. Bucket 100 was closed, and without
        // a file it cannot be opened again.
        EXPECT_NE(idx_open(GID, 101, 0), nullptr);
        EXPECT_EQ(idx_open(GID, 100, 0), nullptr);
        // A smaller page later closes the oldest files at the next open.
        ini_set_by_name("fts_page_size", "1");
        ASSERT_NE(idx_open(GID, last + 1, 1), nullptr);
        EXPECT_EQ(mem_open_count(), open_before + 10);
        idx_close();
        EXPECT_EQ(mem_open_count(), open_before);
    }
}

TEST_F(ItemStoreTest, CacheWindowFollowsTheGroup) {
    write_records(GID, 1, 5000);
    make_group(GID, 1, 5000);
    cache_index* c = idx_cache_get_group(GID, 4990);
    ASSERT_NE(c, nullptr);
    // The window begins 2000 articles below the one asked for: 4990 - 2000 = 2990. Up to 5000 that
    // is 2011 articles, and 100 spare slots make 2111.
    EXPECT_EQ(c->from, 2990);
    EXPECT_EQ(c->to, 5000);
    EXPECT_EQ(c->alloc, 2111);
    ASSERT_NE(idx_read_item(GID, 2990), nullptr);
    EXPECT_EQ(idx_read_item(GID, 2990)->item, 2990);

    // Asking lower extends the window down to the lowest article.
    c = idx_cache_get_group(GID, 100);
    EXPECT_EQ(c->from, 1);
    EXPECT_EQ(c->alloc, 5100);
    EXPECT_EQ(idx_cache_size(), 5100);
    // Both ends of the window and the two sides of the old lower edge, where records loaded
    // earlier meet those loaded now.
    for (int n : {1, 2989, 2990, 5000}) {
        idx* r = idx_cache_check_item(GID, n);
        ASSERT_NE(r, nullptr) << n;
        EXPECT_EQ(r->item, n);
        EXPECT_STREQ(r->fromsubj, record(n).fromsubj);
    }

    // New articles fill the spare slots; the first beyond them grows the entry.
    set_range(GID, 1, 5101);
    write_records(GID, 5001, 5100);
    c = idx_cache_check_group(GID);
    EXPECT_EQ(c->alloc, 5100);
    EXPECT_EQ(c->to, 5100);
    write_records(GID, 5101, 5101);
    // 5101 articles plus 100 new spare slots. c is read without asking for the group again, so the
    // entry has to stay at its address while its records grow.
    EXPECT_EQ(c->alloc, 5201);
    EXPECT_EQ(c->to, 5101);
    EXPECT_EQ(idx_cache_size(), 5201);

    // A deleted record stays in the cache but is no article.
    idx gone = record(4000, 0);
    ASSERT_EQ(idx_write_item(GID, &gone), 1);
    EXPECT_EQ(idx_read_item(GID, 4000), nullptr);
    idx bf;
    // Unlike idx_read_item, this also hands out the record of a deleted article, and the caller
    // has to look at its size.
    ASSERT_NE(idx_read_item2(GID, 4000, &bf), nullptr);
    EXPECT_EQ(bf.size, 0);
    EXPECT_EQ(item_is_valid(GID, 4000), 0);
    EXPECT_EQ(item_is_valid(GID, 4001), 1);

    // Expiry cuts the front; an article below the lowest is not loaded again.
    set_range(GID, 3001, 5101);
    idx_cache_update_from(GID, 3001);
    c = idx_cache_check_group(GID);
    EXPECT_EQ(c->from, 3001);
    // Articles 3001 to 5101 are 2101, and with 100 spare slots 2201. The memory of the expired
    // records counts as given back.
    EXPECT_EQ(c->alloc, 2201);
    EXPECT_EQ(idx_cache_check_item(GID, 3001)->item, 3001);
    EXPECT_EQ(idx_read_item(GID, 100), nullptr);
    EXPECT_EQ(idx_cache_check_group(GID)->from, 3001);
    EXPECT_EQ(idx_cache_size(), 2201);
    // No cached article is as high as 6000, so the entry goes away as a whole.
    idx_cache_update_from(GID, 6000);
    EXPECT_EQ(idx_cache_check_group(GID), nullptr);
    EXPECT_EQ(idx_cache_num_groups(), 0);
    EXPECT_EQ(idx_cache_size(), 0);
}

TEST_F(ItemStoreTest, CacheDropsTheLeastRecentlyUsedGroupOverItsLimit) {
    // The setting is in bytes. At 448 bytes a record it allows 3000 records.
    ini_set_by_name("group_index_memory_cache", std::to_string(3000 * 448).c_str());
    ini_apply();
    ASSERT_EQ(idx_max_cache_items(), 3000);
    write_records(GID, 4990, 5000);
    make_group(GID, 1, 5000);
    make_group(GID + 1, 1, 1000);
    // This window takes 2111 slots and the next group 1000 + 100 = 1100. Together they are 3211,
    // over the limit, so the group used longest ago is dropped.
    ASSERT_NE(idx_cache_get_group(GID, 4990), nullptr);
    ASSERT_NE(idx_cache_get_group(GID + 1, 1), nullptr);
    EXPECT_EQ(idx_cache_check_group(GID), nullptr);
    EXPECT_NE(idx_cache_check_group(GID + 1), nullptr);
    // One group larger than the limit stays cached whole.
    ASSERT_NE(idx_cache_get_group(GID, 1), nullptr);
    EXPECT_EQ(idx_cache_check_group(GID + 1), nullptr);
    EXPECT_EQ(idx_cache_num_groups(), 1);
    EXPECT_EQ(idx_cache_size(), 5100);
    EXPECT_EQ(idx_cache_check_item(GID, 4995)->item, 4995);
    ktest::printed.clear();
    idx_cache_log(ktest::print_into);
    EXPECT_NE(ktest::printed.find("Group index cache: 1 groups using "), std::string::npos) << ktest::printed;
    EXPECT_NE(ktest::printed.find(" memory for up to 5,100 items"), std::string::npos) << ktest::printed;
    idx_cache_free_all();
    EXPECT_EQ(idx_cache_num_groups(), 0);
    EXPECT_EQ(idx_cache_size(), 0);
    EXPECT_EQ(idx_cache_get_group(GID + 2, 1), nullptr); // no such group
}

TEST_F(ItemStoreTest, ArticlesAreFoundThroughTheirRecords) {
    make_group(12, 1, 0);
    const char* texts[] = {
        "From: alice\nSubject: first\nReferences: <a@b>\nMessage-ID: <m1@elsewhere>\n\nbody one\n",
        "From: bob\nSubject: Re: first\n\nbody two\n",
        "From: carol\nSubject: other\n\nbody three\n",
    };
    for (int n = 1; n <= 3; n++) {
        idx r = store_text(n, texts[n - 1], 12);
        r.from_uid = 10 + n;
        // -1, like 0, means that the article answers no other. item_original then returns the
        // article's own number.
        r.orig = n == 2 ? 1 : -1;
        ASSERT_EQ(idx_write_item(12, &r), 1);
        // The count is raised after the text and record are written, and the returned number must
        // be the one they were stored under.
        ASSERT_EQ(group_additem2(12, 0), n);
    }
    char bf[ARTICLE_SIZE];
    ASSERT_GT(item_get(12, 2, bf, sizeof bf), 0) << item_err();
    EXPECT_STREQ(bf, texts[1]);
    EXPECT_EQ(item_get(12, 9, bf, sizeof bf), -1);

    char v[100];
    for (const char* name : {"References", "References:", "references"}) {
        ASSERT_EQ(item_get_header(12, 1, name, v, sizeof v), 1) << name;
        EXPECT_STREQ(v, "<a@b>");
    }
    EXPECT_EQ(item_get_header(12, 1, "body", v, sizeof v), 0);
    EXPECT_STREQ(v, "");
    // Four bytes hold three characters and the NUL. A shortened value still counts as found.
    ASSERT_EQ(item_get_header(12, 1, "Subject", v, 4), 1);
    EXPECT_STREQ(v, "fir");

    const char* names[] = {"subject", "Subject"};
    const char* values[] = {"old", "new one"};
    char out[500];
    // Both names match the Subject line, and the last match decides. Only the headers are copied,
    // with CRLF line ends, and the empty line and body are left out.
    ASSERT_EQ(item_get_headers_and_replace(12, 1, out, sizeof out, names, values, 2), 1);
    EXPECT_STREQ(out, "From: alice\r\nSubject: new one\r\nReferences: <a@b>\r\nMessage-ID: <m1@elsewhere>\r\n");
    // The first line takes 13 bytes with its CRLF, and the next would need 16 more. Output stops
    // at a whole line and still counts as success.
    ASSERT_EQ(item_get_headers_and_replace(12, 1, out, 25, names, values, 0), 1);
    EXPECT_STREQ(out, "From: alice\r\n"); // the next line no longer fits

    EXPECT_STREQ(item_get_mid(12, 1), "<m1@elsewhere>");
    EXPECT_STREQ(item_get_mid(12, 2), "<1_12_2@example.org>");
    EXPECT_EQ(item_find_mid(12, "<M1@ELSEWHERE>"), 1);
    EXPECT_EQ(item_find_mid(12, "<1_12_345@example.org>"), 345); // made here: trusted without a record
    EXPECT_EQ(item_find_mid(12, "<nothing@here>"), -1);
    make_group(13, 1, 0);
    // The id names group 12, so it is no article of group 13.
    EXPECT_EQ(item_find_mid(13, "<1_12_345@example.org>"), -1);
    EXPECT_EQ(item_find_mid(14, "<1_12_345@example.org>"), -1); // no such group
    EXPECT_EQ(item_find_subject(12, "Re: first"), 2);
    EXPECT_EQ(item_find_subject(12, "other"), 3);
    // The whole subject has to match; a beginning of it is not enough.
    EXPECT_EQ(item_find_subject(12, "Re: "), -1);

    int hid, uid;
    ASSERT_EQ(item_get_from(12, 3, &hid, &uid), 1);
    EXPECT_EQ(uid, 13);
    EXPECT_EQ(item_get_to(12, 3, &hid, &uid), 1);
    EXPECT_EQ(uid, 0);
    EXPECT_EQ(item_get_from(12, 4, &hid, &uid), 0);
    EXPECT_EQ(item_original(12, 2), 1);
    EXPECT_EQ(item_original(12, 3), 3);
    EXPECT_EQ(item_original(12, 0), -1);
    ASSERT_NE(item_get_last(12), nullptr);
    EXPECT_EQ(item_get_last(12)->item, 3);
    EXPECT_EQ(item_get_last(13), nullptr);
    EXPECT_EQ(item_is_valid_no_cache(12, 3), 1);
}

// The lookups read the index file of the group, made from the records the
// first time and written on as records are; every hit is checked against
// its record, and a missing file is made again.
TEST_F(ItemStoreTest, MessageIdsAndSubjectsResolveThroughTheGroupsIndexFile) {
    make_group(12, 1, 0);
    auto put = [&](int n, const std::string& mid, const std::string& subject) {
        idx r = store_text(n, "From: alice\nSubject: " + subject + "\nMessage-ID: " + mid + "\n\nbody\n", 12);
        ASSERT_EQ(idx_write_item(12, &r), 1);
        ASSERT_EQ(group_additem2(12, 0), n);
    };
    put(1, "<one@far>", "first");
    put(2, "<two@far>", "Re: first");
    const std::string path = file_group(12, "mids.idx");
    EXPECT_FALSE(ktest::file_exists(path)); // made when first asked
    EXPECT_EQ(item_find_mid(12, "<ONE@far>"), 1);
    EXPECT_EQ(ktest::read_file(path), "1\t<one@far>\tfirst\n2\t<two@far>\tRe: first\n");
    put(3, "<three@far>", "third");
    EXPECT_EQ(item_find_mid(12, "<three@far>"), 3); // a new record is added as it is written
    // "Re: first" also answers to "first", and of several matches the newest is returned. After
    // article 2 is deleted below, the same question gives 1.
    EXPECT_EQ(item_find_subject(12, "first"), 2);

    // A deleted article is not found, though its line stays.
    ASSERT_EQ(item_del(12, 2), 1);
    // The line in the file still names article 2. The lookup finds the record deleted and rejects
    // the hit.
    EXPECT_EQ(item_find_mid(12, "<two@far>"), -1);
    EXPECT_EQ(item_find_subject(12, "first"), 1);

    struct case_ {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"missing", [&] { unlink(path.c_str()); }},
        {"only a line cut short", [&] { ktest::write_file(path, "1\t<one@"); }},
        {"a line cut short at the end", [&] { ktest::write_file(path, "1\t<one@far>\tfirst\n3\t<thr"); }},
        {"not an index", [&] { ktest::write_file(path, "garbage\n"); }},
    };
    for (const case_& c : cases) {
        // Drops what is held in memory, so that the next lookup has to read the damaged file.
        item_mid_free_all();
        c.damage();
        EXPECT_EQ(item_find_mid(12, "<three@far>"), 3) << c.name;
        EXPECT_EQ(item_find_mid(12, "<one@far>"), 1) << c.name;
        // Still deleted, even when the index has just been made again from the records.
        EXPECT_EQ(item_find_mid(12, "<two@far>"), -1) << c.name;
        const std::string kept = ktest::read_file(path);
        EXPECT_NE(kept.find("3\t<three@far>\tthird\n"), std::string::npos) << c.name << ": " << kept;
        // A line cut short must not stay at the end, because the next line added would be joined
        // to it.
        EXPECT_EQ(kept.back(), '\n') << c.name;
    }
    // Written while the group is not held: the line is added to the file.
    item_mid_free_all();
    put(4, "<four@far>", "fourth");
    EXPECT_NE(ktest::read_file(path).find("4\t<four@far>\tfourth\n"), std::string::npos);
    EXPECT_EQ(item_find_mid(12, "<four@far>"), 4);
    // Once expired articles are most of the file, it is written again without them.
    set_range(12, 4, 4);
    item_mid_free_all();
    EXPECT_EQ(item_find_mid(12, "<three@far>"), -1);
    EXPECT_EQ(item_find_mid(12, "<four@far>"), 4);
    EXPECT_EQ(ktest::read_file(path), "4\t<four@far>\tfourth\n");
}

} // namespace
