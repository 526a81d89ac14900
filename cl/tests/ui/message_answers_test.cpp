// The answers of a reader window and of a talk-request dialog: every reader
// code marks the message read, closes the reader and then starts its
// action; a forward opens a message window to a plain user; the talk answer
// finds the last matching request, closes the dialog once, sends the word
// to the main server and removes the request.
#include "../recorded.h"
#include "../core/message_records.h"
#include "../net/net_support.h"
#include "app.h"
#include "display_env.h"
#include "core/article_item.h"
#include "core/controller.h"
#include "core/group_open.h"
#include "core/login_items.h"
#include "core/login_state.h"
#include "core/message_display.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "forms/linkview.h"
#include "forms/popup.h"
#include "forms/user_action.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/messages/MivraMessage.h"
#include "core/message_status.h"
#include "ui/talk/MivraTalk.h"
#include "core/handoff_files.h"
#include "core/main_calls.h"
#include "net/capabilities.h"
#include "ui/main/MivraMainAttachments.h"
#include "popup_captions.h"
#include "forms/modal.h"
#include "platform/fake/shell_fake.h"
#include <QTest>
#include "ui/talk/TalkRequest.h"

#include <QApplication>
#include <QPointer>
#include <QTextCursor>
#include <gtest/gtest.h>
#include <memory>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// The friends, the waiting commands and the status request are shared by the whole program, so
// they are emptied both before and after each test. The base fixture is set up first and taken
// down last, because the helpers need its main window.
class Answers : public cltest::DisplayWindowTest {
protected:
    void SetUp() override {
        DisplayWindowTest::SetUp();
        MessageCommands().clear();
        Friends().clear();
        MessageStatusState().modify_status_bar = nullptr;
    }
    void TearDown() override {
        MessageStatusState().modify_status_bar = nullptr;
        Friends().clear();
        MessageCommands().clear();
        DisplayWindowTest::TearDown();
    }
    // The reader the display would open for the message at the index.
    TMivraMessageForm* Reader(int index) {
        // The index is a place in the message list, not an id, which lets a test choose between
        // two messages with equal ids. OpenWindow enters the reader in the main window's registry,
        // where the tests later look to see whether it was closed.
        auto* r = new TMivraMessageForm(main.get());
        r->SetMessage(messagesi(index));
        r->DoCaptions();
        TMain::OpenWindow(r);
        return r;
    }
    // A friends-list entry (1:30) that is a user group or a discussion
    // group, and message 7 from Bob.
    static void AddTeamFriend(bool user_group) {
        // The friends list is emptied in SetUp, so this entry has index 0, the number that the
        // forward tests pass as friend index or tag. Exactly one of the two group flags is set.
        user team;
        team.hid = 1;
        team.uid = 30;
        team.display = "Team";
        team.is_user_group = user_group;
        team.is_group = !user_group;
        Friends().push_back(team);
        MessagesAdd(cltest::message_record(7, 0, false));
    }
    // The windows come in registry order, so in these tests a window opened later follows the
    // earlier ones.
    std::vector<TUser_Action*> MessageWindows() {
        std::vector<TUser_Action*> out;
        for (const ui::window& w : main->windows)
            if (auto* u = qobject_cast<TUser_Action*>(w.form)) out.push_back(u);
        return out;
    }
};

