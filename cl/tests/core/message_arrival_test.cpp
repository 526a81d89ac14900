/*
 * Checks what an arriving message sets off. NewMessage takes each id once, with the help of the
 * received-id table, puts a copy in the message list and the cache, counts it if unread, and then
 * gives it to an open chat window, announces it, or marks it shown without notice, by its priority
 * and the preferences. Status and deletion lines from the server go to a journal file instead.
 * Windows are replaced by hooks that record their calls. The state is global, so the Arrival
 * fixture resets most of it before and after each test; tests that use the user, friends or
 * selector state put that back themselves.
 */
#include "core/message_arrival.h"

#include "core/base64.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/message_from.h"
#include "core/message_list.h"
#include "core/message_users.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// The strip's notices, low, normal and high, with their queue's kind.
std::vector<std::pair<int, std::string>> StripNotices() {
    // The queues are read in the fixed order -1, 0, 1, so notices of different kinds come out by
    // kind, not by arrival.
    std::vector<std::pair<int, std::string>> all;
    for (int kind : {-1, 0, 1})
        for (const TMessageFrom::MsgFrom& n : TMessageFrom::Queue(kind)) all.emplace_back(kind, n.text);
    return all;
}

// A plain message from user 1:2 to a single user: the to_group "0" means that the recipient is no
// group. Tests change only the fields they are about.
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

// Empty lines are dropped, so the size of the result is the number of entries in a journal or
// cache file.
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
        // The hook holds this fixture object, which lives for one test only; TearDown has to
        // replace the hooks before the object goes away.
        ArrivalHooks().display_new_message = [this] { displays++; };
        MessageListState() = message_list_state{};
        TMessageFrom::Reset();
        MessagesClear();
        // Chooses the folder in which messages.dat and messages.changed of the test are written.
        MessageCacheSetUser("127.0.0.1_7700-ann");
    }
    void TearDown() override {
        // Closed first, so that no open journal is carried over into the next test, which uses the
        // same cache user.
        MessageCacheCloseChangedFile();
        MessageCacheClear();
        MessagesClear();
        GotMIDClear();
        ArrivalState() = message_arrival_state{};
        ArrivalHooks() = arrival_hooks{};
        TMessageFrom::Reset();
        PrefsReset();
        TLogin::self().FullScreenInFront = false;
    }
    std::vector<std::string> journal() { return lines_of(MessageCacheFile("messages.changed")); }
};

TEST_F(Arrival, ReceivedIdTableKeepsEveryIdOfABucket) {
    // 60 ids of bucket 7: the 26th and 51st are stored when the bucket grows.
    for (int k = 0; k < 60; k++) {
        // Asked before storing: ids that share a bucket must not be mistaken for one another.
        EXPECT_FALSE(HaveGotMID(7 + 1000 * k)) << k;
        GotMID(7 + 1000 * k);
    }
    EXPECT_EQ(ArrivalState().got_mid_counts[7], 60);
    // The positions around both growths, where an id lost while the bucket is enlarged would show:
    // k = 25 is the 26th id and k = 50 the 51st.
    for (int k : {0, 24, 25, 26, 49, 50, 51, 59}) EXPECT_TRUE(HaveGotMID(7 + 1000 * k)) << k;
    EXPECT_FALSE(HaveGotMID(7 + 1000 * 60));  // same bucket, never stored
    EXPECT_FALSE(HaveGotMID(8));
    // The room grows by 25 each time, and 60 ids need two growths: 51 is too few, 76 is enough.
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
    // Two calls, one line: the repeated id is turned away before the cache is written.
    EXPECT_EQ(lines_of(MessageCacheFile("messages.dat")).size(), 1u);

    // Refused before anything is touched.
    for (int mid : {0, -4}) EXPECT_EQ(NewMessage(received(mid)), 0) << mid;
    TMain::Features().im = false;
    EXPECT_EQ(NewMessage(received(2)), 0);
    EXPECT_EQ(messages_len, 1);
    // An id refused while messages are switched off is not remembered, so the message can still be
    // taken later.
    EXPECT_FALSE(HaveGotMID(2));
}

