// The display of waiting items: one item at a time from the one-second tick
// in its order of precedence, the delay after a modal dialog, stale friend
// notices, the limit of two open readers, the tray and alert states, the
// automatic acceptance of talk requests, and the chat windows' match.
#include "message_records.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/ignore_list.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_display.h"
#include "core/message_from.h"
#include "core/message_list.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "core/times.h"

#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

using Strings = std::vector<std::string>;

class Display : public testing::Test {
protected:
    void SetUp() override {
        Reset();
        TLogin::self().LoggedIn = true;
        Prefs().flashing_alert = 0;  // pop-up windows on
        SetClientClock([this] { return now; });
        display_hooks& h = DisplayHooks();
        h.from_tick = [this] { return tick; };
        h.connected = [] { return true; };
        h.show_notice = [this](const ok_message_type& n, int queue, bool) {
            shown.push_back("notice" + std::to_string(queue) + " " + n.text);
        };
        h.focus_chat_window = [this](int hid, int gid, int tid) {
            shown.push_back("focus " + std::to_string(hid) + "," + std::to_string(gid) + "," + std::to_string(tid));
        };
        // A reader counts while it is open, as the window's opening does.
        h.view_message_window = [this](int index, bool, bool) {
            DisplayState().open_dialog_count++;
            shown.push_back("view " + std::to_string(messagesi(index).mid));
            return true;
        };
        h.talk_request = [this](const message& r, bool accept, bool) {
            shown.push_back(std::string(accept ? "accepted " : "asked ") + std::to_string(r.mid));
        };
        h.main_icon = [this](bool on) { main_icon = on; };
        h.alerter = [this](bool on) { alerter = on; };
        NoticeQueueHooks q;
        q.popup_remove = [this](const std::string& t, int k) { popup.push_back("-" + std::to_string(k) + " " + t); };
        q.display_new_message = [] { DisplayNewMessage(); };
        SetNoticeQueueHooks(q);
    }
    void TearDown() override {
        Reset();
        DisplayHooks() = display_hooks{};
        SetNoticeQueueHooks({});
        SetClientClock(nullptr);
        TLogin::self().LoggedIn = false;
    }
    static void Reset() {
        ClearNotices();
        ClearDisplayState();
        DisplayState() = display_state{};
        ArrivalState() = message_arrival_state{};
        focus_chats().clear();
        TMessageFrom::ClearAll();
        FriendsState() = friends_state{};
        ClearIgnoreList();
        MessagesClear();
        PrefsReset();
        showing_modal = false;
        TrayStates().clear();
    }
    // The one-second tick's call.
    void Tick() {
        tick = true;
        DisplayNewMessage();
        tick = false;
    }
    void AddMessage(int mid, bool quiet) {
        message m = cltest::message_record(mid, 0, false);
        m.below_inform_priority = quiet;
        MessagesAdd(m);
        IncPendingMessages(messages_len - 1, quiet);
    }
    static message Request(int tid, const user& from) {
        message r;
        r.mid = tid;
        r.from = from;
        return r;
    }
    Strings Take() {
        Strings out;
        out.swap(shown);
        return out;
    }
    int Tray() const { return TrayStates().empty() ? -1 : TrayStates().back(); }
    std::int64_t now = 2000000;
    bool tick = false, main_icon = false, alerter = false;
    Strings shown, popup;
};

user Someone(int uid, const std::string& name) {
    user u;
    u.hid = 1;
    u.uid = uid;
    u.display = name;
    return u;
}