TEST_F(Answers, EveryCodeMarksReadClosesTheReaderThenActs) {
    // What each code starts on a received message from Bob: a reply window
    // to him (0 and 5), the deletion by id (4), nothing visible otherwise
    // (no user group to answer, no discussion article to moderate).
    struct Case {
        int code;
        bool opens_reply;
        bool deletes;
    } const cases[] = {
        {0, true, false}, {1, false, false}, {3, false, false}, {4, false, true}, {5, true, false},
        {6, false, false}, {7, false, false}, {8, false, false}, {9, false, false}, {10, false, false},
    };
    std::vector<std::string> posts;
    // The hook keeps a reference to the local list of posts, so it has to be taken out before the
    // test returns.
    MessageStatusHooks().post = [&](const std::string& args, void*) { posts.push_back(args); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each code starts from a fresh unread message with nothing recorded and no pending
        // request code, so that what one case began cannot be counted for the next.
        MessagesClear();
        reads.clear();
        posts.clear();
        MessageStatusState().modify_pending_code = 0;
        MessagesAdd(cltest::message_record(7, 0, false));
        // QPointer turns null when the form is destroyed, which lets the test tell a reader that
        // has left the registry from one that has really been freed.
        QPointer<TMivraMessageForm> reader = Reader(0);
        MessageDisplayDone(reader, c.code);
        EXPECT_EQ(answered_message_mid, 7);
        EXPECT_TRUE(messagesi(0).is_read);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_NE(reads[0].find("cmd_msg_set_read"), std::string::npos);
        // A negative index means that the form is no longer registered.
        EXPECT_LT(main->RegistryIndex(reader), 0) << "closed before the action";
        const std::vector<TUser_Action*> windows = MessageWindows();
        // Only the codes marked in the table may leave a message window behind; uid 2 is Bob, the
        // sender of the record.
        EXPECT_EQ(windows.size(), c.opens_reply ? 1u : 0u);
        if (c.opens_reply && !windows.empty()) {
            EXPECT_EQ(windows[0]->to.uid, 2);
        }
        // The left side is true for exactly one post carrying the delete command, and it must
        // agree with the table in both directions: code 4 has to produce it and the others must
        // not.
        EXPECT_EQ(posts.size() == 1 && posts[0].find("c_delete_1") != std::string::npos, c.deletes);
        // The reply windows are removed here, so the count in the next round starts from none.
        for (TUser_Action* w : windows) delete w;
        Settle();
        EXPECT_TRUE(reader.isNull());
    }
    MessageStatusHooks() = {};
    MessageStatusState() = {};
}

// Both records have id 7, so the answer has to settle on one of them; the later one is marked read
// and the earlier stays unread.
TEST_F(Answers, TheLastOfTwoEqualIdsIsAnsweredAndOnlyReceivedAndSentAreMarkedRead) {
    MessagesAdd(cltest::message_record(7, 0, false));
    MessagesAdd(cltest::message_record(7, 0, false));
    MessageDisplayDone(Reader(1), 0);
    EXPECT_FALSE(messagesi(0).is_read);
    EXPECT_TRUE(messagesi(1).is_read);

    // Type 0 was marked read above. Of these three types only 1 is marked and sends a read
    // request; 3 and 4 are left as they are and send nothing.
    for (int type : {1, 3, 4}) {
        SCOPED_TRACE(type);
        MessagesClear();
        reads.clear();
        MessagesAdd(cltest::message_record(8, type, false));
        MessageDisplayDone(Reader(0), 3);
        EXPECT_EQ(messagesi(0).is_read, type == 1);
        EXPECT_EQ(reads.size(), type == 1 ? 1u : 0u);
    }
}

TEST_F(Answers, AGoneMessageOnlyClosesAndAWaitingStatusRequestIgnoresEveryAnswer) {
    MessagesAdd(cltest::message_record(7, 0, false));
    QPointer<TMivraMessageForm> reader = Reader(0);
    // The count is taken with the reader open, so that an ignored answer can be shown to leave it
    // unchanged.
    const int open = DisplayState().open_dialog_count;
    // A status bar set here means that a status request is still waiting. While it is set, answers
    // are dropped whole: the reader stays open, the message stays unread and no command is queued.
    MessageStatusState().modify_status_bar = reader->status;
    MessageDisplayDone(reader, 3);
    MessageDisplayDone(reader, 0);
    Settle();
    // The reader is answered once more below, so the test must stop here if it has been destroyed.
    ASSERT_FALSE(reader.isNull());
    EXPECT_GE(main->RegistryIndex(reader), 0);
    EXPECT_FALSE(messagesi(0).is_read);
    EXPECT_TRUE(MessageCommands().empty());
    EXPECT_EQ(DisplayState().open_dialog_count, open);

    // With the request over the same reader can be answered again, but its message has left the
    // list, so closing it is all that remains to be done.
    MessageStatusState().modify_status_bar = nullptr;
    MessagesClear();
    MessageDisplayDone(reader, 0);
    EXPECT_LT(main->RegistryIndex(reader), 0);
    EXPECT_TRUE(MessageCommands().empty()) << "no action for a message no longer listed";
}

