// The clean-ups by age and the replied mark on a list of messages with the
// local cache on a folder of the test's own: what moves, what stays, the
// rows of the list, and that every change is replayed at the next login.
#include "core/login_state.h"
#include "core/message_cache.h"
#include "core/message_cleanup.h"
#include "core/message_list.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/times.h"
#include "message_records.h"
#include "core/folders.h"

#include <gtest/gtest.h>

#include <map>

using namespace cl;

namespace {

constexpr const char* kKey = "127.0.0.1:8132-ann";

class MessageCleanup : public cltest::MessageListTest {
protected:
    void SetUp() override {
        MessageListTest::SetUp();
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        TLogin::self() = TLogin::Members{};
        Prefs().save_messages_to_disk = 1;
        MessageCacheHooks().new_message = [](message& m) {
            MessagesAdd(m);
            return 1;
        };
        MessageCacheHooks().get_message_index = [](int mid) { return TMain_Menu::GetMessageIndex(mid); };
        MessageCacheSetUser(kKey);
    }
    void TearDown() override {
        MessageCacheDeleteFiles(true, true);
        MessageCacheClear();
        MessageCacheHooks() = message_cache_hooks{};
        SetClientClock(nullptr);
        TLogin::self() = TLogin::Members{};
        MessageListTest::TearDown();
    }
    // A message in the list and the cache: type, send time, read, trashed, changed time.
    void arrive(int mid, int type, std::int64_t sent, bool read, bool trash, std::int64_t changed) {
        message m = cltest::message_record(mid, type, read);
        m.send_time2 = sent;
        m.is_trash = trash;
        m.read_time = changed;
        MessagesAdd(m);
        ASSERT_TRUE(MessageCacheAdd(m, true));
    }
    // The list by id: "trash@changed" or "kept@changed"; then the same after a new login's replay.
    static std::map<int, std::string> states() {
        std::map<int, std::string> out;
        for (int i = 0; i < messages_len; i++)
            out[messages[i]->mid] = std::string(messages[i]->is_trash ? "trash@" : "kept@") +
                                    std::to_string(messages[i]->read_time);
        return out;
    }
    static std::map<int, std::string> replayed() {
        MessageCacheClear();
        MessagesClear();
        MessageCacheSetUser(kKey);
        EXPECT_TRUE(MessageCacheLoggedIn());
        return states();
    }
};

TEST_F(MessageCleanup, OldSentMessagesGoToTheTrashAtTheEventsTimeAndAreDeletedOnlyAfterIt) {
    arrive(1, 1, 1000, true, false, 0);   // sent at t: stays
    arrive(2, 1, 999, true, false, 0);    // a second earlier: goes
    arrive(3, 0, 500, true, false, 600);  // received: not a sent message
    arrive(4, 3, 10, false, false, 0);    // a draft
    arrive(5, 1, 10, true, true, 77);     // in the trash already: keeps its time
    RowsForAll();
    TMain_Menu::DelSentMessagesBefore(1000);
    const std::map<int, std::string> after_sent{
        {1, "kept@0"}, {2, "trash@1000"}, {3, "kept@600"}, {4, "kept@0"}, {5, "trash@77"}};
    EXPECT_EQ(states(), after_sent);
    EXPECT_EQ(TMain_Menu::MessageListState().message_row_count, 5) << "rows stay until the next refill";

    TMain_Menu::DelTrashMessagesBefore(1000);
    auto after = after_sent;
    after.erase(5);
    EXPECT_EQ(states(), after) << "changed at t itself: not before t";
    TMain_Menu::DelTrashMessagesBefore(1001);
    after.erase(2);
    EXPECT_EQ(states(), after);
    EXPECT_EQ(TMain_Menu::MessageListState().message_row_count, 3);
    EXPECT_EQ(box.items.size(), 3u);
    EXPECT_EQ(replayed(), after) << "the cache holds the same after a new login";
}

TEST_F(MessageCleanup, OnlyReadReceivedMessagesChangedBeforeTheTimeGoToTheTrash) {
    arrive(1, 0, 0, true, false, 50);   // read, changed before t: goes
    arrive(2, 0, 0, false, false, 50);  // unread
    arrive(3, 1, 0, true, false, 50);   // sent
    arrive(4, 3, 0, true, false, 50);   // draft
    arrive(5, 4, 0, true, false, 50);   // reminder
    arrive(6, 0, 0, true, false, 0);    // changed time 0: never
    arrive(7, 0, 0, true, false, 100);  // changed at t
    TMain_Menu::DelReadMessagesBefore(0);  // a time that was not a number
    TMain_Menu::DelSentMessagesBefore(0);
    TMain_Menu::DelTrashMessagesBefore(0);
    EXPECT_EQ(states().at(1), "kept@50") << "an event of 0 changes nothing here";
    TMain_Menu::DelReadMessagesBefore(100);
    const std::map<int, std::string> expected{{1, "trash@100"}, {2, "kept@50"}, {3, "kept@50"}, {4, "kept@50"},
                                              {5, "kept@50"},   {6, "kept@0"},  {7, "kept@100"}};
    EXPECT_EQ(states(), expected);
    EXPECT_EQ(replayed(), expected);
}

TEST_F(MessageCleanup, EmptyingTheTrashTakesWhatChangedUpToSevenDaysAheadButNotAChangedTimeOfZero) {
    SetClientClock([] { return std::int64_t{2000000000}; });
    const std::int64_t ahead = ClientNow() + 604800;
    arrive(1, 0, 0, true, true, 5);
    arrive(2, 0, 0, true, true, 0);
    arrive(3, 0, 0, true, true, ahead - 1);
    arrive(4, 0, 0, true, true, ahead);
    arrive(5, 0, 0, true, false, 5);  // not in the trash
    RowsForAll();
    box.item_index = 4;
    TMain_Menu::DelTrashMessagesBefore(static_cast<int>(ahead));
    const std::map<int, std::string> expected{
        {2, "trash@0"}, {4, "trash@" + std::to_string(ahead)}, {5, "kept@5"}};
    EXPECT_EQ(states(), expected);
    EXPECT_EQ(box.item_index, 2) << "the focus follows its message";
    EXPECT_EQ(replayed(), expected);
}

TEST_F(MessageCleanup, ADeletedIdLeavesTheListAndTheCacheAndAnUnknownOneChangesNothing) {
    for (int mid : {10, 11, 12}) arrive(mid, 0, 0, true, false, 1);
    messages[1]->is_read = false;
    TMain_Menu::MessageListState().unread_count = 1;
    RowsForAll();
    TMain_Menu::MessageIDDeleted(99);
    EXPECT_EQ(messages_len, 3);
    EXPECT_EQ(TMain_Menu::MessageListState().unread_count, 1);
    TMain_Menu::MessageIDDeleted(11);
    EXPECT_EQ(TMain_Menu::MessageListState().unread_count, 0) << "the unread message leaves the count";
    ASSERT_EQ(messages_len, 2);
    EXPECT_EQ(messages[0]->mid, 10);
    EXPECT_EQ(messages[1]->mid, 12);
    const auto& rows = TMain_Menu::MessageListState().message_rows;
    ASSERT_EQ(TMain_Menu::MessageListState().message_row_count, 2);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[1], 1) << "the row of the later message points at its new index";
    EXPECT_EQ(replayed(), (std::map<int, std::string>{{10, "kept@1"}, {12, "kept@1"}}));
}

TEST_F(MessageCleanup, ARepliedMarkGoesOnTheNewestMessageOfTheIdAndIsReplayed) {
    arrive(20, 0, 0, true, false, 1);
    arrive(21, 0, 0, true, false, 1);
    TMain_Menu::SetMessageReplied(404);
    EXPECT_FALSE(messages[0]->is_replied || messages[1]->is_replied);
    TMain_Menu::SetMessageReplied(21);
    EXPECT_FALSE(messages[0]->is_replied);
    EXPECT_TRUE(messages[1]->is_replied);
    replayed();
    ASSERT_EQ(messages_len, 2);
    EXPECT_FALSE(messages[0]->is_replied);
    EXPECT_TRUE(messages[1]->is_replied);
}

}  // namespace
