// The local message cache on a folder of the test's own: the information
// file and its defaults, the journal and its replay at login, compaction,
// the rewrite threshold, whole writes that are interrupted, and the
// decrypted copies.
#include "core/files.h"
#include "core/folders.h"
#include "core/local_prefs.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace cl;

namespace {

constexpr const char* kKey = "127.0.0.1:8132-ann";
// Compared byte for byte with the start of the files, line ends included. lines() drops these four
// lines because they begin with '#'.
const std::string kHeader =
    "# Do not modify this file. If you want to view your old\r\n"
    "# instant messages in a nice format, log in to Kestrum,\r\n"
    "# and choose \"Save currently listed messages\" from the\r\n"
    "# \"Message\" menu.\r\n";

// is_read keeps its default, so a test that finds it true after a replay knows a journal line or a
// rewritten record set it. The body carries a colon, the character that ends a field in the stored
// lines, so a body that comes back intact also shows that escaping works both ways.
message record(int mid, int type = 0, int folder = 0) {
    message m;
    m.mid = mid;
    m.msg_type = type;
    m.folder_id = folder;
    m.from.hid = 1;
    m.from.uid = 2;
    m.from.display = "Bob";
    m.body = "hello: " + std::to_string(mid);
    return m;
}

// Permission bits only. A file that cannot be examined gives -1, which equals no expected mode, so
// a missing file fails the comparison too.
int mode(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

// Lines of a file without their "\r\n", the '#' lines left out.
std::vector<std::string> lines(const std::string& path) {
    // Only CR LF ends a line here: text with a bare LF stays joined to what follows it. A last
    // line without an ending still counts. For "# h\r\n1\r\n2" the search starts at 0, 5 and 8,
    // gives "1" and "2", and then stops because 11 is past the end.
    std::vector<std::string> out;
    std::string text = ktest::read_file(path), line;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        line = text.substr(at, end - at);
        if (line.empty() || line[0] != '#') out.push_back(line);
        at = end + 2;
    }
    return out;
}

class MessageCache : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        // Login members, preferences, list and hooks are shared by the whole process, so each test
        // begins by putting them in a known state.
        TLogin::self() = TLogin::Members{};
        Prefs().save_messages_to_disk = 1;
        MessagesClear();
        // The main window's part of the replay: copies into the list, found by id.
        MessageCacheHooks().new_message = [this](message& m) {
            // The copy is taken before the cache is asked to add the message, so a record
            // delivered by the replay is noted even when the add is refused, which is what the
            // journal test expects.
            taken.push_back(m);
            added_while_reading.push_back(MessageCacheAdd(m, true));
            if (m.mid <= 0) return 0;
            MessagesAdd(m);
            return 1;
        };
        MessageCacheHooks().get_message_index = [](int mid) {
            for (int i = 0; i < messages_len; i++)
                if (messages[i]->mid == mid) return i;
            // -1 stands for an id that is not in the list; 0 would be the first message.
            return -1;
        };
        // Read through the fixture on each call, so a test can change pending between two
        // messages. This hook and new_message hold the fixture's address and must not outlive it;
        // TearDown replaces them.
        MessageCacheHooks().old_messages_pending = [this] { return pending; };
    }
    void TearDown() override {
        // Both switches go back on first, so a test that stops early with the cache off does not
        // hand that state to the next one.
        MessageCacheSetEnabled(true, true);
        MessageCacheClear();
        MessageCacheHooks() = message_cache_hooks{};
        // The list as before its first clearing: a later MessagesAdd starts it anew.
        MessagesClearList(messages, messages_len);
        messages_max = 0;
        TLogin::self() = TLogin::Members{};
    }
    std::string folder() { return GetPath() + "users/127.0.0.1_8132-ann/"; }
    std::string file(const char* name) { return folder() + name; }
    // A new login: the cache forgets everything but its files.
    void relogin() {
        MessageCacheClear();
        MessagesClear();
        taken.clear();
        added_while_reading.clear();
        // The list is already empty here, so whatever it holds after the replay came from the
        // files. The replay itself is left to the test, which calls MessageCacheLoggedIn and may
        // change files or preferences before that.
        MessageCacheSetUser(kKey);
    }
    // Puts records in the list and the cache as arriving messages do.
    void arrive(const message& m) {
        MessagesAdd(m);
        // A failed ASSERT in a helper leaves only the helper, so the calling test goes on after a
        // refused add, though it is marked as failed.
        ASSERT_TRUE(MessageCacheAdd(m, true));
    }
    std::vector<message> taken;
    std::vector<bool> added_while_reading;
    bool pending = false;
};

