// Old messages and bulk deletions on a cache folder of the test's own: the
// download request's arguments, the merge of a reply with the messages held
// (ids once, in order, no notices), the limit of 10000 and its continuation,
// a search download, the quota label's text, emptying the trash, deleting a
// folder and throwing the list and cache away with local drafts kept.
#include "core/old_messages.h"

#include "core/compose.h"
#include "core/controller.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/login_items.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_record.h"
#include "core/message_view.h"
#include "core/paths.h"
#include "core/folders.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "message_records.h"
#include "testsupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// The server form of a record: the cache form without its body (value 22).
std::string ServerLine(const message& m) {
    // The last byte stays zero, so reading the buffer back as a C string ends inside it.
    std::vector<char> buffer(100000, '\0');
    EncodeMessage(m, buffer.data(), static_cast<int>(buffer.size()) - 1);
    std::string cache(buffer.data()), out;
    int value = 1;
    // Walks the colon-separated values, counting from 1. The bound is <= so that an empty value
    // after a final colon is still visited; the last value has no colon behind it, so none is
    // added there. Value 22 goes out together with its own colon, which leaves 21 and 23 as
    // neighbours. This relies on no value holding a bare colon.
    for (size_t at = 0; at <= cache.size();) {
        size_t end = cache.find(':', at);
        if (end == std::string::npos) end = cache.size();
        if (value != 22) out += cache.substr(at, end - at) + (end < cache.size() ? ":" : "");
        value++;
        at = end + 1;
    }
    return out;
}

// Each record becomes two lines, message2 with the values and data with the encoded body, since
// ServerLine has left the body out. The extra text is appended as it stands after the last record,
// so a test can end the reply with a limit line or with broken lines.
std::string ReplyOf(const std::vector<message>& records, const std::string& extra = "") {
    std::string body = "result success\r\n";
    for (const message& m : records) body += "message2 " + ServerLine(m) + "\r\ndata " + TplEncode(m.body) + "\r\n";
    return body + extra;
}

// Ids in array order, unsorted, so comparing the result checks the positions as well as the set of
// messages.
std::vector<int> ArrayIds() {
    std::vector<int> ids;
    for (int i = 0; i < messages_len; i++) ids.push_back(messages[i]->mid);
    return ids;
}

// Counts the records on disk, not in memory. Since getline cuts only the line feed, an empty CRLF
// line arrives as a lone carriage return and is skipped like an empty one.
int CacheRecords() {
    std::istringstream in(ktest::read_file(MessageCacheFile("messages.dat")));
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#' && line != "\r") n++;
    return n;
}

std::string InfoFile() { return ktest::read_file(MessageCacheFile("messages.info")); }

