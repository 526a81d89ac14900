// The Messages tab's old messages and bulk deletions against a real server:
// "Download Old Messages >>" brings the server's messages once each and
// moves the ids on, a search download leaves them, "Empty Trash" empties the
// local trash, a folder is deleted only when empty, every attachment is
// marked deleted only on the server's word, and the quota label.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/colors.h"
#include "core/login_items.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_record.h"
#include "core/message_status.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/old_messages.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "forms/modal.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/capabilities.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include "DComponents/drawing.h"

#include <QMenu>
#include <gtest/gtest.h>

using namespace cl;
using cl::ui::TMain_MenuForm;

namespace {

// The tests drive the Messages tab's form and the static TMain_Menu state together, with a server
// holding user1's messages at the other end. A test usually fills the server through SendAndLogIn,
// starts an action on the form, pumps events until a state flag shows that the reply was handled,
// and then compares the local list with what server_messages() reads back. The message list, the
// arrival, status and download states and the folders are shared by the whole process, so the
// fixture resets them around each test. This helper builds a message from Bob in folder 4, for
// tests that need an entry without the server.
message cltest_message(int mid) {
    message m;
    m.mid = mid;
    m.folder_id = 4;
    m.from.hid = 1;
    m.from.uid = 2;
    m.from.display = "Bob";
    m.body = "in the folder";
    return m;
}

std::string Panel0(const StatusBar* bar) { return bar->Panels()[0].text; }

class OldMessagesServer : public cltest::ControllerOnServer {
protected:
    // The base class is set up first, then the shared state is put to its defaults, and the form
    // is created last so that it starts from an empty list.
    void SetUp() override {
        ControllerOnServer::SetUp();
        TMain::Features().im = true;
        Prefs().save_messages_to_disk = 1;
        MessagesClear();
        TMain_Menu::GotMIDClear();
        TMain_Menu::ArrivalState() = TMain_Menu::message_arrival_state{};
        TMain_Menu::ArrivalState().message_cache_loaded = true;
        TMain_Menu::MessageStatusState() = TMain_Menu::message_status_state{};
        TMain_Menu::OldMessagesState() = TMain_Menu::old_messages_state{};
        TMain_Menu::ok_messages1().clear();
        Main_Menu();
    }
    // The modal hook goes first, since a test's hook holds references to that test's local
    // variables. The form is freed before the list and states it shows are cleared, and the base
    // class is torn down last.
    void TearDown() override {
        SetModalHook(nullptr);
        FreeMain_Menu();
        MessageCacheClear();
        MessagesClear();
        TMain_Menu::GotMIDClear();
        TMain_Menu::ArrivalState() = TMain_Menu::message_arrival_state{};
        TMain_Menu::MessageStatusState() = TMain_Menu::message_status_state{};
        TMain_Menu::OldMessagesState() = TMain_Menu::old_messages_state{};
        TMain_Menu::LoginItemsState().folders.clear();
        TMain_Menu::ok_messages1().clear();
        TMain::Capabilities().quota_kb = 0;
        ControllerOnServer::TearDown();
    }
    // user2 sends user1 the texts by the server's own page; user1 logs in
    // with an empty list and a cache of his own.
    void SendAndLogIn(const std::vector<std::string>& texts) {
        // Messages are posted with the curl program, so a machine without it stops here, before
        // any server is started.
        const std::string curl = nettest::which("curl");
        if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
        ASSERT_EQ(nettest::start_server_with_user1(server), "");
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user2", "pw2"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        // Twenty retries one second apart can take 20 seconds while the server is still coming up,
        // so the run is allowed 40.
        ktest::RunOptions patient;
        patient.timeout = std::chrono::seconds(40);
        for (const std::string& text : texts) {
            // The text is appended to the form data as it is, so it must hold no character with a
            // meaning there, such as "&", "+" or "%". The retry on a refused connection covers a
            // server that does not listen yet.
            auto sent = ktest::run_program({curl, "-sS", "--http0.9", "-m", "10", "--retry", "20", "--retry-delay",
                                            "1", "--retry-connrefused", "-d",
                                            "v1=2.5a&auth_user=user2&auth_pass=pw2&cmd=u_send_message"
                                            "&extra_display=user1&message=" + text,
                                            server.url("/kestrum")},
                                           patient);
            // Success is judged by the words of the reply page, not by curl's exit status.
            ASSERT_NE(sent.out.find("Sent to"), std::string::npos) << sent.out << sent.err;
        }
        ASSERT_TRUE(LogInUser1());
        // Anything the login brought in is dropped, together with the record of ids already seen.
        // With both marks at 0 as well, a later download has to bring every message itself. The
        // port in the cache name keeps runs on different ports apart.
        Main_Menu()->ClearMessages();
        TMain_Menu::GotMIDClear();
        MessageCacheSetUser("127.0.0.1:" + std::to_string(server.port) + "-user1");
        TLogin::self().last_mid = TLogin::self().last_all_mid = 0;
    }
    // user1's messages as the server lists them.
    std::vector<message> server_messages(std::string* rest_out = nullptr) {
        // The reply is read line by line: "message2" begins a new message and a following "data"
        // line fills the body of the latest one. A "data" line before any message is passed over.
        // The copy for rest_out is taken first, because the loop uses up the text.
        std::string rest = PostAndWait("&cmd=cmd_all_messages&mid_from=1"), name, value;
        if (rest_out) *rest_out = rest;
        std::vector<message> out;
        while (UtilNextLine(rest, name, value, false))
            if (name == "message2") out.push_back(ParseMessage2(value.c_str()));
            else if (name == "data" && !out.empty()) out.back().body = TplUnencode(value);
        return out;
    }
    // In list order, so a comparison checks the order and the count as well as the texts.
    std::vector<std::string> Bodies() {
        std::vector<std::string> out;
        for (int i = 0; i < messages_len; i++) out.push_back(messages[i]->body);
        return out;
    }
    // Waits for both signs of the end: the button usable again and the bulk load over. Call it
    // after DownloadOldDo, which disables the button; before that it could return true at once. It
    // gives false after 10 seconds.
    bool DownloadDone() {
        return nettest::pump_until(
            [] {
                return TMain_Menu::OldMessagesState().download_enabled && !TMain_Menu::ArrivalState().bulk_loading;
            },
            10000);
    }
};

TEST_F(OldMessagesServer, DownloadBringsEachMessageOnceAndHidesTheButton) {
    SendAndLogIn({"m1", "m2", "m3"});
    if (IsSkipped()) return;
    const std::vector<message> held = server_messages();
    ASSERT_EQ(held.size(), 3u);
    TMain_MenuForm* form = Main_Menu();
    // Set by hand to stand for a login that left messages out; the finished download must clear
    // it.
    TMain_Menu::OldMessagesState().did_skip_messages = true;
    TMain_Menu::SetDownloadOldVisible(true);
    EXPECT_FALSE(form->DownloadOld->isHidden());
    form->DownloadOldDo(false);
    EXPECT_FALSE(form->DownloadOld->isEnabled()) << "one download at a time";
    form->DownloadOldDo(false);  // refused while the first is out
    // The newest message is pushed while the download is out.
    message pushed = held[2];
    // The changed body tells the two copies of the newest message apart: the list must end with
    // "m3" and not with this text.
    pushed.body = "pushed copy";
    TMain_Menu::NewMessage(pushed);
    ASSERT_TRUE(DownloadDone());
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"m1", "m2", "m3"})) << "each once, the downloaded copy";
    EXPECT_EQ(TMain_Menu::ArrivalState().pending_message_count, 0) << "old messages are no news";
    // Both marks move to the newest id held by the server, so all three messages count as
    // received.
    EXPECT_EQ(TLogin::self().last_mid, held[2].mid);
    EXPECT_EQ(TLogin::self().last_all_mid, held[2].mid);
    EXPECT_FALSE(TMain_Menu::OldMessagesState().did_skip_messages);
    EXPECT_TRUE(form->DownloadOld->isHidden());
    EXPECT_TRUE(form->DownloadOld->isEnabled()) << "a later offer shows a usable button";
    // The mark must reach the cache file too. The line end belongs to the search text, so that id
    // 3 is not found in a line that says 31.
    EXPECT_NE(ktest::read_file(MessageCacheFile("messages.info"))
                  .find("last_all_mid " + std::to_string(held[2].mid) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(form->message_list->count(), 3);
}

TEST_F(OldMessagesServer, SearchDownloadForAllUsersKeepsTheMarks) {
    SendAndLogIn({"m1", "m2", "m3"});
    if (IsSkipped()) return;
    TMain_MenuForm* form = Main_Menu();
    TMain_Menu::SetDownloadOldVisible(true);
    form->search_for->setText("m2");
    ASSERT_EQ(form->MessageListFrom->currentIndex(), 0) << "All Users";
    // True asks for the messages matching the search box; false, as in the test before, asks for
    // all old ones.
    form->DownloadOldDo(true);
    ASSERT_TRUE(DownloadDone());
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"m2"})) << "the server matched the words alone";
    // Only m2 came, so the mark must stay at 0 and the button must stay in sight: m1 and m3 are
    // still to be had.
    EXPECT_EQ(TLogin::self().last_all_mid, 0);
    EXPECT_FALSE(form->DownloadOld->isHidden());
    EXPECT_TRUE(form->DownloadOld->isEnabled());
}