// What counts as a first login is the absence of "messages.info". With no folder at all only that
// file is made; with a folder already there, "messages.dat" and "messages.decrypted" are also
// created, holding just the header.
TEST_F(MessageCache, AFirstLoginTakesTheDefaultsAndWritesThemPrivately) {
    struct Row {
        bool folder_there;
        bool dat_made;
    };
    for (Row row : {Row{false, false}, Row{true, true}}) {
        SCOPED_TRACE(row.folder_there);
        std::filesystem::remove_all(GetPath() + "users");
        if (row.folder_there) {
            ASSERT_EQ(lib_mkdir(file("x").c_str()), 1);
            ASSERT_EQ(chmod(folder().c_str(), 0755), 0);  // an older, open folder
        }
        // Values left from another login: the defaults have to replace them in memory as well as
        // reach the file.
        TLogin::self().last_mid = 5;
        TLogin::self().last_local_draft_mid = 7;
        MessageCacheSetUser(kKey);
        EXPECT_EQ(TLogin::self().last_mid, 0);
        EXPECT_EQ(TLogin::self().last_local_draft_mid, 100000000);
        EXPECT_EQ(ktest::read_file(file("messages.info")),
                  kHeader +
                      "last_mid 0\r\nlast_all_mid 0\r\nfirst_mid 0\r\nlogin_id 0\r\ncreate_tm 0\r\n"
                      "valid_at_time 0\r\nlast_local_draft_mid 100000000\r\n");
        // In the second row the folder started as 0755, so 0700 here shows that setting the user
        // narrows an existing folder and not just a new one.
        EXPECT_EQ(mode(folder().substr(0, folder().size() - 1)), 0700);
        EXPECT_EQ(mode(file("messages.info")), 0600);
        EXPECT_EQ(lib_exists(file("messages.dat").c_str()) == 1, row.dat_made);
        if (row.dat_made) {
            EXPECT_EQ(ktest::read_file(file("messages.dat")), kHeader);
            EXPECT_EQ(ktest::read_file(file("messages.decrypted")), kHeader);
            EXPECT_EQ(mode(file("messages.dat")), 0600);
        }
        // Without "messages.dat" the replay has nothing; the first message makes it.
        EXPECT_EQ(MessageCacheLoggedIn(), row.dat_made);
        arrive(record(3));
        EXPECT_EQ(lines(file("messages.dat")).size(), 1u);
        EXPECT_EQ(mode(file("messages.dat")), 0600);
        MessageCacheClear();
        MessagesClear();
    }
}

TEST_F(MessageCache, TheInformationFileIsReadWithEitherLineEndAndKeysInAnyOrder) {
    ASSERT_EQ(lib_mkdir(file("x").c_str()), 1);
    // "valid_at_time" comes first although it is written sixth, "bogus" is an unknown key and
    // "noblank" has no value. The last two must be passed over without spoiling the keys after
    // them.
    ktest::write_file(file("messages.info"),
                      "# header\nvalid_at_time 1798358609\r\nlast_mid 12\nbogus 3\nnoblank\r\n"
                      "first_mid 4\nlast_all_mid 11\r\nlogin_id 99\ncreate_tm 1700000000\n"
                      "last_local_draft_mid 100000005\n");
    MessageCacheSetUser(kKey);
    const TLogin::Members& v = TLogin::self();
    EXPECT_EQ(v.last_mid, 12);
    EXPECT_EQ(v.last_all_mid, 11);
    EXPECT_EQ(v.first_mid, 4);
    EXPECT_EQ(v.login_id, 99);
    EXPECT_EQ(v.create_tm, 1700000000);
    EXPECT_EQ(v.valid_at_time, 1798358609);
    EXPECT_EQ(v.last_local_draft_mid, 100000005);
    EXPECT_FALSE(lib_exists(file("messages.dat").c_str())) << "a second login makes no files";
    // Written back in the fixed order.
    ASSERT_TRUE(InfoFileWrite());
    // Seven values are written, so the first and the last index pin both ends of the order. The
    // unknown lines are not carried over.
    EXPECT_EQ(lines(file("messages.info"))[0], "last_mid 12");
    EXPECT_EQ(lines(file("messages.info"))[6], "last_local_draft_mid 100000005");
}