TEST_F(Arrival, UnreadCountSkipsReadTrashAndReminders) {
    message read = received(1), trash = received(2), reminder = received(3), plain = received(4);
    read.is_read = true;
    trash.is_trash = true;
    reminder.msg_type = 4;
    int count = 0;
    // NewMessage counts through this borrowed pointer, so the local variable has to outlive the
    // calls. TearDown drops the pointer with the rest of the state.
    ArrivalState().arrival_count = &count;
    // All four are stored, but only the plain one is counted, in the list's own count and in the
    // borrowed one alike.
    for (const message& m : {read, trash, reminder, plain}) NewMessage(m);
    EXPECT_EQ(MessageListState().unread_count, 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(messages_len, 4);
}

TEST_F(Arrival, NotifyAndInformThresholds) {
    struct Case {
        // The two scales differ by one. A message notifies when its priority plus 1 reaches
        // notify: at 2, priority 0 gives 1 and stays silent, while priority 1 gives 2 and is
        // announced. It is quiet when its priority is below inform, without the shift: 0 is quiet
        // at inform 1 but not at 0.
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
        // The pending state would add up over the rounds and is cleared for each; -1 means that
        // nothing is pending.
        ArrivalState().first_pending_index = -1;
        ArrivalState().pending_message_count = ArrivalState().quiet_pending_count = 0;
        ArrivalState().arrived_unannounced = false;
        TMessageFrom::Reset();
        Prefs().message_notify_priority = c.notify;
        Prefs().message_notify_priority_fs = c.notify_fs;
        Prefs().message_inform_priority = c.inform;
        Prefs().message_inform_priority_fs = c.inform_fs;
        TLogin::self().FullScreenInFront = c.full_screen;
        message m = received(mid++);
        m.priority = c.priority;
        // The message list is not cleared between rounds, so the new message lands at the list's
        // old length.
        const int index = messages_len;
        const int shown_before = displays;
        ASSERT_EQ(NewMessage(m), 1);
        const message& stored = *messages[index];
        EXPECT_EQ(stored.below_inform_priority, c.quiet);
        // A message that is not announced counts as shown at once, since nothing will bring it up
        // later.
        EXPECT_EQ(stored.is_shown, !c.notifies);
        EXPECT_EQ(ArrivalState().arrived_unannounced, !c.notifies);
        EXPECT_EQ(StripNotices().size(), c.notifies ? 1u : 0u);
        EXPECT_EQ(ArrivalState().first_pending_index, c.notifies ? index : -1);
        EXPECT_EQ(ArrivalState().pending_message_count, c.notifies ? 1 : 0);
        // Quiet messages are counted only among the pending ones: the second row is quiet too, but
        // is not announced and adds nothing.
        EXPECT_EQ(ArrivalState().quiet_pending_count, c.notifies && c.quiet ? 1 : 0);
        EXPECT_EQ(displays - shown_before, c.notifies ? 1 : 0);
        EXPECT_TRUE(ArrivalState().display_enabled);
    }
}

TEST_F(Arrival, FirstMessageOfAnEmptyListIsDisplayedAtOnce) {
    ASSERT_EQ(NewMessage(received(5)), 1);
    // Index 0 is a real position and must not be taken for "none pending", which is -1.
    EXPECT_EQ(ArrivalState().first_pending_index, 0);
    EXPECT_EQ(displays, 1);
}

TEST_F(Arrival, Captions) {
    // Gives the sender a friend's name of 12 characters, so that a limit of 10 cuts it to "Bobby
    // F..." and a limit of 50 leaves it whole.
    ArrivalHooks().friend_display = [](const user& u) { return u.uid == 2 ? std::string("Bobby Friend") : u.display; };
    struct Case {
        int type;
        std::string to_group;
        int moderate, priority;
        std::string reminder_time;
        std::string caption;
    };
    // The rows fix the order of the choices. A sent message (type 1) names its recipients,
    // whatever else is set; then a to_group beginning with -3 makes an article, even at priority
    // 1; then come urgent, reminder and plain. The recipients are left out when to_group is "0".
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
        // The limit applies to the sender's name alone, not to the caption, which is longer than
        // 10 in all rows.
        EXPECT_EQ(MessageGetCaption(m, 10), c.caption) << c.caption;
    }
    // The tray entry: caption at 50 characters and the priority's level.
    message m = received(1);
    // Priorities below -1 have no queue of their own: -2 ends up with the low notices.
    m.priority = -2;
    TrayMessageFrom(m, true);
    ASSERT_EQ(StripNotices().size(), 1u);
    EXPECT_EQ(StripNotices()[0].first, -1);
    EXPECT_EQ(StripNotices()[0].second, "Message from Bobby Friend");
    // The same call with false takes the notice away again.
    TrayMessageFrom(m, false);
    EXPECT_TRUE(StripNotices().empty());
}

