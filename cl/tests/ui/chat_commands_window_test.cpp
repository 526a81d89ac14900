// The chat-room window's line commands against a real kestrumsvr: Down and
// Ctrl+W from the send box accept a waiting line of a moderated room (its
// rows go, the server has it accepted), Ctrl+Y rejects one, a refusal keeps
// the line; the popup's items on the shared menu; the invitation menu of
// 150 online friends; the transcript saved through the save dialog and never
// sent for a room that is not encrypted.
#include "chat_room_fixture.h"
#include "core/chat_commands.h"
#include "core/friend_lists.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "forms/modal.h"
#include "forms/ownerdraw.h"
#include "forms/popup.h"
#include "forms/status.h"
#include "ui/groups/MivraChatExample.h"

#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Each test starts with user1's moderated room open in a window that may moderate. The window is
// built by OpenRoom rather than opened through the controller, so the tests put lines into it
// themselves with AddMessageDo.
class ChatCommandsWindow : public cltest::ChatRoomOnServer {
protected:
    void SetUp() override {
        ChatRoomOnServer::SetUp();
        OpenRoom("Quiet Room", "title=Quiet+Room&ismoderated=on");
        // A failed ASSERT inside OpenRoom returns from OpenRoom alone. Without this check the
        // set-up would go on and use chat while it may still be null.
        if (HasFatalFailure()) return;
        chat->SetCanModerate(true);
        // Wide enough for each test line on one row.
        chat->resize(800, 500);
        chat->message_list->resize(500, 300);
    }
    void TearDown() override {
        // The save test's hook holds references to that test's locals, and the friends' state is
        // shared by the whole program. Both are reset here so that nothing of one test reaches the
        // next; the base class then deletes the window.
        SetModalHook(nullptr);
        TMain_Menu::FriendsState() = TMain_Menu::friends_state{};
        ChatRoomOnServer::TearDown();
    }
    // The line said in the room, waiting, shown in the window; its item id.
    int SayWaiting(const std::string& text) {
        // The text goes into the request as it stands, without encoding, so callers pass a single
        // plain word: a space or an ampersand would break the arguments.
        PostAndWait("&cmd=cmd_chat_say&gid=" + std::to_string(gid) + "&message=" + text + "&sendto=0_0");
        // NextValueFrom takes the first value off the string, and for msg_info that is the item
        // id. Each test says one line in its new room, so the msg_info found belongs to that line.
        std::string info = GetItemNoDecode(RoomData(), "msg_info");
        const int mid = std::atoi(NextValueFrom(info).c_str());
        message m;
        m.mid = mid;
        m.from = MakeUser(chat->hid, 1, "user1");
        m.body = text;
        // The waiting mark is set here by hand and not read from the reply. AddMessageDo then
        // shows the line at once, while AddMessage would leave it to a deferred run.
        m.not_accepted = true;
        chat->AddMessageDo(m);
        return mid;
    }
};

TEST_F(ChatCommandsWindow, DownAndCtrlWFromTheSendBoxAcceptTheWaitingLine) {
    const int mid = SayWaiting("waiting");
    ASSERT_GT(mid, 0);
    ASSERT_EQ(chat->messages_state().display_count, 1);
    // The key goes to the send box, yet it moves the selection of the conversation list: with
    // nothing chosen before, Down picks row 0, the line Ctrl+W then acts on.
    QTest::keyClick(chat->send_text, Qt::Key_Down);
    EXPECT_EQ(chat->SelectedLine(), 0);
    QTest::keyClick(chat->send_text, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(nettest::pump_until([&] { return Panel(0) == "Message accepted"; }, 15000)) << Panel(0) << Panel(1);
    // Rows shown, items kept and rows of the list's model are counted separately, so an accepted
    // line has to leave all three.
    EXPECT_EQ(chat->messages_state().display_count, 0);
    EXPECT_EQ(chat->messages_state().message_count, 0);
    EXPECT_EQ(chat->message_list->model()->rowCount(), 0);
    const std::string data = RoomData();
    std::string info = GetItemNoDecode(data, "msg_info");
    // The first value, the id, is dropped. The next one is the "not accepted" mark, so "0" means
    // the server has accepted the line.
    NextValueFrom(info);
    EXPECT_EQ(NextValueFrom(info), "0") << "accepted: " << data;
    EXPECT_EQ(GetItem(data, "message"), "waiting");
}

TEST_F(ChatCommandsWindow, CtrlYRejectsAndARefusalKeepsTheLine) {
    SayWaiting("unwanted");
    chat->SelectLine(0);
    // This time the key goes to the list itself, so the moderation keys are tried from both places
    // that can have the focus.
    QTest::keyClick(chat->message_list, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_TRUE(nettest::pump_until([&] { return Panel(0) == "Message deleted"; }, 15000)) << Panel(0) << Panel(1);
    EXPECT_EQ(chat->messages_state().display_count, 0);
    EXPECT_EQ(GetItem(RoomData(), "message"), "") << "the server deleted it";

    // A line the server no longer has: refused, the line stays.
    message gone;
    // This line is put only into the window and its id was never given out by the new server, so
    // the request must be refused.
    gone.mid = 99999;
    gone.from = MakeUser(chat->hid, 1, "user1");
    gone.body = "stale";
    gone.not_accepted = true;
    chat->AddMessageDo(gone);
    chat->SelectLine(0);
    // The texts of the rejection above are wiped first; otherwise the wait and the check below
    // could be met by the earlier request.
    StatusClear(chat->status);
    int key = kKeyW;
    EXPECT_TRUE(chat->ModerateKeyCheck(key, Qt::ControlModifier, false));
    ASSERT_TRUE(nettest::pump_until([&] { return !Panel(1).empty(); }, 15000)) << Panel(0);
    EXPECT_EQ(chat->messages_state().display_count, 1);
    EXPECT_NE(Panel(0), "Message accepted");
}

// The captions are copied out because the popup menu is shared and the next popup fills it anew.
std::vector<std::string> Captions(const QMenu* menu) {
    std::vector<std::string> out;
    for (MMenuItem* item : MenuItems(menu)) out.push_back(item->Caption());
    return out;
}

TEST_F(ChatCommandsWindow, ThePopupOffersModerationToModeratorsOnly) {
    SayWaiting("waiting");
    chat->MessagesPopup(0, 5, 5);
    std::vector<std::string> items = Captions(SharedPopupMenu());
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0], "Accept message");
    EXPECT_EQ(items[1], "Reject message");
    EXPECT_EQ(items[2], "user1") << "the sender's items under his name";
    EXPECT_EQ(MenuItems(SharedPopupMenu())[0]->ShortCut, scCtrl | 'W');
    EXPECT_EQ(MenuItems(SharedPopupMenu())[1]->ShortCut, scCtrl | 'Y');
    // popup_line keeps the row the menu was opened on. The menu stays open after MessagesPopup
    // returns, so the test hides it before opening the next.
    EXPECT_EQ(chat->popup_line, 0);
    SharedPopupMenu()->hide();

    // The line is still waiting and only the right to moderate changes. The two moderation items
    // go, and with them the sender's own submenu, as his items then need no level of their own.
    chat->SetCanModerate(false);
    chat->MessagesPopup(0, 5, 5);
    items = Captions(SharedPopupMenu());
    EXPECT_TRUE(std::find(items.begin(), items.end(), "Accept message") == items.end());
    EXPECT_TRUE(std::find(items.begin(), items.end(), "user1") == items.end()) << "user items at the top level";
    SharedPopupMenu()->hide();

    chat->MessagesPopup(5, 5, 5);
    EXPECT_EQ(chat->popup_line, 5) << "a row past the list shows nothing";
}