TEST_F(OldMessagesServer, EmptyTrashEmptiesEveryLocalTrashEntry) {
    SendAndLogIn({"m1", "m2", "m3"});
    if (IsSkipped()) return;
    // The server's copies are fed in as arrivals, so the local entries carry ids the server knows.
    for (const message& m : server_messages()) TMain_Menu::NewMessage(m);
    ASSERT_EQ(messages_len, 3);
    StatusBar* bar = Main_Menu()->status;
    // Code 3 moves the entries at the given list positions to the trash: here m1 and m2, leaving
    // m3. The pending code returns to 0 once the change is settled, and the trash must not be
    // emptied before that.
    TMain_Menu::ModifyMessages(3, {0, 1}, bar);
    ASSERT_TRUE(nettest::pump_until([] { return TMain_Menu::MessageStatusState().modify_pending_code == 0; }, 10000));
    // One of the two trashed entries loses its time, and it must go with the other all the same.
    messages[0]->read_time = 0;  // no time of trashing
    Main_Menu()->EmptyTrash();
    // The list shrinks only after the reply, from three entries to one.
    ASSERT_TRUE(nettest::pump_until([] { return messages_len == 1; }, 10000)) << GetStatus2Text(bar);
    EXPECT_EQ(messages[0]->body, "m3");
    EXPECT_EQ(Panel0(bar), "Emptied trash");
    // Checks the server's side as well: nothing it still lists may be marked as trash.
    for (const message& m : server_messages()) EXPECT_FALSE(m.is_trash) << m.body;
}