// last_mid follows the highest server id. last_all_mid follows it only if the two were equal
// before the message and no older messages are pending; otherwise there may be a gap below.
// first_mid takes the lowest id, and 0 in it means none yet.
TEST_F(MessageCache, NewMessagesMoveTheIdsThatGoWithTheLogin) {
    struct Row {
        const char* what;
        int last_mid, last_all_mid, first_mid;
        bool pending;
        int mid;
        int want_last, want_all, want_first;
    };
    // Traced: with 10, 10, 3 message 12 gives 12, 12, 3. With last_all_mid at 8 there is already a
    // gap, so it stays 8. Message 2 lies below 3 and moves only first_mid. The draft finds
    // first_mid at 0, so it becomes 100000001 while both upper ids stay at 10.
    const Row rows[] = {
        {"no gap: both rise", 10, 10, 3, false, 12, 12, 12, 3},
        {"older ones pending", 10, 10, 3, true, 12, 12, 10, 3},
        {"a gap already", 10, 8, 3, false, 12, 12, 8, 3},
        // A local draft's id is no server id: last_all_mid stays below the drafts.
        {"a local draft", 10, 10, 0, false, 100000001, 10, 10, 100000001},
        {"a lower id", 10, 10, 3, false, 2, 10, 10, 2},
    };
    MessageCacheSetUser(kKey);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The row before moved these ids, so all three are set again. The list and the files are
        // not cleared between rows and simply grow.
        TLogin::self().last_mid = row.last_mid;
        TLogin::self().last_all_mid = row.last_all_mid;
        TLogin::self().first_mid = row.first_mid;
        pending = row.pending;
        arrive(record(row.mid));
        EXPECT_EQ(TLogin::self().last_mid, row.want_last);
        EXPECT_EQ(TLogin::self().last_all_mid, row.want_all);
        EXPECT_EQ(TLogin::self().first_mid, row.want_first);
        // The line end is part of the search, otherwise "last_mid 1" would also be found in
        // "last_mid 12".
        EXPECT_NE(ktest::read_file(file("messages.info")).find("last_mid " + std::to_string(row.want_last) + "\r\n"),
                  std::string::npos)
            << "the information file follows each message";
    }
}

TEST_F(MessageCache, TheJournalIsReplayedOverTheRecordsAtLogin) {
    MessageCacheSetUser(kKey);
    for (int mid : {15, 16, 17, 18, 19}) arrive(record(mid, 0, 2));
    // The arguments are id, type, folder, read, trash, marked, replied, time and whether to check
    // for a rewrite. A journal line has another order: the folder goes last, so this call becomes
    // "15 -2 1 0 1 0 1200 -1". Type -2 and folder -1 mean unchanged.
    MessageCacheSetChanged(15, -2, -1, true, false, true, false, 1200, false);
    MessageCacheSetChanged(15, 1, 4, false, true, false, true, 1300, false);  // the later line wins
    MessageCacheSetDeleted(17, false);
    MessageCacheCloseChangedFile();
    // Lines written by others: LF alone, seven numbers, too few, id 0.
    {
        std::string text = ktest::read_file(file("messages.changed"));
        // The line for 19 would set type 3 and read if it were applied, which the type check at
        // the end would show. The line for 18 ends before the folder, so its folder must stay 2.
        text += "# note\n18 -2 1 0 0 0 1234\n19 3 1 0 0 0\n0 -1 1 0 0 0 0 -1\r\n";
        ktest::write_file(file("messages.changed"), text);
    }
    EXPECT_EQ(lines(file("messages.changed"))[0], "15 -2 1 0 1 0 1200 -1");
    // A deletion is an ordinary journal line with type -1. The record itself stays in
    // "messages.dat", which is why five lines are still there after the replay.
    EXPECT_EQ(lines(file("messages.changed"))[2], "17 -1 1 0 0 0 0 -1");

    relogin();
    ASSERT_TRUE(MessageCacheLoggedIn());
    ASSERT_EQ(taken.size(), 4u) << "the deleted message is left out";
    for (bool added : added_while_reading) EXPECT_FALSE(added) << "no append while the replay reads";
    EXPECT_EQ(lines(file("messages.dat")).size(), 5u);
    const message& m15 = taken[0];
    EXPECT_EQ(m15.mid, 15);
    EXPECT_FALSE(m15.is_read);
    // A line carries the whole state, not a difference: the marked flag from the first line for 15
    // is gone because the second line says 0.
    EXPECT_TRUE(m15.is_trash && m15.is_replied && !m15.is_marked);
    EXPECT_EQ(m15.read_time, 1300);
    EXPECT_EQ(m15.msg_type, 1);
    EXPECT_EQ(m15.folder_id, 4);
    EXPECT_TRUE(m15.below_inform_priority) << "replayed messages raise no notice";
    EXPECT_EQ(taken[1].mid, 16);
    EXPECT_FALSE(taken[1].is_read) << "no journal line, as stored";
    const message& m18 = taken[2];
    EXPECT_EQ(m18.mid, 18);
    EXPECT_TRUE(m18.is_read);
    EXPECT_EQ(m18.read_time, 1234);
    EXPECT_EQ(m18.msg_type, 0) << "-2 keeps the type";
    EXPECT_EQ(m18.folder_id, 2) << "seven numbers keep the folder";
    EXPECT_EQ(taken[3].msg_type, 0) << "a line with six numbers is skipped";
    EXPECT_EQ(taken[3].body, "hello: 19");
}