TEST_F(Arrival, FocusEntriesAreAddedOnce) {
    // The fixture does not reset this list, so the test empties it before and after.
    focus_chats().clear();
    AddFocusChat(1, 5, 0, "Chat room: Lobby");
    AddFocusChat(1, 5, 0, "Chat room: Lobby");
    AddFocusChat(-1, 2, 0, "");  // a message window in chat mode, no tray text
    AddFocusChat(1, 0, 9, "Talk with Bob");
    // Four calls leave three entries, as the repeated room counts once, and only two notices, as
    // an empty text adds none.
    ASSERT_EQ(focus_chats().size(), 3u);
    EXPECT_EQ(focus_chats()[1], (ShowChat{-1, 2, 0}));
    ASSERT_EQ(StripNotices().size(), 2u);
    EXPECT_EQ(StripNotices()[0].second, "Chat room: Lobby");
    EXPECT_EQ(StripNotices()[1].second, "Talk with Bob");
    focus_chats().clear();
}

// Packs five bytes for each id, a flag byte and then the 32-bit time with its lowest byte first,
// and encodes the whole as base64. Three ids make 15 bytes.
std::string status_entries(const std::vector<std::pair<int, unsigned>>& entries) {
    std::string bytes;
    for (auto [flags, time] : entries) {
        bytes += static_cast<char>(flags);
        for (int i = 0; i < 4; i++) bytes += static_cast<char>((time >> (8 * i)) & 0xff);
    }
    // Being static, the string can be written by the callback, which captures nothing. It keeps
    // its text between calls and is therefore cleared for each.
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
        // The whole line is checked before anything is written: a bad one leaves no entry, not
        // even for the ids whose bytes are complete.
        EXPECT_TRUE(journal().empty()) << bad;
    }
    // Three ids, 15 bytes: in use and read; deleted; in use, trash, marked, replied.
    UpdateMessages("5 7 " + status_entries({{1 | 2, 0x01020304}, {0, 0}, {1 | 4 | 8 | 16, 7}}));
    const std::vector<std::string> lines = journal();
    ASSERT_EQ(lines.size(), 3u);
    // The blank belongs to the comparison, otherwise an id such as 50 would match as well.
    EXPECT_EQ(lines[0].rfind("5 ", 0), 0u) << lines[0];
    // The four bytes of the time all differ, so reading them in another order would give a number
    // other than 16909060.
    EXPECT_NE(lines[0].find(std::to_string(0x01020304)), std::string::npos) << lines[0];
    // A flag byte without the in-use bit 1 means that the message is gone, which the journal
    // records as -1.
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
    // The cached ids are 10 to 12. The widest range is cut to them and writes three lines instead
    // of one for each of some two billion ids. The last row still writes its line, although 11 was
    // already covered by the row before.
    const Case cases[] = {
        {"12 11", 0},           // first above last
        {"11", 0},              // no blank
        {"-1 12", 0},           // a number missing
        {"0 2147483647", 3},    // the whole range: only 10 to 12
        {"11 11", 1},
    };
    // The journal is only added to, so the sizes expected after the rows are 0, 0, 0, 3 and 4.
    size_t total = 0;
    for (const Case& c : cases) {
        UpdateMessagesDeleted(c.value);
        // Closing puts the lines on the disk before journal() reads them; the next row's call
        // opens the file again and appends.
        MessageCacheCloseChangedFile();
        total += c.lines;
        EXPECT_EQ(journal().size(), total) << c.value;
    }
}

