// The download cache on the test's own data folder: first and repeated
// downloads, resumes and the checks that keep a tail from landing on the
// wrong bytes, the not-found answer, the index file's lines, expiry, a large
// table and a change of user.
#include "core/download_cache.h"
#include "core/files.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/folders.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Each key selects a cache folder of its own, which the test with a change of user relies on.
constexpr const char* kAlice = "127.0.0.1_8132-alice";
constexpr const char* kBob = "127.0.0.1_8132-bob";
const std::string kArgs = "&mid=5&aid=0&cmd=msg_attachment";

// Seconds, as the cache stores them in its index. It lives outside the fixture because the clock
// is a plain function, so SetUp has to set it back for each test.
std::time_t fake_now = 1000000;
std::time_t FakeClock() { return fake_now; }

// The cache keeps its table, switch, clock and user in the process, not in an object. Every test
// therefore starts with an emptied table and Alice's folder, and leaves no files under users.
class DownloadCache : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        // On and empty, whatever an earlier test of the process left.
        DownloadCacheSetEnabled(true);
        DownloadCacheFree();
        fake_now = 1000000;
        DownloadCacheSetClock(FakeClock);
        Prefs().cache_attachments_time = 365;
        // Comes after DownloadCacheFree, so that no entries of an earlier test are in memory when
        // the folder is chosen.
        user(kAlice);
    }
    void TearDown() override {
        // Switching on a cache that is on already reads its table in again:
        // freed after, so the next test starts from its own index.
        DownloadCacheSetEnabled(true);
        DownloadCacheFree();
        DownloadCacheSetClock(nullptr);
        // The user is cleared before the folders are removed, so no later call works on a path
        // that is gone.
        MessageCacheClear();
        std::filesystem::remove_all(GetPath() + "users");
    }
    void user(const char* key) {
        MessageCacheSetUser(key);
        // The path depends on the user set in the line before, so the order matters; the cache
        // folder must exist before an index or data file can be written there.
        lib_mkdir(MessageCacheFile("cache/").c_str());
    }
    // Name, host and arguments together identify an entry. The defaults give the same entry each
    // time, which is how the tests repeat a download.
    static DownloadCacheHeader key(const std::string& name = "att.bin", int hid = 1) {
        return DownloadCacheHeader{name, hid, kArgs, 0};
    }
    // One download as the windows run it: the arguments sent, and the reply
    // the caller gets. An empty header is a failed request after the blocks.
    struct Result {
        std::string args, header, body;
        bool ended = true;
    };
    // Runs the calls in the order the cache needs: Begin may extend the arguments with a resume,
    // BodyBegin gets the checksum and start the server answered with, Partial takes the blocks,
    // and End may replace header and body with the whole file.
    static Result download(DownloadCacheHeader k, int crc, int from_byte, const std::string& blocks,
                           const std::string& header, bool not_found = false) {
        Result r;
        r.args = k.args;
        // r.args is passed to be changed; the tests read from it whether a resume was asked.
        DownloadCacheBegin(k, r.args);
        DownloadCacheBodyBegin(k, crc, from_byte, not_found);
        // Blocks of three bytes, so that a file is put together from several writes: "hello world"
        // goes in as 3, 3, 3 and 2 bytes.
        for (std::size_t at = 0; at < blocks.size(); at += 3)
            DownloadCachePartial(k, blocks.data() + at, static_cast<int>(std::min<std::size_t>(3, blocks.size() - at)));
        r.header = header;
        r.body = header.empty() ? "transport error" : blocks;
        r.ended = DownloadCacheEnd(k, r.header, r.body);
        return r;
    }
    // A negative from_byte leaves out the X-From-Byte line, as in a reply that sends the whole
    // file.
    static std::string head(int crc, int from_byte = -1) {
        std::string h = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nX-CRC: " + std::to_string(crc) +
                        "\r\n";
        if (from_byte >= 0) h += "X-From-Byte: " + std::to_string(from_byte) + "\r\n";
        return h;
    }
    static std::string index() { return ktest::read_file(DownloadCacheIndexFile()); }
};

