// The held to-do text and its disk copy in the user's cache folder: which
// copy counts as current, the versions the load and save replies give, and
// the request texts.
#include "core/files.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/times.h"
#include "core/todo.h"
#include "core/folders.h"
#include "testsupport.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class ToDo : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        // The user decides the folder of the cache files, so this comes before any use of their
        // paths.
        MessageCacheSetUser("127.0.0.1_8132-ann");
        ToDoClear();
        // A fixed time lets a test compare modified_time exactly.
        SetClientClock([] { return std::int64_t{1800000000}; });
    }
    void TearDown() override {
        SetClientClock(nullptr);
        ToDoClear();
        // One test switches the cache off, and the setting would outlast it.
        MessageCacheSetEnabled(true, true);
        MessageCacheClear();
        std::filesystem::remove_all(GetPath() + "users");
    }
    static void Disk(const std::string& text, const std::string& number) {
        ASSERT_TRUE(SaveFile(MessageCacheToDoFile(), text));
        ASSERT_TRUE(SaveFile(MessageCacheToDoDatFile(), number));
    }
};

TEST_F(ToDo, TheCacheFilesAreInTheUsersCacheFolder) {
    EXPECT_EQ(MessageCacheToDoFile(), MessageCacheFile("todo.txt"));
    EXPECT_EQ(MessageCacheToDoDatFile(), MessageCacheFile("todo.dat"));
    EXPECT_NE(MessageCacheToDoFile().find("/users/127.0.0.1_8132-ann/"), std::string::npos) << MessageCacheToDoFile();
}

TEST_F(ToDo, TheDiskCopyIsTakenOnlyWhenItsVersionIsNotOlderThanTheServers) {
    // The copy is taken when its number is at least the server's. "7x" is not read as 7 but as 0:
    // too old against 700, yet enough when the server has 0.
    struct Case {
        const char* what;
        int server;
        const char* number;  // todo.dat; nullptr: no files
        bool taken;
    } cases[] = {
        {"equal to the server's", 700, "700", true},
        {"newer than the server's", 700, "701", true},
        {"older than the server's", 700, "699", false},
        {"not a number reads as 0", 700, "7x", false},
        {"not a number, server holds none", 0, "abc", true},
        {"no files at all", 700, nullptr, false},
    };
    for (const Case& c : cases) {
        ToDoClear();
        // The rows share one folder, so without these removals the row with no files would find
        // those of the row before.
        std::filesystem::remove(MessageCacheToDoFile());
        std::filesystem::remove(MessageCacheToDoDatFile());
        if (c.number) Disk("milk\neggs", c.number);
        ToDoState().server_validity = c.server;
        EXPECT_EQ(ToDoDiskCacheLoad(), c.taken) << c.what;
        EXPECT_EQ(ToDoState().text, c.taken ? "milk\neggs" : "") << c.what;
        EXPECT_EQ(ToDoHeldIsCurrent(), c.taken) << c.what;
        if (c.taken) {
            // The time of change comes from the file on disk, not from the clock.
            EXPECT_EQ(ToDoState().modified_time, FileTime(MessageCacheToDoFile())) << c.what;
        }
    }
    // todo.dat without todo.txt: ignored.
    ToDoClear();
    std::filesystem::remove(MessageCacheToDoFile());
    ToDoState().server_validity = 5;
    EXPECT_FALSE(ToDoDiskCacheLoad());
}

TEST_F(ToDo, WithTheCacheOffNothingIsReadOrWritten) {
    MessageCacheSetEnabled(false, false);
    Disk("old", "9");
    // Equal to the number on disk, so the version alone would allow the load and only the
    // switched-off cache can refuse it.
    ToDoState().server_validity = 9;
    EXPECT_FALSE(ToDoDiskCacheLoad());
    ToDoState().text = "new";
    EXPECT_FALSE(ToDoDiskCacheSave());
    std::string kept;
    ASSERT_TRUE(LoadFile(MessageCacheToDoFile(), kept));
    EXPECT_EQ(kept, "old");
}

TEST_F(ToDo, ALoadReplyNeedsAValidityAndIsWrittenToDisk) {
    // Without a validity line the reply is refused as a whole: no version is held and no file
    // appears.
    EXPECT_FALSE(ToDoTakeLoadReply("result success\r\ntodo buy%20milk\r\n"));
    EXPECT_EQ(ToDoState().held_validity, 0);
    EXPECT_FALSE(std::filesystem::exists(MessageCacheToDoFile()));

    // The reply carries a backslash and an n, not a line break. Its validity becomes both the held
    // and the server's version.
    ASSERT_TRUE(ToDoTakeLoadReply("result success\r\ntodo buy milk\\nand bread\r\nvalidity 1700000123\r\n"));
    EXPECT_EQ(ToDoState().held_validity, 1700000123);
    EXPECT_EQ(ToDoState().server_validity, 1700000123);
    std::string text, number;
    ASSERT_TRUE(LoadFile(MessageCacheToDoFile(), text));
    ASSERT_TRUE(LoadFile(MessageCacheToDoDatFile(), number));
    EXPECT_EQ(text, ToDoState().text);
    EXPECT_EQ(number, "1700000123");
    // Written through a temporary file: nothing is left beside them.
    for (const auto& e : std::filesystem::directory_iterator(lib_dir(MessageCacheToDoFile())))
        EXPECT_TRUE(e.path().filename() == "todo.txt" || e.path().filename() == "todo.dat" ||
                    e.path().filename().string().rfind("messages.", 0) == 0)
            << e.path();
}