TEST_F(Answers, AForwardGoesToAPlainUserWithTheSelectionOnly) {
    // The friend is a user group on purpose: the forward window must still address it as a plain
    // user, with both group flags off.
    AddTeamFriend(true);
    Prefs().delete_after_forward = true;

    // A friend of the list, the selected text only.
    TMivraMessageForm* reader = Reader(0);
    reader->data->setPlainText("hello from bob 7");
    QTextCursor cursor = reader->data->textCursor();
    // Positions count the gaps between characters, so 6 to 10 in "hello from bob 7" covers f, r, o
    // and m and leaves out the blanks on both sides.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    reader->data->setTextCursor(cursor);
    // The last argument is the friend's index in the list; 0 is the team added above.
    MessageDisplayDone2(reader, 2, 0);
    std::vector<TUser_Action*> windows = MessageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->to.uid, 30);
    EXPECT_FALSE(windows[0]->to.is_user_group);
    EXPECT_FALSE(windows[0]->to.is_group);
    EXPECT_EQ(windows[0]->loaded.body, "from");
    EXPECT_TRUE(windows[0]->forward);
    // This follows from the delete_after_forward preference set at the start of the test.
    EXPECT_TRUE(windows[0]->delete_original);
    EXPECT_TRUE(messagesi(0).is_read);

    // "Type User Name": an address to be typed in on the main server, the whole text.
    MessageDisplayDone2(Reader(0), 2, -1);
    windows = MessageWindows();
    // The window of the first forward is still open, so the new one is the second in the list.
    ASSERT_EQ(windows.size(), 2u);
    // An index of -1 names no friend, so the address carries kEmailUid and the main server's id.
    // Nothing is selected in this new reader, and the whole text is taken.
    EXPECT_EQ(windows[1]->to.uid, kEmailUid);
    EXPECT_EQ(windows[1]->to.hid, TMain::GetMainHid());
    EXPECT_EQ(windows[1]->loaded.body, "hello from bob 7");

    // Out of range: the reader closes, nothing opens.
    QPointer<TMivraMessageForm> last = Reader(0);
    // The list holds one friend, so index 1 is just past its end. The count of two below is that
    // of the windows opened before.
    MessageDisplayDone2(last, 2, 1);
    EXPECT_LT(main->RegistryIndex(last), 0);
    EXPECT_EQ(MessageWindows().size(), 2u);
}

TEST_F(Answers, TheForwardMenuSendsTheFocusedMessageToTheTaggedFriend) {
    AddTeamFriend(false);
    cltest::FakeListBox box;
    message_list_state& s = MessageListState();
    // The real list box is put aside and a stand-alone one takes its place, so the test can set
    // the focused row directly. Row 0 is mapped to message 0.
    message_list_box* kept = s.list;
    s.list = &box;
    s.message_rows = {0};
    s.message_row_count = 1;
    MMenuItem item(nullptr);
    item.Tag = 0;
    // No row has the focus here, so the valid tag 0 must not be enough to open a window.
    box.item_index = -1;
    ForwareMessageExecute(&item);
    EXPECT_TRUE(MessageWindows().empty()) << "no focused message";
    box.item_index = 0;
    // These are the two tags next to the only valid one, 0, one on each side.
    for (int tag : {-1, 1}) {
        item.Tag = tag;
        ForwareMessageExecute(&item);
    }
    EXPECT_TRUE(MessageWindows().empty()) << "no friend with that tag";
    item.Tag = 0;
    ForwareMessageExecute(&item);
    // The shared state gets its own box back before the ASSERT below, which could leave the
    // function early and let the state point to a local box that is gone.
    s.list = kept;
    s.message_rows.clear();
    s.message_row_count = 0;
    const std::vector<TUser_Action*> windows = MessageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->to.uid, 30);
    // The friend is a discussion group, but the forward still goes to it as to a plain user.
    EXPECT_FALSE(windows[0]->to.is_group);
    EXPECT_TRUE(windows[0]->forward);
    EXPECT_FALSE(windows[0]->delete_original);
    EXPECT_EQ(windows[0]->loaded.body, "hello from bob 7");
}