TEST_F(ChatCommandsWindow, TheInviteMenuListsAtMost101Of150OnlineFriends) {
    auto& friends = TMain_Menu::FriendsState().Friends;
    friends.clear();
    for (int i = 0; i < 150; i++) {
        // Counting from 1000 gives every name four digits, so order by name and order by number
        // agree: i = 0 is friend1000 and i = 100 is friend1100.
        user f = MakeUser(chat->hid, 100 + i, "friend" + std::to_string(1000 + i));
        f.state = 2;
        friends.push_back(f);
    }
    chat->InviteButtonMouseDown(3, 3);
    const std::vector<MMenuItem*> items = MenuItems(SharedPopupMenu());
    // The tags run from 0 to 100, which makes 101 items; the last is friend1100 and the remaining
    // 49 friends are left out.
    ASSERT_EQ(items.size(), 101u);
    EXPECT_EQ(items.front()->Caption(), "friend1000");
    EXPECT_EQ(items.back()->Caption(), "friend1100");
    EXPECT_EQ(items.back()->Tag, 100);
    SharedPopupMenu()->hide();

    // State 2 counts as online and state 1 does not. The loop changes the shared list through the
    // reference, so the next click finds nobody and tells so in the status bar.
    for (user& f : friends) f.state = 1;
    chat->InviteButtonMouseDown(3, 3);
    EXPECT_EQ(Panel(0), "*You have no online friends to invite");
}

TEST_F(ChatCommandsWindow, SaveTranscriptWritesTheFileAndSendsNothingForAPlainRoom) {
    ktest::TempDir dir;
    // Only the window's title changes. Each character of "../" becomes an underscore in the
    // proposed file name and the tab becomes a fourth, giving "___Quiet_Room".
    chat->title = "../Quiet\tRoom";
    SayWaiting("hello");
    std::string proposed;
    // The hook answers in place of the save dialog: it notes the proposed name and returns 1 with
    // a path in the temporary folder.
    SetModalHook([&](const ModalQuestion& q) {
        proposed = q.text;
        return ModalAnswer{1, dir.file("t.txt")};
    });
    chat->SaveExecute();
    EXPECT_EQ(proposed, "___Quiet_Room transcript.txt") << "no folder part, control character or leading dot";
    const std::string saved = ktest::read_file(dir.file("t.txt"));
    // The heading inside the file keeps the title unchanged, as only the file name has to be
    // cleaned. Searching back from position 0 matches at the very start and leaves the time after
    // it open.
    EXPECT_EQ(saved.rfind("Transcript of chat room session for ../Quiet\tRoom at ", 0), 0u) << saved;
    EXPECT_NE(saved.find("\r\n\r\nuser1 : hello\r\n"), std::string::npos) << saved;

    // Unlike SaveExecute, this call would put the transcript on the main window's list of things
    // to send, so an empty must_do shows that nothing was queued.
    chat->SaveTranscript();
    EXPECT_TRUE(main->must_do.empty()) << "a room that is not encrypted sends no transcript";
    chat->is_encrypted = true;
    chat->SaveTranscript();
    EXPECT_TRUE(main->must_do.empty()) << "without an own certificate nothing can be encrypted or sent";
}

}  // namespace