TEST_F(ToDo, ASaveReplyWithoutAPositiveNumberKeepsTheVersionsButIsModifiedNow) {
    struct Case {
        const char* message;
        int validity;
    } cases[] = {{"0", 40}, {"soon", 40}, {"", 40}, {"-3", 40}, {"1700000500", 1700000500}};
    // Both versions start at 40, so a message that is zero, negative, empty or no number must
    // leave 40 in place, while 1700000500 replaces both. modified_time starts at 1 and must take
    // the fixed clock's value in every row.
    for (const Case& c : cases) {
        ToDoClear();
        ToDoState().held_validity = ToDoState().server_validity = 40;
        ToDoState().modified_time = 1;
        ToDoTakeSaveSuccess(std::string("result success\r\nmessage ") + c.message + "\r\n");
        EXPECT_EQ(ToDoState().held_validity, c.validity) << c.message;
        EXPECT_EQ(ToDoState().server_validity, c.validity) << c.message;
        EXPECT_EQ(ToDoState().modified_time, 1800000000) << c.message;
    }
    std::string number;
    ASSERT_TRUE(LoadFile(MessageCacheToDoDatFile(), number));
    EXPECT_EQ(number, "1700000500") << "only a new version is written";
}

TEST_F(ToDo, RequestsAndTables) {
    EXPECT_EQ(ToDoLoadArgs(), "&cmd=todo");
    // The two arguments go into hid and uid, in this order.
    EXPECT_EQ(ToDoViewArgs(1, 6), "&cmd=todo&hid=1&uid=6");
    todo_save_values v;
    v.text = "buy milk & eggs";
    v.visibility = 1003;
    v.repeat = 30;
    v.show_time = 615;
    EXPECT_EQ(ToDoSaveArgs(v), "&cmd=save_todo&visible_to=1003&todo=buy+milk+%26+eggs&todo_show_exists=true"
                               "&todo_show_repeat=30&todo_show_time=615");
    v.show = true;
    EXPECT_NE(ToDoSaveArgs(v).find("&todo_show_exists=true&todo_show=true&todo_show_repeat=30"), std::string::npos);

    // The result is a position in the table of repeat times, not a number of minutes.
    EXPECT_EQ(ToDoRepeatIndex(60), 5);
    EXPECT_EQ(ToDoRepeatIndex(1440), 8);
    EXPECT_EQ(ToDoRepeatIndex(45), kToDoDefaultRepeat) << "not in the table: 60 minutes";

    const std::vector<todo_visibility_entry> e =
        ToDoVisibilityEntries({"Only Me", "Everyone"}, {ugroup{1, 3, "Team"}});
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[2].name, "Team");
    EXPECT_EQ(e[2].value, 1003);
    // The entry is found by its value: the group follows the two fixed names, so 1003 is at index
    // 2. An empty list also gives 0, so the index needs a check against the list's size before
    // use.
    EXPECT_EQ(ToDoVisibilityIndex(e, 1003), 2);
    EXPECT_EQ(ToDoVisibilityIndex(e, 77), 0) << "an unknown value selects the first entry";
    EXPECT_EQ(ToDoVisibilityIndex({}, 1), 0);

    // The reply's message line is the reason if there is one; otherwise the text is passed on as
    // it stands, as with a failed connection.
    EXPECT_EQ(ToDoSaveFailureReason("HTTP/1.0 200 OK", "result failure\r\nmessage Disk full\r\n"), "Disk full");
    EXPECT_EQ(ToDoSaveFailureReason("", "Connection refused"), "Connection refused");
}

TEST_F(ToDo, TheTitleNamesTheLastChangeOnlyWhileAVersionIsHeld) {
    EXPECT_EQ(ToDoModifiedCaption(), "To Do");
    ToDoState().held_validity = 3;
    ToDoState().modified_time = 1800000000;
    // The expected title is built with the same local-time conversion, so the test does not depend
    // on the machine's time zone.
    const std::tm t = MvLocalTime(1800000000);
    EXPECT_EQ(ToDoModifiedCaption(), "To Do - Last modified at " + TimeString(t) + " on " + DateString(t));
}

}  // namespace