// Every entry of the list's pop-up that acts on the focused message reaches
// its handler: status requests on the tab's own status bar, the reader, the
// text viewer, a forward and the attachment's deletion question.
TEST_F(Answers, ThePopupEntriesRunTheirHandlers) {
    AddTeamFriend(false);
    message& m7 = *messages[0];
    // The attachment is added before the pop-up is first opened, so that the entry for deleting it
    // can be offered.
    m7.attachments = {{"a.txt", "1 KB", false, 0}};
    ui::TMain_MenuForm* tab = Main_Menu();
    tab->resize(700, 600);
    tab->Tabs->setCurrentWidget(tab->MessagesTab);
    tab->MessageListType->setCurrentIndex(9);  // "All"
    // The helper below clicks on item 0, so the one message has to be on the list.
    ASSERT_EQ(tab->message_list->count(), 1);
    std::vector<std::pair<std::string, void*>> posts;
    // The status bar is recorded along with the arguments, to show that the request reports to
    // this tab and not to another window.
    MessageStatusHooks().post = [&](const std::string& args, void* bar) { posts.push_back({args, bar}); };
    platform::FakeShell shell;
    // The fake records what would be opened, so no outside program starts. It is a local object
    // and has to be unset before the test ends.
    platform::set_shell(&shell);
    std::vector<std::string> asked;
    // Questions are answered at once with 0 and their text is kept, so the test does not wait at a
    // dialog.
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{0, ""};
    });
    // Chooses an entry as a person would: a right click on the row opens the shared pop-up, the
    // caption is looked up in it, the pop-up is hidden and the entry triggered. It returns false,
    // after noting a failure, when no entry has that caption.
    auto choose = [&](const std::string& caption) {
        const QPoint at = tab->message_list->visualItemRect(tab->message_list->item(0)).center();
        // The click goes to the viewport because visualItemRect gives its rectangle in viewport
        // coordinates.
        QTest::mouseClick(tab->message_list->viewport(), Qt::RightButton, {}, at);
        // The search goes into each submenu before it moves on to the next entry, which is how
        // "Team" is found below the forward entry. A std::function is used because the lambda has
        // to call itself by name.
        std::function<MMenuItem*(const std::vector<MMenuItem*>&)> find = [&](const std::vector<MMenuItem*>& items) {
            for (MMenuItem* it : items) {
                if (it->Caption() == caption) return it;
                if (it->menu())
                    if (MMenuItem* sub = find(it->Items())) return sub;
            }
            // The cast gives this return the same type as the others, as the lambda's result type
            // is deduced from them.
            return static_cast<MMenuItem*>(nullptr);
        };
        MMenuItem* item = find(MenuItems(SharedPopupMenu()));
        if (!item) ADD_FAILURE() << caption << " not in " << testing::PrintToString(cltest::Top());
        SharedPopupMenu()->hide();
        if (item) item->trigger();
        return item != nullptr;
    };
    ASSERT_TRUE(choose("Mark as Unread"));  // the right click has shown it, so read
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_NE(posts[0].first.find("delete_list=7"), std::string::npos) << posts[0].first;
    EXPECT_EQ(posts[0].second, static_cast<void*>(tab->status));
    // As long as a status request waits, answers are ignored, so this one is ended before the next
    // entries are tried.
    ModifyMessageCallback(nullptr, "", "");  // the request ends

    ASSERT_TRUE(choose("View using default text viewing application"));
    EXPECT_EQ(shell.opened.size(), 1u);
    ASSERT_TRUE(choose("Team"));  // Forward Message > Team
    ASSERT_EQ(MessageWindows().size(), 1u);
    EXPECT_TRUE(MessageWindows()[0]->forward);
    EXPECT_EQ(MessageWindows()[0]->to.uid, 30);
    ASSERT_TRUE(choose("Delete a.txt from server"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("permanently delete"), std::string::npos) << asked[0];
    ASSERT_TRUE(choose("Open in Separate Window"));
    ASSERT_EQ(OpenReaders().size(), 1u);
    EXPECT_EQ(OpenReaders()[0]->mid, 7);

    // The hooks refer to lists and a shell that live in this function, so all of them are removed
    // before it returns.
    SetModalHook(nullptr);
    platform::set_shell(nullptr);
    MessageStatusHooks() = {};
    for (TUser_Action* w : MessageWindows()) delete w;
    RemoveHandOffFiles();
}