TEST_F(DownloadCache, AFirstDownloadIsKeptAndTheSameDownloadAgainComesFromDisk) {
    Result first = download(key(), 77, 0, "hello world", head(77));
    EXPECT_EQ(first.args, kArgs);  // nothing held: no resume asked
    EXPECT_TRUE(first.ended);
    EXPECT_EQ(first.body, "hello world");
    EXPECT_EQ(ktest::read_file(DownloadCacheFile(0)), "hello world");
    EXPECT_EQ(ktest::read_file(DownloadCacheHeaderFile(0)), head(77));
    // The first line is the next free id. Each entry is name:id:host:checksum:time:arguments: and
    // here has id 0, host 1 and checksum 77.
    EXPECT_EQ(index(), "1\natt.bin:0:1:77:1000000:" + kArgs + ":\n");

    fake_now += 50;
    // The server sends nothing past the end: the caller still gets the file.
    Result again = download(key(), 77, 11, "", head(77, 11));
    // The 11 bytes held are the resume point, and the stored checksum tells the server which
    // version they belong to.
    EXPECT_EQ(again.args, kArgs + "&from_byte=11&from_byte_crc=77");
    EXPECT_EQ(again.body, "hello world");
    // The repeated download keeps its id and just gets the new time, which puts off its expiry.
    EXPECT_EQ(index(), "1\natt.bin:0:1:77:1000050:" + kArgs + ":\n");

    // Another name, or the same name from another host, is another entry.
    EXPECT_EQ(download(key("other.bin"), 77, 0, "x", head(77)).args, kArgs);
    EXPECT_EQ(download(key("att.bin", 2), 77, 0, "y", head(77)).args, kArgs);
    EXPECT_EQ(DownloadCacheEntries(), 3);
    // The third entry has id 2, counted from 0.
    EXPECT_EQ(ktest::read_file(DownloadCacheFile(2)), "y");
}

TEST_F(DownloadCache, AnInterruptedDownloadResumesAfterTheBytesHeldAlsoInALaterRun) {
    Result cut = download(key(), 77, 0, "hello", "");
    EXPECT_EQ(cut.body, "transport error");
    EXPECT_EQ(ktest::read_file(DownloadCacheFile(0)), "hello");
    // The header file is written only when a download ends well, so its absence marks the data as
    // a part.
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheHeaderFile(0)));
    // A new run reads the checksum back from the index.
    DownloadCacheFree();
    // " world" starts at byte 5, just after "hello". The caller gets all 11 bytes although the
    // server sent 6.
    Result rest = download(key(), 77, 5, " world", head(77, 5));
    EXPECT_EQ(rest.args, kArgs + "&from_byte=5&from_byte_crc=77");
    EXPECT_TRUE(rest.ended);
    EXPECT_EQ(rest.body, "hello world");
    EXPECT_EQ(ktest::read_file(DownloadCacheFile(0)), "hello world");
}

// A checksum of 0 means that the server gave none. Nothing could then show that a tail belongs to
// the five bytes held, so the file is requested whole and overwritten.
TEST_F(DownloadCache, NoResumeIsAskedWithoutTheServersChecksum) {
    download(key(), 0, 0, "hello", "");
    Result again = download(key(), 0, 0, "hello world", head(0));
    EXPECT_EQ(again.args, kArgs);
    EXPECT_EQ(again.body, "hello world");
}

TEST_F(DownloadCache, ATailThatDoesNotFitTheBytesHeldIsRefusedAndTheNextTryGoesWhole) {
    download(key(), 77, 0, "hello", "");
    DownloadCacheHeader k = key();
    std::string args = k.args;
    DownloadCacheBegin(k, args);
    ASSERT_EQ(args, kArgs + "&from_byte=5&from_byte_crc=77");
    // Something else wrote to the file in between.
    ASSERT_TRUE(ktest::write_file(DownloadCacheFile(0), "hello!"));
    DownloadCacheBodyBegin(k, 77, 5, false);
    DownloadCachePartial(k, " world", 6);
    std::string header = head(77, 5), body = " world";
    // A refused tail is reported like a failed request, with an empty header and another text as
    // body. The data file is deleted as well, so the next try has nothing to resume.
    EXPECT_FALSE(DownloadCacheEnd(k, header, body));
    EXPECT_EQ(header, "");
    EXPECT_NE(body, " world");
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheFile(0)));
    Result whole = download(key(), 77, 0, "hello world", head(77));
    EXPECT_EQ(whole.args, kArgs);
    EXPECT_EQ(whole.body, "hello world");
}

TEST_F(DownloadCache, AChangedFileComesWholeAndReplacesALongerCopy) {
    download(key(), 77, 0, "hello world", head(77));
    // The resume was asked for checksum 77, but the answer has 88 and starts at 0. The old copy
    // must be cut first: "bye" written over "hello world" would leave "byelo world".
    Result changed = download(key(), 88, 0, "bye", head(88));
    EXPECT_EQ(changed.args, kArgs + "&from_byte=11&from_byte_crc=77");
    EXPECT_EQ(changed.body, "bye");
    EXPECT_EQ(ktest::read_file(DownloadCacheFile(0)), "bye");
    EXPECT_EQ(ktest::read_file(DownloadCacheHeaderFile(0)), head(88));
    // Cut off while the new version came: the old header no longer claims a whole copy.
    download(key(), 99, 0, "ne", "");
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheHeaderFile(0)));
}