// The code under test keeps its state in globals, so SetUp and TearDown both reset them. Some
// hooks capture the fixture and the list state points at its box; TearDown has to drop these
// before the fixture is destroyed, or the next test would run into dangling pointers.
class OldMessages : public testing::Test {
protected:
    cltest::FakeListBox box;
    int button_draws = 0, placed = 0;
    void SetUp() override {
        ASSERT_TRUE(platform::make_private_folder(GetPath()));
        TMain::Features().im = true;
        PrefsReset();
        // Set after PrefsReset, so that the reset cannot undo it; the tests read the cache files
        // back.
        Prefs().save_messages_to_disk = 1;
        TLogin::self() = TLogin::Members{};
        GotMIDClear();
        ArrivalState() = message_arrival_state{};
        // Has to follow the reset of the arrival state on the line before, which would clear it.
        ArrivalState().message_cache_loaded = true;
        ArrivalHooks() = arrival_hooks{};
        MessageListState() = message_list_state{};
        MessageListState().list = &box;
        MessageViewHooks() = message_view_hooks{};
        MessageViewHooks().view_controls = [] {
            message_view_controls c;
            c.list_type = 9;  // "All"
            return c;
        };
        OldMessagesState() = old_messages_state{};
        OldMessagesHooks() = old_messages_hooks{};
        OldMessagesHooks().download_old_changed = [this] { button_draws++; };
        OldMessagesHooks().place_quota = [this] { placed++; };
        // Reads the flag at the time of the call, so a test may change did_skip_messages at any
        // point after SetUp.
        MessageCacheHooks().old_messages_pending = [] { return OldMessagesState().did_skip_messages; };
        MessagesClear();
        // Comes last, once the login members, preferences and hooks are in place: choosing the
        // user also brings back stored marks, as the draft counter test expects of
        // last_local_draft_mid.
        MessageCacheSetUser("127.0.0.1:8132-bob");
    }
    // GoogleTest runs this after a failed assertion too, so a broken test does not leave its hooks
    // or messages to the next one.
    void TearDown() override {
        MessageCacheClear();
        MessagesClear();
        GotMIDClear();
        ArrivalState() = message_arrival_state{};
        MessageListState() = message_list_state{};
        MessageViewHooks() = message_view_hooks{};
        OldMessagesState() = old_messages_state{};
        OldMessagesHooks() = old_messages_hooks{};
        MessageCacheHooks().old_messages_pending = nullptr;
        LoginItemsState().folders.clear();
        PrefsReset();
        TLogin::self() = TLogin::Members{};
    }
    // Messages the client holds: taken as at login, shown, with the cache.
    void Hold(const std::vector<int>& mids) {
        for (int mid : mids) {
            message m = cltest::message_record(mid, 0, true);
            NewMessage(m);
        }
    }
};