// After a download the question tells the share of the quota only while
// the quota in use is known; a deletion's reply refreshes the quota.
TEST_F(Answers, TheDownloadQuestionNamesTheQuotaOnlyWhenItIsKnown) {
    MessagesAdd(cltest::message_record(7, 0, false));
    messages[0]->attachments = {{"a.txt", "100 KB", false, 0}};
    std::vector<std::string> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{0, ""};  // keep on server
    });
    // The share comes from the quota in KB and the size in bytes: 1024 KB is 1048576 bytes, and
    // 104858 of them make 10 percent.
    TMain::Capabilities().quota_kb = 1024;
    // The quota itself is known in both rounds; what differs is the use of it. Empty text means
    // that it is not known and the question leaves the quota out, while "12" brings in both the
    // share and the 12%.
    for (const char* used : {"", "12"}) {
        OldMessagesState().quota_text = used;
        TMain::DownloadCompleted("mid=7&aid=0&cmd=msg_attachment", "a.txt", 104858);
    }
    SetModalHook(nullptr);
    // The quota values are shared with the other tests, so they are put back before any ASSERT can
    // end this one.
    OldMessagesState().quota_text.clear();
    TMain::Capabilities().quota_kb = 0;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].find("quota"), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find("(10%)"), std::string::npos) << asked[1];
    EXPECT_NE(asked[1].find("12%"), std::string::npos) << asked[1];
    // The answer 0 keeps the file on the server, so the attachment must not be marked as deleted.
    EXPECT_FALSE(messages[0]->attachments[0].deleted);
}

// The private reply to an article's author opens a window to the author
// answering the article, and nothing before the article's text is there.
TEST_F(Answers, AnArticleIsAnsweredPrivatelyOnceDownloaded) {
    ArticleItem a{group{}};
    a.from = MakeUser(1, 5, "Dee");
    a.title = "Roses";
    // The article has no content yet, so this call has nothing to quote and opens no window. The
    // same call works once the text is filled in.
    TMain::GroupMessageReplyToSender(a);
    EXPECT_TRUE(MessageWindows().empty());
    a.content = "Prune in March.";
    TMain::GroupMessageReplyToSender(a);
    const std::vector<TUser_Action*> windows = MessageWindows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->to.uid, 5);
    EXPECT_FALSE(windows[0]->forward);
    EXPECT_FALSE(windows[0]->delete_original);
    // The article's text is handed over whole and unchanged as the loaded body.
    EXPECT_EQ(windows[0]->loaded.body, "Prune in March.");
    for (TUser_Action* w : windows) delete w;
}

}  // namespace