// The chat-mode window of a conversation: a token the hooks pass around.
struct ChatWindowHooks {
    int window_token = 0;
    // Only the address matters: there is no TUser_Action behind it, so the pointer may be compared
    // and passed on but never followed.
    TUser_Action* window = reinterpret_cast<TUser_Action*>(&window_token);
    bool open = true;
    std::vector<std::string> calls;
    // The hooks keep a pointer to this object, so it has to stay in place for as long as messages
    // are handed in.
    void Install() {
        ArrivalHooks().find_matching_window = [this](const message& m, bool any_tab) -> TUser_Action* {
            calls.push_back("find(" + std::to_string(m.mid) + "," + std::to_string(any_tab) + ")");
            return open ? window : nullptr;
        };
        ArrivalHooks().add_chat_message = [this](TUser_Action* w, message& m, bool from_list, bool notify) {
            EXPECT_EQ(w, window);
            // The message has to be in the list before the window gets it, so that what the window
            // changes in it is kept.
            EXPECT_EQ(&m, messages[messages_len - 1]) << "the stored copy, not the caller's";
            calls.push_back("add(" + std::to_string(m.mid) + "," + std::to_string(from_list) + "," +
                            std::to_string(notify) + ")");
        };
        ArrivalHooks().set_saying_message = [this](TUser_Action* w, const message& m) {
            EXPECT_EQ(w, window);
            calls.push_back("say(" + m.from.display + "," + m.body + ")");
        };
    }
};

TEST_F(Arrival, AnOpenChatWindowTakesPlainMessagesOnly) {
    ChatWindowHooks chat;
    chat.Install();
    message attached = received(2), chat_mode_one = received(3), old = received(4);
    attached.attachments = {{"a.txt", "1 KB", false, 0}};
    chat_mode_one.msg_mode = 1;
    struct Case {
        message m;
        bool downloading_old;
        std::vector<std::string> calls;
    };
    // Only the plain message leads to a search for a window. An attachment, msg_mode 1 or a
    // download of old messages rules the window out before the search, so those rows record no
    // call at all.
    const Case cases[] = {
        {received(1), false, {"find(1,0)", "add(1,1,1)"}},
        {attached, false, {}},
        {chat_mode_one, false, {}},
        {old, true, {}},
    };
    for (const Case& c : cases) {
        chat.calls.clear();
        ArrivalState().downloading_old = c.downloading_old;
        ASSERT_EQ(NewMessage(c.m), 1);
        EXPECT_EQ(chat.calls, c.calls) << c.m.mid;
        // Taken by the window it is shown; else it waits for the user.
        EXPECT_EQ(messages[messages_len - 1]->is_shown, !c.calls.empty()) << c.m.mid;
    }
    ArrivalState().downloading_old = false;
    // Messages 2, 3 and 4 wait; message 1 went to the window and was never pending.
    EXPECT_EQ(ArrivalState().pending_message_count, 3);
    // No window open: the message waits.
    chat.open = false;
    chat.calls.clear();
    NewMessage(received(5));
    // The search is made, but with no window found nothing is added.
    EXPECT_EQ(chat.calls, (std::vector<std::string>{"find(5,0)"}));
    EXPECT_FALSE(messages[messages_len - 1]->is_shown);
}