TEST_F(Display, TheTickShowsEachClassInItsOrderAndQuietItemsOnlyWhenAsked) {
    AddOKMessage("second queue", true, false);
    AddMessage(12, true);
    AddMessage(11, false);
    AddTalkRequest(Request(40, Someone(5, "Cy")));
    AddOKMessage("first queue", false, false);
    AddFocusChat(1, 9, 0, "");
    EXPECT_TRUE(Take().empty()) << "arrivals only mark what waits";
    EXPECT_EQ(Tray(), 4);

    Tick();
    EXPECT_EQ(Take(), (Strings{"focus 1,9,0"}));
    Tick();
    EXPECT_EQ(Take(), (Strings{"notice1 first queue"})) << "nothing follows while the notice is on screen";
    Tick();
    EXPECT_TRUE(Take().empty());
    OKMessageCallback1(1);
    EXPECT_TRUE(Take().empty()) << "the answer does not show the next item outside the tick";
    Tick();
    EXPECT_EQ(Take(), (Strings{"asked 40", "view 11"})) << "request and message in one tick, then two are open";
    EXPECT_EQ(DisplayState().open_dialog_count, 2);
    Tick();
    EXPECT_TRUE(Take().empty()) << "quiet messages and the second queue never pop up by themselves";
    EXPECT_EQ(Tray(), 5);
    EXPECT_FALSE(alerter);

    // The tray's show-waiting action, over the limit of open readers.
    EXPECT_TRUE(DisplayNewMessageNow(true));
    EXPECT_EQ(Take(), (Strings{"view 12"}));
    EXPECT_TRUE(DisplayNewMessageNow(true));
    EXPECT_EQ(Take(), (Strings{"notice2 second queue"}));
    OKMessageCallback2(1);
    EXPECT_FALSE(DisplayNewMessageNow(true));
    EXPECT_EQ(Tray(), 2) << "connected and nothing waiting";
}

TEST_F(Display, NothingShowsBeforeTheDelayStampNorWhileAModalWindowIsOpen) {
    AddMessage(11, false);
    DisplayState().display_not_before = now + 3;
    Tick();
    now += 2;
    Tick();
    EXPECT_TRUE(Take().empty());
    showing_modal = true;
    now += 1;
    Tick();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(Tray(), 4);
    showing_modal = false;
    Tick();
    EXPECT_EQ(Take(), (Strings{"view 11"}));
}

TEST_F(Display, ThreeMessagesOpenTwoReadersAndTheThirdAfterOneIsGone) {
    for (int mid : {21, 22, 23}) AddMessage(mid, false);
    Tick();
    EXPECT_EQ(Take(), (Strings{"view 21", "view 22"}));
    Tick();
    EXPECT_TRUE(Take().empty());
    DialogGone();
    EXPECT_TRUE(Take().empty()) << "only the next tick shows it";
    Tick();
    EXPECT_EQ(Take(), (Strings{"view 23"}));
    DialogGone();
    DialogGone();
    DialogGone();
    DialogGone();
    EXPECT_EQ(DisplayState().open_dialog_count, 0);
}

TEST_F(Display, WithPopUpsOffAnUrgentMessageOnlySetsTheTrayAndTheIcons) {
    struct Row {
        bool main_icon, extra_icon;
    };
    for (Row row : {Row{true, true}, Row{false, false}, Row{true, false}}) {
        SCOPED_TRACE(std::to_string(row.main_icon) + std::to_string(row.extra_icon));
        Reset();
        TLogin::self().LoggedIn = true;
        Prefs().flashing_alert = 1;
        Prefs().main_icon = row.main_icon;
        Prefs().extra_icon = row.extra_icon;
        AddMessage(11, false);
        Tick();
        Tick();
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(Tray(), 4);
        EXPECT_EQ(main_icon, row.main_icon);
        EXPECT_EQ(alerter, row.extra_icon);
        EXPECT_TRUE(DisplayState().display_pending && DisplayState().display_pending_urgent);
        EXPECT_TRUE(DisplayNewMessageNow(true)) << "the tray click shows it";
        EXPECT_EQ(Take(), (Strings{"view 11"}));
        EXPECT_FALSE(main_icon || alerter);
    }
}

TEST_F(Display, TheTrayShowsTheLoginTheConnectionAndWhatWaits) {
    bool connected = true, full_update = false;
    DisplayHooks().connected = [&] { return connected; };
    DisplayHooks().full_update = [&] { return full_update; };
    DisplayHooks().tray_logged_in_state = [] { return 7; };
    struct Row {
        const char* name;
        bool logged_in, full_update, connected, quiet, urgent;
        int tray;
    };
    const Row rows[] = {
        {"logged out", false, false, true, false, true, 0},   {"full update", true, true, true, false, true, 1},
        {"disconnected", true, false, false, false, false, 3}, {"nothing waits", true, false, true, false, false, 7},
        {"quiet only", true, false, true, true, false, 5},     {"urgent", true, false, false, true, true, 4},
    };
    Prefs().flashing_alert = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ArrivalState() = message_arrival_state{};
        DisplayState() = display_state{};
        MessagesClear();
        TLogin::self().LoggedIn = row.logged_in;
        full_update = row.full_update;
        connected = row.connected;
        if (row.quiet) AddMessage(12, true);
        if (row.urgent) AddMessage(11, false);
        DisplayNewMessage();
        EXPECT_EQ(Tray(), row.tray);
        EXPECT_EQ(alerter, row.tray == 4);
    }
}