TEST_F(OldMessagesServer, AFolderIsDeletedOnlyWhenEmptyOutsideTheTrash) {
    SendAndLogIn({"m1"});
    if (IsSkipped()) return;
    for (const message& m : server_messages()) TMain_Menu::NewMessage(m);
    TMain_MenuForm* form = Main_Menu();
    StatusBar* bar = form->status;
    auto done = [] { return TMain_Menu::MessageStatusState().modify_pending_code == 0; };
    // The name is handed over through the shared state, so it has to be set before the call that
    // makes the folder. Position 0, the only message, moves into it.
    TMain_Menu::MessageStatusState().new_folder_name = "Later";
    TMain_Menu::ModifyMessages(TMain_Menu::kModifyNewFolder, {0}, bar);
    ASSERT_TRUE(nettest::pump_until(done, 10000));
    ASSERT_EQ(TMain_Menu::LoginItemsState().folders.size(), 1u);
    // The two lines are added by hand to put "Later" at position 13, after its separator at 12.
    for (const char* line : {"-", "Later"}) form->MessageListType->addItem(line);
    form->MessageListType->setCurrentIndex(13);

    form->DeleteFolderExecute();
    // The refusal is read from the list of recorded messages, and deleting_folder_num still at 0
    // shows that no deletion was begun.
    ASSERT_EQ(TMain_Menu::ok_messages1().size(), 1u);
    EXPECT_NE(TMain_Menu::ok_messages1()[0].text.find("A folder must be empty before you can delete it"),
              std::string::npos);
    EXPECT_EQ(form->deleting_folder_num, 0) << "nothing sent";

    // With its only message in the trash the folder counts as empty, so the same command now goes
    // through.
    TMain_Menu::ModifyMessages(3, {0}, bar);
    ASSERT_TRUE(nettest::pump_until(done, 10000));
    form->DeleteFolderExecute();
    ASSERT_TRUE(nettest::pump_until([] { return TMain_Menu::LoginItemsState().folders.empty(); }, 10000))
        << GetStatus2Text(bar);
    std::string reply;
    // Only the raw reply matters here: the folder's name must be gone from what the server sends,
    // not just from the local list.
    server_messages(&reply);
    EXPECT_EQ(reply.find("Later"), std::string::npos) << reply;
}

