#include "core/message_arrival.h"

#include "core/base64.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

message received(int mid, const std::string& body = "hello") {
    message m;
    m.mid = mid;
    m.from.hid = 1;
    m.from.uid = 2;
    m.from.display = "Bob";
    m.to_display = "ann";
    m.to_group = "0";
    m.body = body;
    return m;
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::istringstream in(ktest::read_file(path));
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

class Arrival : public testing::Test {
protected:
    int displays = 0;
    void SetUp() override {
        TMain::Features().im = true;
        TMain::Features().choice = false;
        PrefsReset();
        TLogin::self().FullScreenInFront = false;
        TLogin::self().first_mid = TLogin::self().last_mid = 0;
        GotMIDClear();
        ArrivalState() = message_arrival_state{};
        ArrivalState().message_cache_loaded = true;  // no replay unless a test asks for it
        ArrivalHooks() = arrival_hooks{};
        ArrivalHooks().display_new_message = [this] { displays++; };
        MessageListState() = message_list_state{};
        TMessageFrom::Entries().clear();
        MessagesClear();
        MessageCacheSetUser("127.0.0.1_7700-ann");
    }
    void TearDown() override {
        MessageCacheCloseChangedFile();
        MessageCacheClear();
        MessagesClear();
        GotMIDClear();
        ArrivalState() = message_arrival_state{};
        ArrivalHooks() = arrival_hooks{};
        TMessageFrom::Entries().clear();
        PrefsReset();
        TLogin::self().FullScreenInFront = false;
    }
    std::vector<std::string> journal() { return lines_of(MessageCacheFile("messages.changed")); }
};

TEST_F(Arrival, ReceivedIdTableKeepsEveryIdOfABucket) {
    // 60 ids of bucket 7: the 26th and 51st are stored when the bucket grows.
    for (int k = 0; k < 60; k++) {
        EXPECT_FALSE(HaveGotMID(7 + 1000 * k)) << k;
        GotMID(7 + 1000 * k);
    }
    EXPECT_EQ(ArrivalState().got_mid_counts[7], 60);
    for (int k : {0, 24, 25, 26, 49, 50, 51, 59}) EXPECT_TRUE(HaveGotMID(7 + 1000 * k)) << k;
    EXPECT_FALSE(HaveGotMID(7 + 1000 * 60));  // same bucket, never stored
    EXPECT_FALSE(HaveGotMID(8));
    EXPECT_EQ(ArrivalState().got_mid_room[7], 76);  // 26, then 51, then 76
    GotMIDClear();
    EXPECT_FALSE(HaveGotMID(7));
}

TEST_F(Arrival, EachIdIsTakenListedCountedAndCachedOnce) {
    EXPECT_EQ(NewMessage(received(1, "hello from bob")), 1);
    EXPECT_EQ(NewMessage(received(1, "hello again")), 0);
    EXPECT_EQ(messages_len, 1);
    EXPECT_EQ(messages[0]->body, "hello from bob");
    EXPECT_EQ(MessageListState().unread_count, 1);
    EXPECT_EQ(lines_of(MessageCacheFile("messages.dat")).size(), 1u);

    // Refused before anything is touched.
    for (int mid : {0, -4}) EXPECT_EQ(NewMessage(received(mid)), 0) << mid;
    TMain::Features().im = false;
    EXPECT_EQ(NewMessage(received(2)), 0);
    EXPECT_EQ(messages_len, 1);
    EXPECT_FALSE(HaveGotMID(2));
}

TEST_F(Arrival, UnreadCountSkipsReadTrashAndReminders) {
    message read = received(1), trash = received(2), reminder = received(3), plain = received(4);
    read.is_read = true;
    trash.is_trash = true;
    reminder.msg_type = 4;
    int count = 0;
    ArrivalState().arrival_count = &count;
    for (const message& m : {read, trash, reminder, plain}) NewMessage(m);
    EXPECT_EQ(MessageListState().unread_count, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(messages_len, 4);
}

TEST_F(Arrival, NotifyAndInformThresholds) {
    struct Case {
        int notify, notify_fs, inform, inform_fs;
        bool full_screen;
        int priority;
        bool notifies, quiet;
    };
    const Case cases[] = {
        {0, 3, 0, 0, false, -1, true, true},    // every priority; below inform 0 is quiet
        {1, 3, 0, 0, false, -1, false, true},   // low does not notify at 1
        {1, 3, 0, 0, false, 0, true, false},
        {2, 0, 0, 0, false, 0, false, false},   // normal at 2: stored shown, unannounced
        {2, 0, 0, 0, false, 1, true, false},    // urgent notifies
        {3, 0, 0, 0, false, 1, false, false},   // nothing
        {0, 0, 1, -1, false, 0, true, true},    // inform 1: a normal message is quiet
        {3, 0, 1, -1, true, 0, true, false},    // full screen: the _fs thresholds serve
        {0, 3, -1, 1, true, 0, false, true},
        {0, 2, -1, -1, true, 0, false, false},
    };
    int mid = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(mid);
        ArrivalState().first_pending_index = -1;
        ArrivalState().pending_message_count = ArrivalState().quiet_pending_count = 0;
        ArrivalState().arrived_unannounced = false;
        TMessageFrom::Entries().clear();
        Prefs().message_notify_priority = c.notify;
        Prefs().message_notify_priority_fs = c.notify_fs;
        Prefs().message_inform_priority = c.inform;
        Prefs().message_inform_priority_fs = c.inform_fs;
        TLogin::self().FullScreenInFront = c.full_screen;
        message m = received(mid++);
        m.priority = c.priority;
        const int index = messages_len;
        const int shown_before = displays;
        ASSERT_EQ(NewMessage(m), 1);
        const message& stored = *messages[index];
        EXPECT_EQ(stored.below_inform_priority, c.quiet);
        EXPECT_EQ(stored.is_shown, !c.notifies);
        EXPECT_EQ(ArrivalState().arrived_unannounced, !c.notifies);
        EXPECT_EQ(TMessageFrom::Entries().size(), c.notifies ? 1u : 0u);
        EXPECT_EQ(ArrivalState().first_pending_index, c.notifies ? index : -1);
        EXPECT_EQ(ArrivalState().pending_message_count, c.notifies ? 1 : 0);
        EXPECT_EQ(ArrivalState().quiet_pending_count, c.notifies && c.quiet ? 1 : 0);
        EXPECT_EQ(displays - shown_before, c.notifies ? 1 : 0);
        EXPECT_TRUE(ArrivalState().display_enabled);
    }
}

TEST_F(Arrival, FirstMessageOfAnEmptyListIsDisplayedAtOnce) {
    ASSERT_EQ(NewMessage(received(5)), 1);
    EXPECT_EQ(ArrivalState().first_pending_index, 0);
    EXPECT_EQ(displays, 1);
}

TEST_F(Arrival, Captions) {
    ArrivalHooks().friend_display = [](const user& u) { return u.uid == 2 ? std::string("Bobby Friend") : u.display; };
    struct Case {
        int type;
        std::string to_group;
        int moderate, priority;
        std::string reminder_time;
        std::string caption;
    };
    const Case cases[] = {
        {1, "-3", 1, 1, "8:00", "Message to ann, cy"},
        {0, "-3,0", 1, 1, "8:00", "Article requiring moderation from Bobby F... to ann, cy"},
        {0, "-3", 0, 1, "8:00", "Article from Bobby F... to ann, cy"},
        {0, "5", 0, 1, "8:00", "Urgent message from Bobby F... to ann, cy"},  // urgent wins over reminder
        {0, "5", 0, 0, "8:00", "Reminder message from Bobby F... to ann, cy"},
        {0, "5", 0, 0, "0", "Message from Bobby F... to ann, cy"},
        {0, "0", 0, 2, "8:00", "Urgent message from Bobby F..."},
        {0, "0", 0, 0, "8:00", "Reminder message from Bobby F..."},
        {0, "0", 0, 0, "0", "Message from Bobby F..."},  // "0" is no reminder
        {0, "0", 0, 0, "", "Message from Bobby F..."},
    };
    for (const Case& c : cases) {
        message m = received(1);
        m.msg_type = c.type;
        m.to_display = "ann, cy";
        m.to_group = c.to_group;
        m.request_moderate = c.moderate;
        m.priority = c.priority;
        m.reminder_time = c.reminder_time;
        EXPECT_EQ(MessageGetCaption(m, 10), c.caption) << c.caption;
    }
    // The tray entry: caption at 50 characters and the priority's level.
    message m = received(1);
    m.priority = -2;
    TrayMessageFrom(m, true);
    ASSERT_EQ(TMessageFrom::Entries().size(), 1u);
    EXPECT_EQ(TMessageFrom::Entries()[0].level, -1);
    EXPECT_EQ(TMessageFrom::Entries()[0].text, "Message from Bobby Friend");
    TrayMessageFrom(m, false);
    EXPECT_TRUE(TMessageFrom::Entries().empty());
}

TEST_F(Arrival, FocusEntriesAreAddedOnce) {
    focus_chats().clear();
    AddFocusChat(1, 5, 0, "Chat room: Lobby");
    AddFocusChat(1, 5, 0, "Chat room: Lobby");
    AddFocusChat(-1, 2, 0, "");  // a message window in chat mode, no tray text
    AddFocusChat(1, 0, 9, "Talk with Bob");
    ASSERT_EQ(focus_chats().size(), 3u);
    EXPECT_EQ(focus_chats()[1], (ShowChat{-1, 2, 0}));
    ASSERT_EQ(TMessageFrom::Entries().size(), 2u);
    EXPECT_EQ(TMessageFrom::Entries()[0].text, "Chat room: Lobby");
    EXPECT_EQ(TMessageFrom::Entries()[1].text, "Talk with Bob");
    focus_chats().clear();
}

std::string status_entries(const std::vector<std::pair<int, unsigned>>& entries) {
    std::string bytes;
    for (auto [flags, time] : entries) {
        bytes += static_cast<char>(flags);
        for (int i = 0; i < 4; i++) bytes += static_cast<char>((time >> (8 * i)) & 0xff);
    }
    static std::string encoded;
    encoded.clear();
    base64_encode3(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
                   [](const char* text) {
                       encoded += text;
                       return 1;
                   },
                   0);
    return encoded;
}

TEST_F(Arrival, StatusLinesGoToTheJournalWhole) {
    // 14 bytes for three ids, a missing blank, a reversed range: nothing.
    std::string fourteen = Base64Encode(std::string(14, '\x01'));
    for (const std::string& bad : {"5 7 " + fourteen, std::string("5 7"), "7 5 " + status_entries({{1, 0}})}) {
        UpdateMessages(bad);
        EXPECT_TRUE(journal().empty()) << bad;
    }
    // Three ids, 15 bytes: in use and read; deleted; in use, trash, marked, replied.
    UpdateMessages("5 7 " + status_entries({{1 | 2, 0x01020304}, {0, 0}, {1 | 4 | 8 | 16, 7}}));
    const std::vector<std::string> lines = journal();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("5 ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(std::to_string(0x01020304)), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("6 -1 ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("7 ", 0), 0u) << lines[2];
}

TEST_F(Arrival, DeletedRangeIsClampedToTheCachedIds) {
    TLogin::self().first_mid = 10;
    TLogin::self().last_mid = 12;
    struct Case {
        std::string value;
        size_t lines;
    };
    const Case cases[] = {
        {"12 11", 0},           // first above last
        {"11", 0},              // no blank
        {"-1 12", 0},           // a number missing
        {"0 2147483647", 3},    // the whole range: only 10 to 12
        {"11 11", 1},
    };
    size_t total = 0;
    for (const Case& c : cases) {
        UpdateMessagesDeleted(c.value);
        MessageCacheCloseChangedFile();
        total += c.lines;
        EXPECT_EQ(journal().size(), total) << c.value;
    }
}

}  // namespace