TEST_F(Display, AStaleFriendNoticeIsDroppedAndTheNextShownInTheSameCall) {
    user bo = Someone(7, "Bo");
    bo.state = 2;
    bo.tell_online = true;
    FriendsState().Friends.push_back(bo);
    AddModalMessage("", "", "&OK", nullptr, nullptr, "&Send Message", nullptr, nullptr, true, true, false, false, 0,
                    1, 8, "Gone", false, false, 3);
    AddModalMessage("", "", "&OK", nullptr, nullptr, "&Send Message", nullptr, nullptr, true, true, false, false, 0,
                    1, 7, "Bo", false, false, 3);
    popup.clear();
    EXPECT_TRUE(NewOKMessage2Test());
    ASSERT_EQ(ok_messages2().size(), 1u) << "the test drops the stale head";
    EXPECT_EQ(popup.size(), 1u);
    EXPECT_TRUE(DisplayNewMessageNow(true));
    EXPECT_EQ(Take(), (Strings{"notice2 Friend \"Bo\" has come online"}));
    EXPECT_EQ(ok_messages2().front().button2_caption, "Send Message");
    FriendsState().Friends.clear();
    OKMessageCallback2(1);
    AddModalMessage("", "", "&OK", nullptr, nullptr, "", nullptr, nullptr, true, true, false, false, 0, 1, 7, "Bo",
                    false, false, 3);
    EXPECT_FALSE(DisplayNewMessageNow(true)) << "a friend who went offline again: nothing to show";
    EXPECT_TRUE(ok_messages2().empty());
}

TEST_F(Display, AnActionNoticeRunsItsFirstCallbackWithoutContextAndTheNextItemFollows) {
    void* seen = &now;
    AddModalMessage("", "act", "", [&](void* c) { seen = c; }, &now, "", nullptr, nullptr, true, true, true, false, 0,
                    -1, -1, "", false, true, 0);
    AddMessage(11, false);
    Tick();
    EXPECT_EQ(seen, nullptr);
    EXPECT_EQ(Take(), (Strings{"view 11"}));
    EXPECT_TRUE(ok_messages1().empty());
}

TEST_F(Display, TalkRequestsAreAcceptedByThemselvesOnlyFromFriendsNotIgnored) {
    const user friend_user = Someone(5, "Cy"), ignored_friend = Someone(6, "Di"), stranger = Someone(9, "Ed");
    FriendsState().Friends = {friend_user, ignored_friend};
    AddIgnore(ignored_friend);
    struct Row {
        bool pref;
        user from;
        bool chat_room;
        const char* shown;
    };
    const Row rows[] = {
        {false, friend_user, false, "asked"},  {true, friend_user, false, "accepted"},
        {true, ignored_friend, false, "asked"}, {true, stranger, false, "asked"},
        {true, friend_user, true, "asked"},
    };
    int tid = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from.display + (row.chat_room ? " room" : ""));
        Prefs().auto_accept_talk_requests = row.pref;
        message r = Request(++tid, row.from);
        r.is_chat_request = row.chat_room;
        AddTalkRequest(r);
        AddTalkRequest(r);
        EXPECT_EQ(DisplayState().pending_request_count, 1) << "the same request twice is queued once";
        Tick();
        EXPECT_EQ(Take(), (Strings{std::string(row.shown) + " " + std::to_string(tid)}));
        EXPECT_EQ(DisplayState().open_dialog_count, 1);
        EXPECT_TRUE(TMessageFrom::QueuedCount() == 0u);
        DialogGone();
    }
    PrefsReset();
    EXPECT_FALSE(Prefs().auto_accept_talk_requests) << "off by default";
}