// The rewrite is due at 1000 journal lines, and only when a call asks for the check. It writes the
// records from the list and then drops the journal, so the list must already hold the changes.
TEST_F(MessageCache, AThousandChangesAskingForTheCheckRewriteTheRecords) {
    MessageCacheSetUser(kKey);
    for (int mid : {1, 2, 3}) arrive(record(mid));
    for (int i = 0; i < 999; i++) MessageCacheSetChanged(2, -2, -1, i % 2 == 0, false, false, false, i, true);
    EXPECT_EQ(lines(file("messages.changed")).size(), 999u);
    // MessageCacheSetChanged only writes the journal; the flags in the list are the caller's job.
    // Index 1 is message 2, as the ids begin at 1.
    messages[1]->is_read = true;
    messages[0]->is_marked = true;
    // The thousandth line: 999 before it left the journal alone, and this one asks for the check
    // and reaches the limit.
    MessageCacheSetChanged(1, -2, -1, false, false, true, false, 6, true);
    EXPECT_FALSE(lib_exists(file("messages.changed").c_str()));
    const std::vector<std::string> dat = lines(file("messages.dat"));
    ASSERT_EQ(dat.size(), 3u);
    EXPECT_EQ(ktest::read_file(file("messages.dat")).substr(0, kHeader.size()), kHeader);
    // The second field is the read flag. It is 1 because the list says so, although the last
    // journal line for message 2 had an even i and also said read.
    EXPECT_EQ(dat[1].substr(0, 4), "2:1:") << "written from the list";
    // The count starts again; changes without the check only append, until
    // a bulk operation asks at its end.
    for (int i = 0; i < 1000; i++) MessageCacheSetChanged(3, -2, -1, true, false, false, false, 7, false);
    EXPECT_EQ(lines(file("messages.changed")).size(), 1000u);
    messages[2]->is_read = true;
    MessageCacheCheckReWrite();
    EXPECT_FALSE(lib_exists(file("messages.changed").c_str()));
    // One line remains, so the rewrite just before set the count back to 0. The login below has to
    // join this line to the rewritten records.
    MessageCacheSetChanged(3, -2, -1, true, false, false, false, 7, true);
    EXPECT_EQ(lines(file("messages.changed")).size(), 1u);
    relogin();
    ASSERT_TRUE(MessageCacheLoggedIn());
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_TRUE(taken[0].is_marked);
    EXPECT_TRUE(taken[1].is_read);
    EXPECT_TRUE(taken[2].is_read);
}