TEST_F(OldMessagesServer, AllAttachmentsAreMarkedOnTheServersWordOnly) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    MessagesClear();
    message m;
    // The message exists only in the local list, with two attachments not yet deleted, so any mark
    // seen later was set by the client on the reply.
    m.mid = 5;
    m.attachments = {{"a.txt", "1 KB", false, 0}, {"b.txt", "2 KB", false, 0}};
    MessagesAdd(m);
    TMain_MenuForm* form = Main_Menu();
    int asked = 0;
    // The hook holds this by reference, so one hook gives Cancel to the first click and, after the
    // change to 1, consent to the second.
    int answer = 2;  // Cancel
    SetModalHook([&](const ModalQuestion& q) {
        asked++;
        EXPECT_NE(q.text.find("permanently delete all your old"), std::string::npos);
        return ModalAnswer{answer, ""};
    });
    form->Deleteallmessageattachmentsfromserver1Click();
    EXPECT_EQ(asked, 1);
    // After Cancel both attachments stay as they were and the status bar stays empty.
    EXPECT_FALSE(messages[0]->attachments[0].deleted || messages[0]->attachments[1].deleted);
    EXPECT_EQ(Panel0(form->status), "");
    answer = 1;
    form->Deleteallmessageattachmentsfromserver1Click();
    // No events have been pumped since the click, so the reply cannot have been handled yet.
    EXPECT_FALSE(messages[0]->attachments[0].deleted) << "not before the answer";
    // Waits on the second attachment and then checks the first, so marking just one of them does
    // not pass.
    ASSERT_TRUE(nettest::pump_until([] { return messages[0]->attachments[1].deleted; }, 10000))
        << GetStatus2Text(form->status);
    EXPECT_TRUE(messages[0]->attachments[0].deleted);
    EXPECT_NE(Panel0(form->status).find("Deleted"), std::string::npos) << Panel0(form->status);
}

TEST_F(OldMessagesServer, QuotaLabelTextColourAndPlace) {
    TMain_MenuForm* form = Main_Menu();
    // The allowance is in kilobytes and the label shows bytes: 10240 * 1024 = 10485760, the figure
    // expected below.
    TMain::Capabilities().quota_kb = 10240;
    struct Row {
        const char* text;
        // A use of 95 percent gets the warning colour and 89 does not; an empty text hides the
        // label.
        bool shown, important;
    } rows[] = {{"95", true, true}, {"89", true, false}, {"", false, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TMain_Menu::SetQuotaUsed(r.text);
        EXPECT_EQ(!form->QuotaUsed->isHidden(), r.shown);
        if (!r.shown) continue;
        EXPECT_EQ(StdStr(form->QuotaUsed->text()),
                  std::string("Quota Used: ") + r.text + "% of " + lib_bytes_string(10485760));
        // The label and the delete button must share one colour, so the button warns too and goes
        // back to plain when the use drops.
        const QColor want = QColorOf(r.important ? ColorImportantText() : ColorLookup(clWindowText), form->QuotaUsed);
        EXPECT_EQ(form->QuotaUsed->palette().color(QPalette::WindowText), want);
        EXPECT_EQ(form->DeleteButton->palette().color(QPalette::ButtonText), want);
    }
    // Beside the button when it shows, at its place when it does not.
    form->QuotaUsed->parentWidget()->resize(1200, 400);
    TMain_Menu::SetQuotaUsed("10");
    TMain_Menu::SetDownloadOldVisible(false);
    EXPECT_EQ(form->QuotaUsed->x(), form->DownloadOld->x());
    // The label gives up on the left just what the button and a gap of 10 take, so its right edge
    // stays put. With a button 150 wide it moves right by 160 and becomes 160 narrower.
    const int wide = form->QuotaUsed->width();
    TMain_Menu::SetDownloadOldVisible(true);
    EXPECT_EQ(form->QuotaUsed->x(), form->DownloadOld->x() + form->DownloadOld->width() + 10);
    EXPECT_EQ(form->QuotaUsed->width(), wide - form->DownloadOld->width() - 10);
}

TEST_F(OldMessagesServer, TheServerAnswersTheQuotaInUse) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    // A marker that is neither empty nor a number, so any change of the text shows that the answer
    // has come.
    TMain_Menu::SetQuotaUsed("x");
    TMain_Menu::RefreshQuotaUsed();
    ASSERT_TRUE(nettest::pump_until([] { return TMain_Menu::OldMessagesState().quota_text != "x"; }, 10000));
    const std::string& text = TMain_Menu::OldMessagesState().quota_text;
    // Either answer is accepted, no quota or a whole number, and the label must be hidden exactly
    // when the text is empty.
    EXPECT_TRUE(text.empty() || WholeNumber(text) >= 0) << text;
    EXPECT_EQ(Main_Menu()->QuotaUsed->isHidden(), text.empty());
}