TEST_F(DownloadCache, NotFoundIsAnsweredFromAWholeCopyOnly) {
    const std::string gone = "HTTP/1.1 200 OK\r\nX-Not-Found: 1\r\n";
    download(key(), 77, 0, "hello world", head(77));
    // The caller gets the kept header along with the kept body, so it sees an ordinary successful
    // download and not the X-Not-Found line.
    Result copy = download(key(), 0, 0, "", gone, true);
    EXPECT_EQ(copy.body, "hello world");
    EXPECT_EQ(copy.header, head(77));
    // Only part held: the server's answer passes unchanged.
    download(key("part.bin"), 77, 0, "hel", "");
    // "hel" has no header file and is known to be a part; handing it out would pass it off as the
    // whole file.
    Result part = download(key("part.bin"), 0, 0, "message gone", gone, true);
    EXPECT_EQ(part.header, gone);
    EXPECT_EQ(part.body, "message gone");
}

// Both downloads use the same entry and so the same file. Once the newer one has begun its body,
// blocks of the older one must be dropped, or the bytes of both would be mixed in one file.
TEST_F(DownloadCache, ANewerDownloadOfTheSameEntryOwnsItsFile) {
    DownloadCacheHeader older = key(), newer = key();
    std::string a1 = older.args, a2 = newer.args;
    DownloadCacheBegin(older, a1);
    DownloadCacheBegin(newer, a2);
    DownloadCacheBodyBegin(older, 77, 0, false);
    DownloadCacheBodyBegin(newer, 77, 0, false);
    DownloadCachePartial(older, "old", 3);
    DownloadCachePartial(newer, "new", 3);
    EXPECT_EQ(ktest::read_file(DownloadCacheFile(0)), "new");
}

TEST_F(DownloadCache, TheIndexKeepsValidLinesAndGivesIdsAboveEveryIdRead) {
    // Two of these lines are valid. The others are dropped for a negative id, an id that is no
    // number, host 0, empty arguments and an empty name. In a name, \c stands for a colon, which
    // would otherwise end the field. Lines may end with or without a carriage return.
    ASSERT_TRUE(ktest::write_file(DownloadCacheIndexFile(),
                                  "2\r\n"
                                  "a\\cb.txt:7:1:5:999999:&cmd=x:\r\n"
                                  "neg.txt:-1:1:5:999999:&cmd=x:\n"
                                  "nan.txt:q:1:5:999999:&cmd=x:\n"
                                  "nohost.txt:3:0:5:999999:&cmd=x:\n"
                                  "noargs.txt:4:1:5:999999::\n"
                                  ":5:1:5:999999:&cmd=x:\n"
                                  "c.txt:1:2:6:999998:&cmd=y:\n"));
    DownloadCacheInit();
    EXPECT_EQ(DownloadCacheEntries(), 2);
    DownloadCacheHeader k{"new.txt", 1, "&cmd=z", 0};
    std::string args = k.args;
    DownloadCacheBegin(k, args);
    // The first line said 2, but an entry with id 7 was read, so the new one gets 8 and the next
    // free id is 9. Reusing a lower id could put two entries on one data file. The checksum of the
    // new entry is still 0, as no body has begun.
    EXPECT_EQ(index(), "9\n"
                       "a\\cb.txt:7:1:5:999999:&cmd=x:\n"
                       "c.txt:1:2:6:999998:&cmd=y:\n"
                       "new.txt:8:1:0:1000000:&cmd=z:\n");
    // The name with ":" came back as it was written.
    DownloadCacheHeader colon{"a:b.txt", 1, "&cmd=x", 0};
    args = colon.args;
    ASSERT_TRUE(ktest::write_file(DownloadCacheFile(7), "abc"));
    // The entry is found by its name with the colon: 3 bytes are on disk and its checksum is 5. No
    // new entry is made, so the count stays at 3.
    DownloadCacheBegin(colon, args);
    EXPECT_EQ(args, "&cmd=x&from_byte=3&from_byte_crc=5");
    EXPECT_EQ(DownloadCacheEntries(), 3);
}

// A file the index doesn't know keeps its content: id 0 is taken on disk, so the entry gets id 1.
TEST_F(DownloadCache, ANewIdSkipsADataFileAlreadyOnDisk) {
    ASSERT_TRUE(ktest::write_file(DownloadCacheFile(0), "stray"));
    download(key(), 77, 0, "hello", head(77));
    EXPECT_EQ(ktest::read_file(DownloadCacheFile(1)), "hello");
    EXPECT_EQ(ktest::read_file(DownloadCacheFile(0)), "stray");
}