TEST_F(MessageCache, AJournalOf1000LinesIsCompactedAtLoginAnd999IsNot) {
    for (int count : {999, 1000}) {
        SCOPED_TRACE(count);
        MessageCacheSetUser(kKey);
        arrive(record(1));
        arrive(record(2));
        // Ids 1 and 2 over and over, the last line of each setting it read.
        for (int i = 0; i < count - 2; i++) MessageCacheSetChanged(1 + i % 2, -2, -1, false, false, false, false, i, false);
        MessageCacheSetChanged(1, -2, -1, true, false, false, false, 50, false);
        MessageCacheSetChanged(2, -2, 3, true, false, false, false, 60, false);
        MessageCacheCloseChangedFile();
        relogin();
        ASSERT_TRUE(MessageCacheLoggedIn());
        const std::vector<std::string> journal = lines(file("messages.changed"));
        if (count == 999) {
            EXPECT_EQ(journal.size(), 999u);
        } else {
            // Compaction keeps the last line of each id. The replayed messages must be the same
            // whether or not it took place, so the checks below are shared by both counts.
            EXPECT_EQ(journal, (std::vector<std::string>{"1 -2 1 0 0 0 50 -1", "2 -2 1 0 0 0 60 3"}));
            EXPECT_FALSE(lib_exists(file("messages.changed.new").c_str()));
        }
        ASSERT_EQ(taken.size(), 2u);
        EXPECT_TRUE(taken[0].is_read && taken[1].is_read);
        EXPECT_EQ(taken[1].folder_id, 3);
        // The files go before the cache is cleared, because clearing also forgets which folder is
        // meant. The next count then begins with a first login.
        MessageCacheDeleteFiles(true, true);
        MessageCacheClear();
        MessagesClear();
    }
}

TEST_F(MessageCache, AWholeWriteInterruptedBeforeTheRenameLeavesTheOldFiles) {
    MessageCacheSetUser(kKey);
    arrive(record(1));
    arrive(record(2));
    // Puts records and information file in their whole-written form, to be compared byte for byte
    // after the failed writes.
    ASSERT_TRUE(MessageCacheWriteAll());
    const std::string old_dat = ktest::read_file(file("messages.dat"));
    const std::string old_info = ktest::read_file(file("messages.info"));
    // 1000 lines are enough for a rewrite, but none of these calls asks for it, so it first
    // happens once the temporary names are blocked.
    for (int i = 0; i < 1000; i++) MessageCacheSetChanged(1, -2, -1, true, false, false, false, i, false);
    messages[0]->is_read = true;
    // The temporary names cannot be written: a folder stands in each one's place.
    for (const char* name : {"messages.dat.new", "messages.info.new"}) ASSERT_EQ(mkdir(file(name).c_str(), 0700), 0);
    // New records are written under the ".new" name and renamed over the old file. If that fails,
    // the journal must stay, since it is the only place on disk where these changes exist.
    MessageCacheCheckReWrite();
    EXPECT_EQ(ktest::read_file(file("messages.dat")), old_dat);
    EXPECT_EQ(lines(file("messages.changed")).size(), 1000u) << "the journal stays while its records are not written";
    EXPECT_FALSE(MessageCacheClearAndSave());
    EXPECT_FALSE(InfoFileWrite());
    EXPECT_EQ(ktest::read_file(file("messages.dat")), old_dat);
    EXPECT_EQ(ktest::read_file(file("messages.info")), old_info);
    EXPECT_EQ(lines(file("messages.changed")).size(), 1000u);

    // The next login still sees every change.
    relogin();
    ASSERT_TRUE(MessageCacheLoggedIn());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_TRUE(taken[0].is_read);
    // 999 is the time in the last of the 1000 lines. "messages.changed.new" was not blocked, so
    // the login could shorten the journal without losing that line.
    EXPECT_EQ(taken[0].read_time, 999);

    // Once the names are free again, a leftover file in their place is replaced.
    for (const char* name : {"messages.dat.new", "messages.info.new"}) ASSERT_EQ(rmdir(file(name).c_str()), 0);
    ktest::write_file(file("messages.dat.new"), "half a line");
    ASSERT_TRUE(MessageCacheClearAndSave());
    EXPECT_FALSE(lib_exists(file("messages.changed").c_str()));
    EXPECT_FALSE(lib_exists(file("messages.dat.new").c_str()));
    EXPECT_EQ(lines(file("messages.dat")).size(), 2u);
    // The read flag is now in the record itself, so dropping the journal lost nothing.
    EXPECT_EQ(lines(file("messages.dat"))[0].substr(0, 4), "1:1:");
}

