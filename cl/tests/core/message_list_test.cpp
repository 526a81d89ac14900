// The in-memory message list: growth, removal, copies in and out, and the
// free hook through which windows drop their pointers.
#include "core/log.h"
#include "core/message_list.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <vector>

using namespace cl;

namespace {

message numbered(int mid) {
    message m;
    m.mid = mid;
    m.body = "text " + std::to_string(mid);
    m.from.display = "Bob";
    return m;
}

std::vector<int> ids() {
    std::vector<int> out;
    for (int i = 0; i < messages_len; i++) out.push_back(messages[i]->mid);
    return out;
}

class MessageList : public testing::Test {
protected:
    void SetUp() override { MessagesClear(); }
    void TearDown() override {
        MessageFreeHook() = nullptr;
        MessagesClearList(messages, messages_len);
        messages_max = 0;
    }
};

TEST_F(MessageList, SlotsStartAt100AndDouble) {
    EXPECT_EQ(messages_len, 0);
    EXPECT_EQ(messages_max, 100);
    struct Row {
        int count, slots;
    };
    for (Row row : {Row{99, 100}, Row{100, 100}, Row{101, 200}, Row{200, 200}, Row{201, 400}}) {
        while (messages_len < row.count) MessagesAdd(numbered(messages_len + 1));
        EXPECT_EQ(messages_max, row.slots) << row.count;
    }
    for (int i = 0; i < messages_len; i++) ASSERT_EQ(messages[i]->mid, i + 1) << "added in order";
    // A new list starts small again.
    MessagesClear();
    EXPECT_EQ(messages_len, 0);
    EXPECT_EQ(messages_max, 100);
}

TEST_F(MessageList, DeleteKeepsTheOrderAndRefusesIndexesOutside) {
    for (int mid : {1, 2, 3, 4}) MessagesAdd(numbered(mid));
    ktest::TempDir dir;
    LogSetPath(dir.file("log.txt"));
    LogBegin(true);
    LogSetLevel(3);
    MessagesDel(-1);
    MessagesDel(4);
    LogClose();
    const std::string log = ktest::read_file(dir.file("log.txt"));
    LogReset();
    EXPECT_NE(log.find("Invalid del message index -1 (len=4)"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid del message index 4 (len=4)"), std::string::npos) << log;
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
    MessagesDel(1);
    EXPECT_EQ(ids(), (std::vector<int>{1, 3, 4}));
    message* first = messages[0];
    MessagesDel(messages_len - 1);
    EXPECT_EQ(ids(), (std::vector<int>{1, 3}));
    EXPECT_EQ(messages[0], first) << "the records before stay where they are";
}

TEST_F(MessageList, CopiesGoInAndOutAndTheFreeHookSeesEveryRecord) {
    message m = numbered(7);
    MessagesAdd(m);
    m.body = "changed after";
    EXPECT_EQ(messages[0]->body, "text 7");
    message out = messagesi(0);
    out.body = "changed copy";
    out.from.display = "Al";
    EXPECT_EQ(messages[0]->body, "text 7");
    EXPECT_EQ(messages[0]->from.display, "Bob");

    // A window queueing a record's pointer is told before it is freed.
    MessagesAdd(numbered(8));
    std::vector<const message*> queue = {messages[0], messages[1]};
    MessageFreeHook() = [&queue](const message* gone) {
        for (const message*& p : queue)
            if (p == gone) p = nullptr;
    };
    MessagesDel(0);
    EXPECT_EQ(queue[0], nullptr);
    EXPECT_EQ(queue[1], messages[0]);
    MessageFree(nullptr);
    MessagesClear();
    EXPECT_EQ(queue[1], nullptr);
}

TEST_F(MessageList, ClearListEmptiesADetachedListAndTakesAnEmptyOne) {
    for (int mid : {5, 6}) MessagesAdd(numbered(mid));
    message** detached = messages;
    int count = messages_len;
    messages = nullptr;
    messages_len = 0;
    MessagesClear();
    MessagesAdd(numbered(9));
    MessagesClearList(detached, count);
    EXPECT_EQ(detached, nullptr);
    EXPECT_EQ(count, 0);
    MessagesClearList(detached, count);
    EXPECT_EQ(detached, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ids(), (std::vector<int>{9}));
}

}  // namespace

// The end of a run frees the records still in the list with the array: each
// goes through the free hook once, and no length is left pointing into it.
TEST_F(MessageList, TheEndOfARunFreesTheRecordsLeftWithTheArray) {
    for (int mid : {1, 2, 3}) MessagesAdd(numbered(mid));
    std::vector<int> freed;
    MessageFreeHook() = [&freed](const message* gone) { freed.push_back(gone->mid); };
    MessagesFree();
    EXPECT_EQ(freed, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(messages, nullptr);
    EXPECT_EQ(messages_len, 0);
    EXPECT_EQ(messages_max, 0);
    // A second end, and a new list after it, start from nothing.
    MessagesFree();
    EXPECT_EQ(freed.size(), 3u);
    MessagesClear();
    MessagesAdd(numbered(4));
    EXPECT_EQ(ids(), std::vector<int>{4});
}