// The entries of the shared pop-up as shown, "-" before a disabled one; the menu closed.
std::vector<std::string> Offered() {
    std::vector<std::string> out;
    QMenu* menu = SharedPopupMenu();
    // Without a menu the result is an empty list, which the tests read as nothing offered.
    if (!menu) return out;
    for (QAction* a : menu->actions()) out.push_back((a->isEnabled() ? "" : "-") + StdStr(a->text()));
    // Closed only after the texts are copied, so the next pop-up starts from a closed menu.
    menu->hide();
    return out;
}

TEST_F(OldMessagesServer, ThePopUpsOfferWhatTheListAllows) {
    TMain_MenuForm* form = Main_Menu();
    // Clears what an earlier test may have left in the shared menu, which would otherwise be taken
    // for an offer.
    PopupClear();
    TMain_Menu::SetDownloadOldEnabled(false);
    form->DownloadOldMouseDown();
    EXPECT_TRUE(Offered().empty()) << "nothing while a download is out";
    TMain_Menu::SetDownloadOldEnabled(true);
    form->DownloadOldMouseDown();
    EXPECT_EQ(Offered(),
              (std::vector<std::string>{"Download All Messages", "Download Messages Matching Current Search"}));

    // The folder's id 4 is the one cltest_message() uses, so the message added below belongs to
    // it.
    TMain_Menu::LoginItemsState().folders = {{"Later", 4}};
    form->DoChooseFolderCaptions();
    form->MessageListType->setCurrentIndex(5);  // "Inbox"
    form->DeleteButtonClick();
    // Nothing is selected, so the first entry is disabled, and with the inbox chosen there is no
    // "Folder" entry.
    EXPECT_EQ(Offered(), (std::vector<std::string>{"-Selected message(s)", "Empty Trash", "All message attachments"}));
    MessagesAdd(cltest_message(3));
    form->MessageListType->setCurrentIndex(13);  // the folder
    TMain_Menu::SetMessages();
    TMain_Menu::LoginItemsState().folders = {{"Later", 4}};
    form->message_list->selectAll();
    form->DeleteButtonClick();
    // "Folder" is offered although the folder still holds a message; DeleteFolderExecute is what
    // refuses one that is not empty.
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Selected message(s)", "Folder", "Empty Trash",
                                                   "All message attachments"}));

    // "View only messages with attachments": the search for the attachment word, on the Messages tab.
    form->Tabs->setCurrentIndex(0);
    // The action is found by its object name, so renaming it in the form makes this lookup return
    // null.
    form->findChild<QAction*>("Viewonlymessageswithattachments1")->trigger();
    EXPECT_EQ(StdStr(form->search_for->text()), "Attachment:");
    EXPECT_EQ(form->Tabs->currentWidget(), form->MessagesTab);
}

}  // namespace