TEST_F(MessageCache, DecryptedCopiesHoldOnlyFlaggedRecordsAndAreWipedWhenSwitchedOff) {
    MessageCacheSetUser(kKey);
    message plain = record(1), secret = record(2), tried = record(3);
    // The decrypted flag alone decides whether a copy is stored. The third record has text and
    // decrypt_tried but not that flag, and must leave no line.
    secret.decrypted = secret.decrypt_tried = true;
    secret.decrypted_body = "the: secret";
    tried.decrypt_tried = true;
    tried.decrypted_body = "left from a failed try";
    for (const message& m : {plain, secret, tried}) {
        arrive(m);
        // True for all three, though just one line is written: having nothing to store is not a
        // failure.
        EXPECT_TRUE(MessageCacheAddDecrypted(m, true));
    }
    // A line is the id and the text, each closed by a colon. A colon inside the text is written as
    // \c, so "the: secret" does not end early.
    EXPECT_EQ(lines(file("messages.decrypted")), (std::vector<std::string>{"2:the\\c secret:"}));
    ASSERT_TRUE(MessageCacheWriteAll());
    EXPECT_EQ(lines(file("messages.decrypted")), (std::vector<std::string>{"2:the\\c secret:"}));
    EXPECT_EQ(mode(file("messages.decrypted")), 0600);

    relogin();
    ASSERT_TRUE(MessageCacheLoggedIn());
    ASSERT_EQ(messages_len, 3);
    EXPECT_TRUE(messages[1]->decrypted && messages[1]->decrypt_tried);
    EXPECT_EQ(messages[1]->decrypted_body, "the: secret");
    EXPECT_FALSE(messages[0]->decrypted || messages[2]->decrypted);

    // Switched off, the file goes, its blocks overwritten first (a second
    // name of the same file shows what was left in it); the rest stays.
    ASSERT_EQ(link(file("messages.decrypted").c_str(), file("second").c_str()), 0);
    const size_t size = ktest::read_file(file("second")).size();
    MessageCacheSetEnabled(true, false);
    EXPECT_FALSE(lib_exists(file("messages.decrypted").c_str()));
    // Same length and all zero bytes: the text is overwritten in place before the name is removed,
    // without shortening the file first.
    EXPECT_EQ(ktest::read_file(file("second")), std::string(size, '\0'));
    EXPECT_TRUE(lib_exists(file("messages.dat").c_str()));
    EXPECT_TRUE(lib_exists(file("messages.info").c_str()));
    EXPECT_FALSE(MessageCacheAddDecrypted(*messages[1], true));
    // On again: written whole from the list.
    MessageCacheSetEnabled(true, true);
    EXPECT_EQ(lines(file("messages.decrypted")), (std::vector<std::string>{"2:the\\c secret:"}));
}

TEST_F(MessageCache, OffDeletesEveryFileAndOnWritesThemAnewFromTheList) {
    MessageCacheSetUser(kKey);
    arrive(record(4));
    message secret = record(5);
    secret.decrypted = true;
    secret.decrypted_body = "x";
    // arrive() does not store a decrypted copy, so the "5:x:" line found at the end can only have
    // been written from the list.
    arrive(secret);
    MessageCacheSetChanged(4, -2, -1, true, false, false, false, 9, false);
    MessageCacheCloseChangedFile();
    for (const char* name : {"todo.txt", "todo.dat"}) ktest::write_file(file(name), "t");
    EXPECT_EQ(MessageCacheToDoFile(), file("todo.txt"));
    EXPECT_EQ(MessageCacheToDoDatFile(), file("todo.dat"));
    // The first switch is for the whole cache, the second for decrypted copies. With the first
    // off, the second keeps nothing alive, and the to-do files go as well.
    MessageCacheSetEnabled(false, true);
    EXPECT_FALSE(MessageCacheEnabled());
    for (const char* name :
         {"messages.dat", "messages.decrypted", "messages.info", "messages.changed", "todo.txt", "todo.dat"})
        EXPECT_FALSE(lib_exists(file(name).c_str())) << name;
    EXPECT_FALSE(MessageCacheAdd(record(6), true)) << "every write is refused";
    EXPECT_FALSE(InfoFileWrite());
    MessageCacheSetChanged(4, -2, -1, true, false, false, false, 9, true);
    EXPECT_FALSE(lib_exists(file("messages.changed").c_str()));

    MessageCacheSetEnabled(true, true);
    EXPECT_EQ(lines(file("messages.dat")).size(), 2u);
    EXPECT_EQ(lines(file("messages.decrypted")), (std::vector<std::string>{"5:x:"}));
    EXPECT_TRUE(lib_exists(file("messages.info").c_str()));
    // The journal does not come back: the records are written from the list as it stands, so there
    // is nothing to replay over them.
    EXPECT_FALSE(lib_exists(file("messages.changed").c_str()));
}