TEST_F(Display, ARequestIsQueuedOnceByItsIdAndHost) {
    const user cy = Someone(5, "Cy"), dan = Someone(6, "Dan");
    user cy_elsewhere = cy;
    cy_elsewhere.hid = 2;
    auto queued = [] {
        Strings out;
        for (const message& r : pending_requests()) out.push_back(std::to_string(r.from.hid) + ":" + std::to_string(r.mid));
        return out;
    };
    AddTalkRequest(Request(40, cy));
    AddTalkRequest(Request(40, cy));
    EXPECT_EQ(queued(), (Strings{"1:40"})) << "twice in a row";
    AddTalkRequest(Request(41, dan));
    AddTalkRequest(Request(40, cy));
    EXPECT_EQ(queued(), (Strings{"1:40", "1:41"})) << "again after another: still queued";
    AddTalkRequest(Request(40, cy_elsewhere));
    EXPECT_EQ(queued(), (Strings{"1:40", "1:41", "2:40"})) << "the same id from another host";
    EXPECT_EQ(DisplayState().pending_request_count, 3);
    EXPECT_EQ(TMessageFrom::QueuedCount(), 3u) << "one pop-up line each";
}

TEST_F(Display, AChatRoomInvitationNeedsItsIdsRoomAndInviter) {
    struct Row {
        const char* value;
        const char* queued;  // "" when dropped
    };
    const Row rows[] = {
        {"7:1:30:Garden:Alice:Bob:", "7 1:30 Alice>Bob Garden"},
        {"8:1:31:Garden:Alice::", "8 1:31 Alice>you Garden"},
        {"9:1:32:Gar\\cden:Al\\nice:Bob:extra:", "9 1:32 Al\nice>Bob Gar:den"},
        {"10:1:0:Garden:Alice:Bob:", ""},
        {"0:1:33:Garden:Alice:Bob:", ""},
        {"11:-1:34:Garden:Alice:Bob:", ""},
        {"12:1:35::Alice:Bob:", ""},
        {"13:1:36:Garden::Bob:", ""},
        {"14:1:x:Garden:Alice:Bob:", ""},
        {"", ""},
    };
    for (const Row& row : rows) {
        ClearDisplayState();
        AddChatRequest(row.value);
        std::string got;
        if (!pending_requests().empty()) {
            const message& r = pending_requests().back();
            EXPECT_TRUE(r.is_chat_request);
            got = std::to_string(r.mid) + " " + std::to_string(r.from.hid) + ":" + std::to_string(r.from.uid) + " " +
                  r.from.display + ">" + r.to_display + " " + r.body;
        }
        EXPECT_EQ(got, row.queued) << row.value;
    }
}

TEST_F(Display, ClearingForgetsRequestsAndOpenDialogsAndFocusEntriesLeaveByTheirIds) {
    AddTalkRequest(Request(40, Someone(5, "Cy")));
    DisplayState().open_dialog_count = 2;
    ClearDisplayState();
    EXPECT_EQ(DisplayState().open_dialog_count, 0);
    EXPECT_TRUE(pending_requests().empty());
    EXPECT_EQ(ArrivalState().first_pending_index, -1);
    TMessageFrom::ClearAll();

    AddFocusChat(1, 0, 33, "Talk with Cy");
    RemoveFocusChatMessage(1, 33, 0, "Talk with Cy");
    EXPECT_EQ(focus_chats().size(), 1u) << "other ids change nothing";
    EXPECT_EQ(TMessageFrom::QueuedCount(), 1u);
    RemoveFocusChatMessage(1, 0, 33, "Talk with Cy");
    EXPECT_TRUE(focus_chats().empty());
    EXPECT_TRUE(TMessageFrom::QueuedCount() == 0u);
}

TEST(ChatWindowMatch, EachConditionRejectsItsCase) {
    auto u = [](int uid, bool ugroup = false) {
        user x = Someone(uid, "u" + std::to_string(uid));
        x.is_user_group = ugroup;
        return x;
    };
    message received = cltest::message_record(1, 0, false);  // from 1:2
    message sent = cltest::message_record(2, 1, true);
    struct Row {
        const char* name;
        const message& m;
        std::vector<user> recipients, window;
        int result;
    };
    const Row rows[] = {
        {"the sender alone", received, {}, {u(2)}, 0},
        {"a party missing from the window", received, {u(3)}, {u(2)}, 1},
        {"the sender missing", received, {u(3)}, {u(3)}, 2},
        {"the sender missing but a user group is a party", received, {u(40, true)}, {u(40, true)}, 0},
        {"the sender missing from a sent message's window", sent, {u(3)}, {u(3)}, 0},
        {"a participant who is no party", received, {u(3)}, {u(2), u(3), u(4)}, 3},
        {"sender and parties", received, {u(3), u(4)}, {u(4), u(2), u(3)}, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(ChatWindowMismatch(row.m, row.recipients, row.window), row.result) << row.name;
}

}  // namespace