TEST_F(Arrival, ChatSayingReachesTheOpenWindowOfTheConversation) {
    ChatWindowHooks chat;
    chat.Install();
    OwnUser() = user{};
    // The user is 1:9, the recipient named in the line below, which makes the line typing from
    // somebody else.
    OwnUser().hid = 1;
    OwnUser().uid = 9;
    OwnUser().display = "ann";
    // hid, uid, display, full name, kinds, hosts, users, names, sequence,
    // encrypted, signed, text, signature.
    const std::string say = "1:2:Bob:bob-north:0:1:9:ann:7:0:1:typing\\c ha\\bha:sig";
    const message m = ParseChatSay(say);
    EXPECT_EQ(m.from.hid, 1);
    EXPECT_EQ(m.from.uid, 2);
    EXPECT_EQ(m.from.display, "Bob");
    EXPECT_EQ(m.from.global_user_name, "bob-north");
    EXPECT_EQ(m.to_group, "0");
    EXPECT_EQ(m.real_to_hid, "1");
    EXPECT_EQ(m.real_to_uid, "9");
    EXPECT_EQ(m.to_display, "ann");
    EXPECT_EQ(m.saying_id, 7);
    EXPECT_FALSE(m.is_encrypted);
    EXPECT_TRUE(m.is_signed);
    // The line is split at its colons first; only then does "\c" become ":" and "\b" become "|",
    // so a text may hold both signs without disturbing the fields.
    EXPECT_EQ(m.body, "typing: ha|ha");
    EXPECT_EQ(m.signature, "sig");
    // The line carries no time, so the parser has to fill it in itself.
    EXPECT_FALSE(m.send_time.empty());

    MessageChatSay(say);
    // A saying is not a stored message and has no id, hence the 0. Unlike an arriving message, it
    // is looked for in any tab.
    EXPECT_EQ(chat.calls, (std::vector<std::string>{"find(0,1)", "say(Bob,typing: ha|ha)"}));
    // The user's own typing, and typing for a conversation with no window, are dropped.
    chat.calls.clear();
    MessageChatSay("1:9:ann:ann-north:0:1:2:Bob:8:0:0:mine:");
    chat.open = false;
    MessageChatSay(say);
    // One search for each line: the user's own typing is dropped even though its window was found,
    // the other because none was open.
    EXPECT_EQ(chat.calls, (std::vector<std::string>{"find(0,1)", "find(0,1)"}));
    OwnUser() = user{};
}

TEST_F(Arrival, LastContactedOnlyForFriendsThatAreUsers) {
    // The friends are not part of the fixture's reset, so the test sets them up and clears them
    // again at its end.
    FriendsState() = friends_state{};
    user bob = received(1).from, cy;
    cy.hid = 1;
    cy.uid = 3;
    cy.display = "Cy";
    FriendsState().Friends = {bob, cy};
    // 3 is a fixed mark, not a time, and an update has to leave it alone. That is why cy returns
    // false below although he is a friend.
    FriendsState().Friends[1].contacted = 3;  // always kept as it is
    user group = bob;
    group.is_group = true;
    user ugroup = bob;
    ugroup.is_user_group = true;
    user stranger = bob;
    stranger.uid = 44;
    EXPECT_FALSE(UpdateLastContacted(group));
    EXPECT_FALSE(UpdateLastContacted(ugroup));
    EXPECT_FALSE(UpdateLastContacted(stranger));
    EXPECT_FALSE(UpdateLastContacted(cy));
    EXPECT_TRUE(UpdateLastContacted(bob));

    // A received message counts its sender; a sent one its recipients.
    message sent = received(2);
    sent.msg_type = 1;
    sent.from = stranger;
    // The recipient lists run in parallel, so position 0 is Cy, 1:3, and position 1 is Bob, 1:2.
    // Cy comes first and changes nothing, which shows that the update goes on to the recipients
    // after him and returns true if one of them changed.
    sent.real_to_hid = "1,1";
    sent.real_to_uid = "3,2";
    sent.to_group = "0,0";
    sent.to_display = "Cy,Bob";
    // Puts back the value changed by the direct call above, so that the next change can only come
    // from the message.
    FriendsState().Friends[0].contacted = 0;
    EXPECT_TRUE(MessageUpdateLastContacted(sent));
    // The value written is above 3, so it cannot be confused with the mark for a friend who is
    // always kept.
    EXPECT_GT(FriendsState().Friends[0].contacted, 3);
    EXPECT_EQ(FriendsState().Friends[1].contacted, 3);
    message from_stranger = received(3);
    from_stranger.from = stranger;
    EXPECT_FALSE(MessageUpdateLastContacted(from_stranger));
    FriendsState() = friends_state{};
}