TEST_F(OldMessages, RequestArguments) {
    std::vector<user> users(2);
    users[0].display = "Ann Lee";
    users[1].display = "Cy";
    // The request starts one above last_all_mid: 0 gives 1, 4 gives 5. list_from 0 stands for
    // everybody, so 1 picks users[0], "Ann Lee", with the space sent as a plus. 3 is beyond the
    // two users and must name nobody instead of reading past the vector.
    struct Row {
        bool search;
        int last_all_mid, list_from;
        std::string expected;
    } rows[] = {
        {false, 0, 0, "&cmd=cmd_all_messages&mid_from=1"},
        {false, 10000, 2, "&cmd=cmd_all_messages&mid_from=10001"},  // the selector counts only in a search
        // "All Users": no correspondent is named.
        {true, 4, 0, "&cmd=cmd_all_messages&mid_from=5&message_search_match_all=checked&message_search_for=m17"},
        {true, 4, 1,
         "&cmd=cmd_all_messages&mid_from=5&match_from=Ann+Lee&message_search_match_all=checked&message_search_for=m17"},
        {true, 4, 3, "&cmd=cmd_all_messages&mid_from=5&message_search_match_all=checked&message_search_for=m17"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        EXPECT_EQ(DownloadOldArgs(r.search, r.last_all_mid, r.list_from, users, "m17"), r.expected);
    }
}

TEST_F(OldMessages, CompleteDownloadMergesEachIdOnceInOrder) {
    OldMessagesState().did_skip_messages = true;
    OldMessagesState().download_visible = true;
    OldMessagesState().download_enabled = false;
    // Everything up to 2 is held and 40 came after a gap. The skip flag is set before Hold; where
    // it is off, as in the draft clearing test, holding 1, 2 and 3 moves last_all_mid to 3.
    TLogin::self().last_all_mid = 2;
    Hold({1, 2, 40});
    // A local draft saved meanwhile, and a new message that arrived unread
    // during the download, which the reply holds too.
    message draft = cltest::message_record(kLocalDraftBase + 3, 3, true);
    NewMessage(draft);
    message fresh = cltest::message_record(41, 0, false);
    // Not shown yet, so its arrival counts as pending; the assertion below makes sure the later
    // drop to 0 really is a change.
    fresh.is_shown = false;
    NewMessage(fresh);
    ASSERT_EQ(ArrivalState().pending_message_count, 1);

    std::vector<message> reply;
    for (int mid : {3, 4, 40, 41}) reply.push_back(cltest::message_record(mid, 0, false));
    // Index 3 is id 41, the one also held as unshown. A body of its own tells which of the two
    // copies survives the merge.
    reply[3].body = "the downloaded copy";
    // The reply ends with an unknown line and a message2 line without values. Neither may count as
    // a record or stop the merge.
    const download_merge r = DownloadOldMerge(ReplyOf(reply, "fnames x\r\nmessage2 "), false);

    // Counts the records in the reply, 40 and 41 included, not the two ids that are new to the
    // array.
    EXPECT_EQ(r.downloaded, 4);
    EXPECT_FALSE(r.limit_reached);
    EXPECT_EQ(ArrayIds(), (std::vector<int>{1, 2, 3, 4, 40, 41, kLocalDraftBase + 3}));
    EXPECT_EQ(GetMessageByID(41)->body, "the downloaded copy");
    // Old ones are no news: the only pending message is none now, since the
    // downloaded copy of 41 replaced the unshown one.
    EXPECT_EQ(ArrivalState().pending_message_count, 0);
    // The draft's id is far higher but must not raise the mark, or later server messages would
    // seem to be held already.
    EXPECT_EQ(TLogin::self().last_mid, 41);
    EXPECT_EQ(TLogin::self().last_all_mid, 41);
    EXPECT_FALSE(OldMessagesState().did_skip_messages);
    EXPECT_FALSE(OldMessagesState().download_visible);
    EXPECT_TRUE(OldMessagesState().download_enabled) << "hidden, but usable when the server offers more";
    // The leading line break ties the match to the start of a line, so a longer key that ends in
    // last_mid cannot satisfy it.
    EXPECT_NE(InfoFile().find("\r\nlast_mid 41\r\nlast_all_mid 41\r\n"), std::string::npos);
    // Five ids held before plus 3 and 4: the file has no second record for 40 or 41.
    EXPECT_EQ(CacheRecords(), 7);
    EXPECT_EQ(MessageListState().message_row_count, 7) << "the list refilled once, each id one row";
    EXPECT_EQ(box.items.size(), 7u);
    EXPECT_FALSE(ArrivalState().bulk_loading || ArrivalState().downloading_old);
}

TEST_F(OldMessages, TheLimitContinuesFromTheLastIdSent) {
    std::vector<message> reply;
    for (int mid = 1; mid <= 10000; mid++) reply.push_back(cltest::message_record(mid, 0, true));
    OldMessagesState().download_visible = true;
    OldMessagesState().download_enabled = false;
    const download_merge r = DownloadOldMerge(ReplyOf(reply, "too_many_messages 10000\r\n"), false);
    EXPECT_TRUE(r.limit_reached);
    EXPECT_EQ(r.continuation, 10000);
    EXPECT_EQ(messages_len, 10000);
    // The mark stops at the last id sent, so the next request asks from 10001 and neither repeats
    // nor misses a message.
    EXPECT_EQ(TLogin::self().last_all_mid, 10000);
    // Unlike after a complete download, the button stays in view, as there is more to fetch.
    EXPECT_TRUE(OldMessagesState().download_visible);
    EXPECT_TRUE(OldMessagesState().download_enabled);
    EXPECT_NE(InfoFile().find("\r\nlast_all_mid 10000\r\n"), std::string::npos);
    EXPECT_EQ(DownloadOldArgs(false, TLogin::self().last_all_mid, 0, {}, ""), "&cmd=cmd_all_messages&mid_from=10001");
}

TEST_F(OldMessages, SearchDownloadLeavesTheMarksAlone) {
    OldMessagesState().did_skip_messages = true;
    OldMessagesState().download_visible = true;
    OldMessagesState().download_enabled = false;
    TLogin::self().last_all_mid = 20;
    Hold({20, 30});
    // Puts the mark 20 into the file before the download; the text read here is only printed if
    // the last check fails.
    ASSERT_TRUE(InfoFileWrite());
    const std::string info = InfoFile();
    const download_merge r = DownloadOldMerge(ReplyOf({cltest::message_record(17, 0, true)}), true);
    EXPECT_EQ(r.downloaded, 1);
    // The array is not ascending here: 17 goes behind 20, the last id that last_all_mid covers,
    // and ahead of 30.
    EXPECT_EQ(ArrayIds(), (std::vector<int>{20, 17, 30})) << "17 is above nothing held, 20 was held complete";
    // A search brings only matching messages. Raising the mark for them would make the next full
    // download pass over ids between 20 and 30 that were never fetched.
    EXPECT_EQ(TLogin::self().last_all_mid, 20);
    EXPECT_TRUE(OldMessagesState().did_skip_messages);
    EXPECT_TRUE(OldMessagesState().download_visible);
    EXPECT_TRUE(OldMessagesState().download_enabled);
    EXPECT_NE(InfoFile().find("\r\nlast_all_mid 20\r\n"), std::string::npos) << info;
}

TEST_F(OldMessages, QuotaCaptionAndColour) {
    // The second argument is in units of 1024 bytes: 10240 * 1024 = 10485760. With 0 the caption
    // leaves out the total.
    EXPECT_EQ(QuotaCaption("95", 10240), "Quota Used: 95% of " + lib_bytes_string(10485760));
    EXPECT_EQ(QuotaCaption("89", 0), "Quota Used: 89%");
    // The limit of 90 is inclusive. Text that is empty or no number counts as not important.
    struct Row {
        const char* text;
        bool important;
    } rows[] = {{"95", true}, {"90", true}, {"89", false}, {"", false}, {"x", false}};
    for (const Row& r : rows) EXPECT_EQ(QuotaImportant(r.text), r.important) << r.text;
    int captions = 0;
    ArrivalHooks().get_message_captions = [&captions] { captions++; };
    SetQuotaUsed("95");
    EXPECT_EQ(OldMessagesState().quota_text, "95");
    EXPECT_EQ(captions, 1);
    EXPECT_EQ(placed, 1);
}

TEST_F(OldMessages, EmptyTrashRemovesEveryTrashEntry) {
    Hold({1, 2, 3, 4});
    // Hold filled an empty array, so index i holds id i + 1: ids 1 and 3 go to the trash, one
    // without a read time and one with.
    messages[0]->is_trash = true;  // read_time 0: never timed
    messages[2]->is_trash = true;
    messages[2]->read_time = 1798378400;
    messages[1]->modify_pending = true;  // a status request still out
    SetMessages();
    EXPECT_EQ(DeleteTrashLocally(), 2);
    EXPECT_EQ(ArrayIds(), (std::vector<int>{2, 4}));
    // Message 2 moves from index 1 to 0 when 1 is removed. Its flag has to move with it and must
    // not end up on message 4.
    EXPECT_TRUE(GetMessageByID(2)->modify_pending);
    EXPECT_FALSE(GetMessageByID(4)->modify_pending);
    // The deletions reach the cache: a replay at the next login lists two.
    MessageCacheCloseChangedFile();
    std::vector<int> replayed;
    // Stands in for NewMessage during the replay and only notes the ids. It refers to a local
    // vector, so it is taken out again before the test ends.
    MessageCacheHooks().new_message = [&replayed](message& m) {
        replayed.push_back(m.mid);
        return 1;
    };
    MessageCacheLoggedIn();
    MessageCacheHooks().new_message = nullptr;
    EXPECT_EQ(replayed, (std::vector<int>{2, 4}));
}

TEST_F(OldMessages, FolderMustBeEmptyOutsideTheTrash) {
    Hold({1, 2});
    messages[0]->folder_id = 7;
    EXPECT_TRUE(FolderHasMessages(7));
    messages[0]->is_trash = true;
    EXPECT_FALSE(FolderHasMessages(7)) << "trashed messages do not count";
    LoginItemsState().folders = {{"a", 5}, {"b", 7}, {"c", 9}};
    // Removal goes by the folder's number and keeps the order of the others; a second call finds
    // nothing and returns false.
    EXPECT_TRUE(RemoveFolderEntry(5));
    ASSERT_EQ(LoginItemsState().folders.size(), 2u);
    EXPECT_EQ(LoginItemsState().folders[0].number, 7);
    EXPECT_EQ(LoginItemsState().folders[1].number, 9);
    EXPECT_FALSE(RemoveFolderEntry(5));
}

TEST_F(OldMessages, ClearKeepsLocalDraftsAndTheirCounter) {
    Hold({1, 2, 3});
    const int draft_mid = NextLocalDraftMid();
    ASSERT_TRUE(StoreLocalDraft(cltest::message_record(draft_mid, 3, true)));
    EXPECT_EQ(TLogin::self().last_all_mid, 3) << "a local draft's id is no server id";
    // Both marks fall back to 0, so the next request starts at 1 and fetches the server's messages
    // anew. The draft counter must stay, or the next draft would get the id of the one that was
    // kept.
    ClearMessageListAndCache();
    EXPECT_EQ(ArrayIds(), (std::vector<int>{draft_mid}));
    EXPECT_EQ(TLogin::self().last_mid, 0);
    EXPECT_EQ(TLogin::self().last_all_mid, 0);
    EXPECT_EQ(DownloadOldArgs(false, TLogin::self().last_all_mid, 0, {}, ""), "&cmd=cmd_all_messages&mid_from=1");
    EXPECT_EQ(CacheRecords(), 1);
    EXPECT_NE(InfoFile().find("last_local_draft_mid " + std::to_string(draft_mid)), std::string::npos);
    EXPECT_GT(NextLocalDraftMid(), draft_mid);
    // The download that follows brings the server's messages beside the draft.
    DownloadOldMerge(ReplyOf({cltest::message_record(1, 0, true), cltest::message_record(2, 0, true)}), false);
    // The draft was in the array first, yet the downloaded messages go in front of it.
    EXPECT_EQ(ArrayIds(), (std::vector<int>{1, 2, draft_mid}));
    EXPECT_EQ(TLogin::self().last_all_mid, 2);
    EXPECT_EQ(CacheRecords(), 3);
}

TEST_F(OldMessages, DraftCounterSurvivesAFailedInfoWrite) {
    const int first = NextLocalDraftMid();
    ASSERT_TRUE(StoreLocalDraft(cltest::message_record(first, 3, true)));
    // The information file cannot be replaced any more (a folder stands in
    // its place), so the counter's next use is not stored there.
    const std::string info = MessageCacheFile("messages.info");
    const std::string before = ktest::read_file(info);
    ASSERT_EQ(unlink(info.c_str()), 0);
    // The file put inside keeps the folder from being removed as an empty one, so the information
    // file cannot take its place.
    ASSERT_EQ(mkdir(info.c_str(), 0700), 0);
    ASSERT_TRUE(ktest::write_file(info + "/x", "x"));
    const int second = NextLocalDraftMid();
    EXPECT_FALSE(StoreLocalDraft(cltest::message_record(second, 3, true))) << "told as not saved";
    EXPECT_EQ(GetMessageByID(second), nullptr);
    // A restart: the info file names the first id only.
    ASSERT_EQ(unlink((info + "/x").c_str()), 0);
    ASSERT_EQ(rmdir(info.c_str()), 0);
    ASSERT_TRUE(ktest::write_file(info, before));
    // Memory is emptied first, so that what follows can come only from the files. Choosing the
    // user then takes the counter back to the first id.
    MessageCacheClear();
    MessagesClear();
    GotMIDClear();
    MessageCacheSetUser("127.0.0.1:8132-bob");
    ASSERT_EQ(TLogin::self().last_local_draft_mid, first);
    // The replay hands the stored records to NewMessage. The counter read from the information
    // file knows only the first id, so the records have to lift it past the second.
    MessageCacheHooks().new_message = [](message& m) { return NewMessage(m); };
    MessageCacheLoggedIn();
    MessageCacheHooks().new_message = nullptr;
    const int next = NextLocalDraftMid();
    EXPECT_GT(next, second) << "an id the records file holds is given out again";
}

}  // namespace