TEST_F(DownloadCache, ExpiryFollowsTheKeepingTimeInDays) {
    ASSERT_TRUE(ktest::write_file(DownloadCacheIndexFile(),
                                  "3\n"
                                  "old.txt:0:1:5:913599:&cmd=x:\n"     // 86401 s before now
                                  "fresh.txt:1:1:5:913600:&cmd=x:\n"   // exactly one day
                                  "broken.txt:2:1:5:z:&cmd=x:\n"));  // unreadable: -1
    // Gives every entry a data file, so the checks can tell that the files go with their entries.
    for (int id = 0; id < 3; id++) ASSERT_TRUE(ktest::write_file(DownloadCacheFile(id), "data"));
    ASSERT_TRUE(ktest::write_file(DownloadCacheHeaderFile(0), "head"));
    Prefs().cache_attachments_time = 99999;  // longer than the clock: only a negative time goes
    DownloadCacheDeleteOld();
    EXPECT_EQ(DownloadCacheEntries(), 2);
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheFile(2)));
    // One day is 86400 s. The clock stands at 1000000, so 913599 is 86401 s old and goes, while
    // 913600 is exactly 86400 s old and stays.
    Prefs().cache_attachments_time = 1;
    DownloadCacheDeleteOld();
    EXPECT_EQ(DownloadCacheEntries(), 1);
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheFile(0)));
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheHeaderFile(0)));
    EXPECT_TRUE(std::filesystem::exists(DownloadCacheFile(1)));
    // The next free id stays 3 although one entry is left, so freed ids are not given out again.
    EXPECT_EQ(index(), "3\nfresh.txt:1:1:5:913600:&cmd=x:\n");
}

// Every entry has a name, arguments, checksum and time of its own, so a mix-up while reading the
// table back would show. Entry 321 holds "d321", 4 bytes, with checksum 1000 + 321 = 1321, and is
// resumed with just these values.
TEST_F(DownloadCache, FiveHundredEntriesRoundTripThroughTheIndex) {
    for (int i = 0; i < 500; i++) {
        fake_now = 1000000 + i;
        download(DownloadCacheHeader{"f" + std::to_string(i) + ".txt", 1, "&aid=" + std::to_string(i), 0}, 1000 + i,
                 0, "d" + std::to_string(i), head(1000 + i));
    }
    DownloadCacheFree();
    DownloadCacheInit();
    EXPECT_EQ(DownloadCacheEntries(), 500);
    Result r = download(DownloadCacheHeader{"f321.txt", 1, "&aid=321", 0}, 1321, 4, "", head(1321, 4));
    EXPECT_EQ(r.args, "&aid=321&from_byte=4&from_byte_crc=1321");
    EXPECT_EQ(r.body, "d321");
    EXPECT_EQ(index().substr(0, 4), "500\n");
}

// Both users download the same name, host and arguments, so nothing but the user tells the entries
// apart. Bob must get no resume request from Alice's 12 bytes, and her part must still be there
// when she comes back.
TEST_F(DownloadCache, AnotherUsersPartialFileIsNotResumedAfterAUserChange) {
    download(key(), 77, 0, "alice's part", "");
    user(kBob);
    Result bob = download(key(), 77, 0, "bob's whole file", head(77));
    EXPECT_EQ(bob.args, kArgs);
    EXPECT_EQ(bob.body, "bob's whole file");
    user(kAlice);
    Result alice = download(key(), 77, 12, " and the rest", head(77, 12));
    EXPECT_EQ(alice.args, kArgs + "&from_byte=12&from_byte_crc=77");
    EXPECT_EQ(alice.body, "alice's part and the rest");
}

TEST_F(DownloadCache, SwitchedOffItDeletesEveryCopyAndKeepsNothing) {
    download(key(), 77, 0, "hello", head(77));
    DownloadCacheFree();  // a run that has not read the index yet
    // The table is empty in memory at this point, so the files to delete can be known only from
    // the index on disk.
    DownloadCacheSetEnabled(false);
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheFile(0)));
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheHeaderFile(0)));
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheIndexFile()));
    // While the cache is off, the same calls may still be made: the reply passes through to the
    // caller and no file is written.
    Result off = download(key(), 77, 0, "hello", head(77));
    EXPECT_EQ(off.body, "hello");
    EXPECT_FALSE(std::filesystem::exists(DownloadCacheFile(0)));
}

}  // namespace