TEST_F(Arrival, TheOpenReaderIsAskedAboutItsArrowsForLiveArrivalsOnly) {
    int checks = 0;
    ArrivalHooks().active_message_window_check = [&] { checks++; };
    NewMessage(received(1));
    EXPECT_EQ(checks, 1);
    // While messages are loaded in bulk the open reader is left alone, so the count stays at 1.
    ArrivalState().bulk_loading = true;
    NewMessage(received(2));
    EXPECT_EQ(checks, 1);
}

}  // namespace

namespace {

TEST_F(Arrival, ArrivalsOfferTheirCorrespondentsToTheUsersSelector) {
    int refills = 0;
    MessageUsersHooks().set_items = [&](const std::vector<std::string>&, int) { refills++; };
    // The candidates outlive a test, and the fixture does not clear them; leftovers here would
    // keep the first arrival from adding anyone.
    MessageUserCandidates().clear();
    OwnUser() = MakeUser(1, 1, "ann");

    message to_me = received(1);
    to_me.real_to_hid = "1";
    to_me.real_to_uid = "1";
    ASSERT_EQ(NewMessage(to_me), 1);
    // The first message brings in two candidates, its sender Bob and its recipient ann, yet the
    // drop-down is refilled once.
    EXPECT_EQ(refills, 1) << "a live arrival that adds a candidate refills the drop-down";

    message again = received(2);  // same sender and recipient: nothing new
    again.real_to_hid = "1";
    again.real_to_uid = "1";
    ASSERT_EQ(NewMessage(again), 1);
    EXPECT_EQ(refills, 1);

    message sent = received(3);  // sent to two: its sender is not offered, both others are
    sent.msg_type = 1;
    sent.from = MakeUser(1, 9, "Zed");
    sent.real_to_hid = "1,1";
    sent.real_to_uid = "3,4";
    sent.to_group = "0,0";
    sent.to_display = "Cy,Di";
    ArrivalState().in_login_reply = true;  // not live: candidates, no refill
    ASSERT_EQ(NewMessage(sent), 1);
    EXPECT_EQ(refills, 1);
    // Being outside a login reply is part of what makes an arrival live, so the flag goes back as
    // soon as the message is taken.
    ArrivalState().in_login_reply = false;

    std::vector<std::string> names;
    for (const user& u : MessageUserCandidates()) names.push_back(u.display);
    // Cy and Di are in the list although the drop-down was not refilled for them: candidates are
    // gathered in either case, and only the refill waits for a live arrival. Zed is missing as the
    // sender of a sent message.
    EXPECT_EQ(names, (std::vector<std::string>{"ann", "Bob", "Cy", "Di"}));
    MessageUserCandidates().clear();
    // This hook refers to the local counter and is not among those the fixture resets, so it is
    // removed here.
    MessageUsersHooks() = {};
    OwnUser() = user{};
}

}  // namespace