namespace {

// The talk id travels in mid. The sender's uid has two uses: for a talk it is a user, fixed at 9,
// and for a chat invitation it is the room's id. The body serves as the room's title, as the
// expected call with "Lobby" shows.
message Request(int hid, int tid, const std::string& from, bool chat = false, int room = 0) {
    message r;
    r.mid = tid;
    r.from.hid = hid;
    r.from.uid = chat ? room : 9;  // a room's id, for an invitation
    r.from.display = from;
    r.is_chat_request = chat;
    r.body = "Lobby";
    r.is_shown = true;  // on show already
    return r;
}

// The recorded calls and posts are shared lists, so they are emptied on both sides of a test;
// otherwise the exact counts below would include those of an earlier one.
class TalkAnswers : public cltest::DisplayWindowTest {
protected:
    void SetUp() override {
        DisplayWindowTest::SetUp();
        cltest::MainCalls().clear();
        cltest::Posts().clear();
    }
    void TearDown() override {
        cltest::MainCalls().clear();
        cltest::Posts().clear();
        DisplayWindowTest::TearDown();
    }
    // The dialog the display shows for a request of that host and talk id.
    TTalkRequest* Dialog(int hid, int tid) {
        // The host and talk id are set before the captions are made and are what the answer later
        // uses to find the request. The test may leave a dialog without any matching request.
        auto* d = new TTalkRequest;
        d->hid = hid;
        d->tid = tid;
        d->DoCaptions();
        const int index = TMain::OpenWindow(d);
        main->windows[static_cast<size_t>(index)].wind_type = kWindowReader;  // released at closing
        return d;
    }
    std::vector<TTalk*> Talks() {
        std::vector<TTalk*> out;
        for (const ui::window& w : main->windows)
            if (auto* t = qobject_cast<TTalk*>(w.form)) out.push_back(t);
        return out;
    }
    // Each request becomes its talk id and sender, such as "40:Ed", so one comparison shows which
    // entries are left and in what order. The host is not part of the text.
    std::vector<std::string> Queue() {
        std::vector<std::string> out;
        for (const message& r : pending_requests()) out.push_back(std::to_string(r.mid) + ":" + r.from.display);
        return out;
    }
};

TEST_F(TalkAnswers, TheLastMatchIsAnsweredAndAnAcceptedTalkOpensWithItsUser) {
    // Ed and Flo share host 1 and id 40, and Hal has id 40 on host 2. The match therefore needs
    // both numbers, and Flo, the later of the two equal ones, is the request to be answered.
    pending_requests() = {Request(1, 40, "Ed"), Request(1, 41, "Gil"), Request(1, 40, "Flo"), Request(2, 40, "Hal")};
    QPointer<TTalkRequest> first = Dialog(1, 40);
    first->Decline->click();
    // Flo is gone while Ed stays; Hal comes last but is left alone because his host differs.
    EXPECT_EQ(Queue(), (std::vector<std::string>{"40:Ed", "41:Gil", "40:Hal"}));
    EXPECT_LT(main->RegistryIndex(first), 0);
    EXPECT_TRUE(Talks().empty());

    Dialog(1, 41)->Accept->click();
    EXPECT_EQ(Queue(), (std::vector<std::string>{"40:Ed", "40:Hal"}));
    const std::vector<TTalk*> talks = Talks();
    ASSERT_EQ(talks.size(), 1u);
    EXPECT_EQ(talks[0]->hid, 1);
    EXPECT_EQ(talks[0]->tid, 41);
    // The name has to come from the request, since the dialog was given only the two ids, and by
    // now that request is out of the queue.
    EXPECT_EQ(talks[0]->talk_to.display, "Gil") << "the removed request's user";

    // A result other than accept or decline leaves the talk request queued.
    TalkRequestDone(Dialog(2, 40), 3);
    EXPECT_EQ(Queue(), (std::vector<std::string>{"40:Ed", "40:Hal"}));
    // Nothing queued for that dialog: closed, nothing else.
    QPointer<TTalkRequest> stale = Dialog(3, 40);
    // No request has host 3, so accepting finds nothing: the dialog still closes, but the queue
    // and the one open talk stay as they were.
    stale->Accept->click();
    EXPECT_LT(main->RegistryIndex(stale), 0);
    EXPECT_EQ(Queue().size(), 2u);
    EXPECT_EQ(Talks().size(), 1u);
    EXPECT_TRUE(cltest::Posts().empty()) << "no preferences saved without the box";
    Settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(stale.isNull());
}

TEST_F(TalkAnswers, TheAutoAcceptBoxTurnsAcceptanceOnEvenWhenDeclining) {
    pending_requests() = {Request(1, 40, "Ed")};
    // The preference starts switched off, so finding it on afterwards can be put down to the
    // ticked box.
    Prefs().auto_accept_talk_requests = false;
    TTalkRequest* d = Dialog(1, 40);
    d->AutoAccept->setChecked(true);
    d->Decline->click();
    EXPECT_TRUE(Prefs().auto_accept_talk_requests);
    // Turning the preference on also saves it, with one post to the server, although the talk
    // itself is declined.
    ASSERT_EQ(cltest::Posts().size(), 1u);
    EXPECT_NE(cltest::Posts()[0].find("cmd=cmd_set_prefs"), std::string::npos);
    EXPECT_TRUE(Queue().empty());
    EXPECT_TRUE(Talks().empty());

    // An empty box never clears it.
    pending_requests() = {Request(1, 41, "Ed")};
    // Here the box is left empty. The preference stays on, and the count of posts stays at one
    // because nothing is saved again.
    Dialog(1, 41)->Decline->click();
    EXPECT_TRUE(Prefs().auto_accept_talk_requests);
    EXPECT_EQ(cltest::Posts().size(), 1u);
}

TEST_F(TalkAnswers, TheCloseBoxDeclinesOnce) {
    // Two equal requests are queued so that a double answer would show: a second one for the same
    // dialog would take Ed away as well.
    pending_requests() = {Request(1, 40, "Ed"), Request(1, 40, "Flo")};
    QPointer<TTalkRequest> d = Dialog(1, 40);
    // reject is what a QDialog calls when it is dismissed, so it has to count as a decline and not
    // as an answer of its own on top of one.
    d->reject();
    EXPECT_EQ(Queue(), std::vector<std::string>{"40:Ed"}) << "one answer, not a second one for the closing";
    EXPECT_LT(main->RegistryIndex(d), 0);
    EXPECT_TRUE(Talks().empty());
    Settle();
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(DisplayState().open_dialog_count, 0);
}

TEST_F(TalkAnswers, ChatRoomInvitationsOpenTheRoomOnlyWhenAcceptedWithItsIds) {
    // Result 1 accepts and 2 declines. A window is asked for only when the invitation is accepted
    // and its room id is not 0, and an empty list of calls means that nothing was opened.
    struct Case {
        int result, hid, room;
        std::vector<std::string> calls;
    } const cases[] = {
        {1, 3, 77, {"ShowGroupWindow(3:77:Lobby,user)"}},
        {2, 3, 77, {}},
        {1, 3, 0, {}},   // no room id: no window
        {3, 3, 77, {}},  // an unexpected result still removes it
    };
    // The controller's opener, replaced by one that notes the room it is asked for.
    auto opener = TMain::GroupWindowOpener();
    // The note spells out what the opener was given. For host 3, room 77 and "Lobby" it reads
    // "ShowGroupWindow(3:77:Lobby,user)"; a group not marked as a chat, or one opened
    // automatically, would give a different text and fail the comparison.
    TMain::GroupWindowOpener() = [](const group& g, bool auto_opened) {
        cltest::MainCalls().push_back("ShowGroupWindow(" + std::to_string(g.hid) + ":" + std::to_string(g.gid) + ":" + g.title +
                          (g.is_chat ? "" : ",not a room") + (auto_opened ? ",auto)" : ",user)"));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        cltest::MainCalls().clear();
        pending_requests() = {Request(c.hid, 5, "Ed", true, c.room)};
        TalkRequestDone(Dialog(c.hid, 5), c.result);
        EXPECT_EQ(cltest::MainCalls(), c.calls);
        // The invitation leaves the queue in all four cases. This differs from a talk request,
        // which stays queued after result 3.
        EXPECT_TRUE(Queue().empty());
        EXPECT_TRUE(Talks().empty());
    }
    // The opener is shared by the whole program, so the saved one is put back for the tests that
    // follow.
    TMain::GroupWindowOpener() = opener;
}

}  // namespace