TEST_F(MessageCache, TheSaveToDiskChoiceAndAnUnsafeKeyStopTheReplay) {
    MessageCacheSetUser(kKey);
    arrive(record(1));
    relogin();
    Prefs().save_messages_to_disk = 0;
    EXPECT_FALSE(MessageCacheLoggedIn());
    EXPECT_TRUE(taken.empty());
    EXPECT_FALSE(MessageCacheEnabled());
    EXPECT_TRUE(lib_exists(file("messages.dat").c_str())) << "nothing is deleted";
    Prefs().save_messages_to_disk = 1;

    // A host and user give one folder name; one that would leave "users" gives none.
    MessageCacheSetUser("chatserver:8132-us:er1");
    EXPECT_EQ(MessageCacheFile("messages.dat"), GetPath() + "users/chatserver_8132-us_er1/messages.dat");
    // An empty file name means there is no folder to use. The replay and the add below both answer
    // false on it, as they do when the cache is switched off.
    MessageCacheSetUser("127.0.0.1:8132-../../x");
    EXPECT_EQ(MessageCacheFile("messages.dat"), "");
    EXPECT_FALSE(MessageCacheLoggedIn());
    EXPECT_FALSE(MessageCacheAdd(record(2), true));
    EXPECT_FALSE(lib_is_dir((GetPath() + "x").c_str()));
    MessageCacheClear();
    EXPECT_EQ(MessageCacheFile("messages.dat"), "");
}

}  // namespace

namespace {

TEST_F(MessageCache, LongJournalLinesAreReadInPiecesOfTheirOwn) {
    MessageCacheSetUser(kKey);
    for (int mid : {21, 22, 23, 24}) arrive(record(mid));
    // Fills up with blanks, which do not disturb the numbers. size must not be below the length of
    // numbers, as the subtraction is unsigned and would wrap round.
    auto padded = [](const std::string& numbers, size_t size) { return numbers + std::string(size - numbers.size(), ' '); };
    // 998 characters and CR LF: one line. 1200: the piece behind the 999th
    // character is a line of its own, here one naming message 23.
    const std::string second = "23 -2 1 0 0 0 8 -1";
    // The second line has 999 + 201 = 1200 characters. Its first piece names message 22 and the
    // rest is read as a line for 23, so four messages end up read from three written lines. Read
    // time 8 on the third message proves where its change came from.
    ktest::write_file(file("messages.changed"),
                      padded("21 -2 1 0 0 0 7 -1", 998) + "\r\n" + padded("22 -2 1 0 0 0 9 -1", 999) +
                          padded(second, 201) + "\r\n" + "24 -2 1 0 0 0 10 -1\n");
    relogin();
    ASSERT_TRUE(MessageCacheLoggedIn());
    ASSERT_EQ(taken.size(), 4u);
    for (const message& m : taken) EXPECT_TRUE(m.is_read) << m.mid;
    EXPECT_EQ(taken[2].read_time, 8);
}

TEST_F(MessageCache, DecryptedCopiesTurnedOffOnThisComputerAreNeitherReadNorKept) {
    MessageCacheSetUser(kKey);
    message secret = record(2);
    secret.decrypted = true;
    secret.decrypted_body = "secret";
    arrive(secret);
    ASSERT_TRUE(MessageCacheAddDecrypted(secret, true));
    ASSERT_EQ(link(file("messages.decrypted").c_str(), file("second").c_str()), 0);
    const size_t size = ktest::read_file(file("second")).size();
    local_prefs block;
    block.encrypt_save_to_disk = 0;
    // Set before the new login, so the choice holds from the moment the user is set. The block
    // lives on this test's stack and the menu is given its address.
    TMain_Menu::SetLocalPrefsBlock(&block);
    relogin();
    // The result is kept instead of asserted at once, because a failed ASSERT would leave the test
    // with the pointer to a dead block still set.
    const bool replayed = MessageCacheLoggedIn();
    TMain_Menu::SetLocalPrefsBlock(nullptr);
    ASSERT_TRUE(replayed);
    ASSERT_EQ(messages_len, 1);
    EXPECT_FALSE(messages[0]->decrypted);
    EXPECT_FALSE(lib_exists(file("messages.decrypted").c_str()));
    EXPECT_EQ(ktest::read_file(file("second")), std::string(size, '\0'));
    // The block is already withdrawn here, so the refusal comes from what the login took over and
    // not from a fresh look at the preference.
    EXPECT_FALSE(MessageCacheAddDecrypted(secret, true));
}

}  // namespace
