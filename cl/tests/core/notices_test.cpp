// The notice queue: where each kind of notice goes, the front for show_now,
// replacement and expiry of friend notices, cancelling by kind, answers,
// the modal question before login and the short texts.
#include "core/controller.h"
#include "core/login_state.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/startconfig.h"
#include "core/times.h"

#include <functional>
#include <gtest/gtest.h>

using namespace cl;
using namespace cl::TMain_Menu;

namespace {

// Runs the queue with its outside world replaced: the clock is a number, the popup list and the
// modal dialog write down what they were given, and display requests are counted. All queue state
// is global, so it is cleared before and after a test.
class NoticeQueue : public testing::Test {
protected:
    void SetUp() override {
        ClearNotices();
        PrefsReset();
        showing_modal = false;
        // Decides the path a notice takes: after login it is queued, before login it is put to the
        // user through modal_dialog. Tests of the second path switch it off themselves.
        TLogin::self().LoggedIn = true;
        // Read anew at each call, so adding to now ages the notices already queued.
        SetClientClock([this] { return now; });
        NoticeQueueHooks h;
        h.popup_add = [this](const std::string& t, int k) { popup.push_back("+" + std::to_string(k) + " " + t); };
        h.popup_remove = [this](const std::string& t, int k) { popup.push_back("-" + std::to_string(k) + " " + t); };
        h.display_new_message = [this] { displays++; };
        h.display_new_message_now = [this](bool) { displays_now++; };
        // The recorded entry shows the captions in the order drawn. The return value is the index
        // of the button as shown: 0 for the first, 1 for the second, -1 for neither.
        h.modal_dialog = [this](const ModalMessageParameters& p) {
            asked.push_back(p.button1_caption + "|" + p.button2_caption);
            return answer;
        };
        SetNoticeQueueHooks(h);
    }
    void TearDown() override {
        ClearNotices();
        // The hooks and the clock hold this and would point to a dead fixture if they stayed
        // installed.
        SetNoticeQueueHooks({});
        SetClientClock(nullptr);
        TLogin::self().LoggedIn = false;
        TLogin::self().UpgradeOfferVerified = false;
        showing_modal = false;
        PrefsReset();
    }
    static std::vector<std::string> texts(const std::vector<ok_message_type>& q) {
        std::vector<std::string> out;
        for (const auto& n : q) out.push_back(n.text);
        return out;
    }
    // Kind 3 for the second queue. The host id, user id and name are what later decides whether
    // two notices concern the same friend.
    void friend_notice(const std::string& text, int hid, int uid, const std::string& name, bool show_now = false) {
        AddModalMessage("", text, "&OK", nullptr, nullptr, "&Send Message", nullptr, nullptr, true, true, false,
                        false, 0, hid, uid, name, show_now, false, 3);
    }
    std::int64_t now = 1000000;
    std::vector<std::string> popup, asked;
    int displays = 0, displays_now = 0, answer = 0;
};

using Strings = std::vector<std::string>;

TEST_F(NoticeQueue, EachKindGoesToItsQueueAndShowNowToTheFront) {
    AddOKMessage("first", false, false);
    AddOKMessage("second", true, false);
    AddMessageWithButtons("Cap", "unread", "View message list", nullptr, "", nullptr, true, false, 6);
    AddReLoginMessage("Login ended");
    // Needed for the upgrade notice below to be queued. The second one, "again", is then dropped
    // because one is already waiting.
    TLogin::self().UpgradeOfferVerified = true;  // the login's offer came over verified TLS
    AddUpgradeMessage("new version");
    AddUpgradeMessage("again");
    // Goes ahead of "first", although it was added last. The advert below asks for show_now too
    // but belongs to the second queue, where it stays behind "second".
    AddOKMessage("at once", false, true);
    AddModalMessage("Ad", "advert", "&Yes", nullptr, nullptr, "&No", nullptr, nullptr, true, true, false, false, 0,
                    -1, -1, "", true, false, 2);
    EXPECT_EQ(texts(ok_messages1()), (Strings{"at once", "first", "unread", "Login ended", "new version"}));
    EXPECT_EQ(texts(ok_messages2()), (Strings{"second", "advert"}));
    std::vector<int> kinds;
    for (const auto& n : Notices()) kinds.push_back(n.kind);
    // Notices() gives the first queue and then the second: five kinds from the one, two from the
    // other.
    EXPECT_EQ(kinds, (std::vector<int>{0, 0, 6, 5, 4, 0, 2}));
    EXPECT_EQ(displays_now, 1) << "show_now in the first queue shows at once";
    EXPECT_EQ(displays, 1) << "show_now in the second queue asks the display loop";
    // show_now notices are not listed: they show at once.
    EXPECT_EQ(popup, (Strings{"+0 first", "+-1 second", "+0 Cap", "+0 Login ended", "+0 new version", "+-1 Ad"}));
    // While a modal window shows, show_now waits at the end like any other.
    showing_modal = true;
    AddOKMessage("later", false, true);
    EXPECT_EQ(ok_messages1().back().text, "later");
    EXPECT_EQ(displays_now, 1);
}

TEST_F(NoticeQueue, ANewerFriendNoticeReplacesTheWaitingOneUnlessItIsOnScreen) {
    friend_notice("bob online", 1, 2, "Bob");
    // Gateway contacts share the uid kEmailUid, so the name must be compared as well; otherwise
    // "other gw" would replace this one.
    friend_notice("gw online", 1, kEmailUid, "a@b.c");
    friend_notice("other gw", 1, kEmailUid, "x@y.z");
    friend_notice("bob offline", 1, 2, "Bob");
    friend_notice("gw offline", 1, kEmailUid, "a@b.c");
    // A replaced notice loses its place: the old one is removed and the new one goes to the end,
    // which leaves "other gw" in front.
    EXPECT_EQ(texts(ok_messages2()), (Strings{"other gw", "bob offline", "gw offline"}));
    // Marks element 0 of the second queue as being on screen. It must stay, because an answer
    // takes the head of the queue, so the new notice for the same contact is added behind it.
    showing_ok_message2 = true;
    friend_notice("other gw again", 1, kEmailUid, "x@y.z");
    EXPECT_EQ(texts(ok_messages2()), (Strings{"other gw", "bob offline", "gw offline", "other gw again"}))
        << "the head on screen stays";
}

TEST_F(NoticeQueue, FriendNoticesExpireAfterTheirTimeOnTheClientClock) {
    AddOKMessage("plain", true, false);
    friend_notice("old", 1, 2, "Bob");
    now += 3;
    friend_notice("young", 1, 3, "Carl");
    now += 3;  // "old" is 6 s old, "young" 3 s
    RemoveOldFriendMessages();
    // The limit thus lies above 3 s and at 6 s or less. "plain" is as old as "old" but has no
    // friend, so age does not count for it.
    EXPECT_EQ(texts(ok_messages2()), (Strings{"plain", "young"}));
    now += 100;
    // Zero turns the expiry off: "young" is 103 s old by now and still stays.
    Prefs().remove_friend_messages = 0;
    RemoveOldFriendMessages();
    EXPECT_EQ(texts(ok_messages2()), (Strings{"plain", "young"}));
    Prefs().remove_friend_messages = 1;
    ClearNotices();
    friend_notice("on screen", 1, 2, "Bob");
    friend_notice("waiting", 1, 3, "Carl");
    showing_ok_message2 = true;
    now += 6;
    RemoveOldFriendMessages();
    EXPECT_EQ(texts(ok_messages2()), (Strings{"on screen"})) << "the notice on screen stays; a plain one never expires";
}

TEST_F(NoticeQueue, CancelByKindTakesAdjacentNoticesAndSparesTheOneOnScreen) {
    // r1, r2 and r3 land side by side in the second queue. A loop that erases an element and then
    // steps on would skip r2. "plain" goes to the first queue with kind 0, ahead of r4.
    for (const char* t : {"r1", "r2", "plain", "r3"})
        AddModalMessage("", t, "&Reconnect", nullptr, nullptr, "", nullptr, nullptr, true, true, t[0] != 'r',
                        false, 0, -1, -1, "", false, false, std::string(t) == "plain" ? 0 : 1);
    AddModalMessage("", "r4", "&Reconnect", nullptr, nullptr, "", nullptr, nullptr, true, true, true, false, 0, -1,
                    -1, "", false, false, 1);
    CancelOKMessage(1);
    EXPECT_EQ(texts(ok_messages2()), Strings{});
    EXPECT_EQ(texts(ok_messages1()), (Strings{"plain"}));
    // One request for each of the four cancelled notices, so that the display can move on.
    EXPECT_EQ(displays, 4);
    ClearNotices();
    AddOKMessage("u1", false, false);
    // Set by hand, as AddOKMessage takes no kind.
    ok_messages1()[0].kind = 6;
    AddMessageWithButtons("", "u2", "View", nullptr, "", nullptr, true, false, 6);
    // An open modal window makes element 0 of the first queue count as shown, so just u2 may be
    // cancelled although both have kind 6.
    showing_modal = true;
    CancelOKMessage(6);
    EXPECT_EQ(texts(ok_messages1()), (Strings{"u1"})) << "element 0 is on screen";
}

TEST_F(NoticeQueue, AnAnswerTakesTheHeadAndRunsThePressedButtonsCallback) {
    std::vector<std::string> ran;
    // Passed as a raw pointer, so it must live until the notice has been answered.
    int context = 7;
    AddOKCancelModalMessage("Q", "question", "&Yes", [&](void* c) { ran.push_back("yes " + std::to_string(*static_cast<int*>(c))); },
                            &context, "&No", [&](void*) { ran.push_back("no"); }, nullptr, true, true, true);
    AddOKMessage("next", false, false);
    showing_ok_message1 = true;
    // Buttons count from 1 here, unlike the dialog's result, which counts from 0. 2 is "&No".
    OKMessageCallback1(2);
    EXPECT_EQ(ran, Strings{"no"});
    EXPECT_FALSE(showing_ok_message1);
    // The answered notice is out of the queue but remains readable here.
    EXPECT_EQ(current_ok_message.text, "question");
    EXPECT_EQ(texts(ok_messages1()), Strings{"next"});
    EXPECT_EQ(displays, 1) << "the next item comes up";
    OKMessageCallback1(1);  // no callback: the notice only goes
    EXPECT_TRUE(ok_messages1().empty());
    OKMessageCallback1(1);  // an empty queue
    // The two answers since the last check add one display request between them.
    EXPECT_EQ(displays, 2);
    // The reconnect buttons carry their host id.
    int reconnected = 0;
    QueueHooks().reconnect = [&](int hid) { reconnected = hid; };
    // HostContext turns the host id into the context pointer of a button callback, and
    // ReconnectCallback reads the 5 back from it.
    ReconnectCallback(HostContext(5));
    EXPECT_EQ(reconnected, 5);
    IgnoreCallback(HostContext(5));
    EXPECT_TRUE(ignore_reconnect_notices);
}

TEST_F(NoticeQueue, BeforeLoginANoticeIsAskedAtOnceWithTheButtonsSwappedWhenTheSecondIsDefault) {
    TLogin::self().LoggedIn = false;
    std::vector<std::string> ran;
    auto add = [&](bool first_is_default) {
        AddModalMessage("C", "trust?", "&Accept", [&](void*) { ran.push_back("accept"); }, nullptr, "&Reject",
                        [&](void*) { ran.push_back("reject"); }, nullptr, true, first_is_default, true, false, 0, -1,
                        -1, "", true, false, 0);
    };
    // answer counts the buttons as shown, so it must be mapped back after a swap: with
    // "&Reject|&Accept" an answer of 1 means accept, the caller's first button. With -1 the first
    // shown button runs, which is the default one.
    struct Row {
        bool first_is_default;
        int answer;
        const char* shown;
        const char* ran;
    };
    for (const Row& r : {Row{true, 0, "&Accept|&Reject", "accept"}, Row{true, 1, "&Accept|&Reject", "reject"},
                         Row{false, 0, "&Reject|&Accept", "reject"}, Row{false, 1, "&Reject|&Accept", "accept"},
                         Row{false, -1, "&Reject|&Accept", "reject"}}) {
        asked.clear();
        ran.clear();
        answer = r.answer;
        add(r.first_is_default);
        EXPECT_EQ(asked, Strings{r.shown});
        EXPECT_EQ(ran, Strings{r.ran}) << r.first_is_default << " " << r.answer;
    }
    EXPECT_TRUE(Notices().empty()) << "a notice before login is never queued";
    // A modal window already open: the first (shown) button runs without asking.
    showing_modal = true;
    asked.clear();
    ran.clear();
    // The default is the second button, so reject runs. A question that must not be decided this
    // way sets ask_user, as the trust question further down does.
    add(false);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ran, Strings{"reject"});
}

// Before login an action notice (the tip at a login's end) is not drawn:
// its first button acts at once, without its context. A notice the hook
// takes to ask later (one asked inside a socket callback) is asked only when
// the hook runs it.
TEST_F(NoticeQueue, BeforeLoginAnActionActsAndTheHookMayAskLater) {
    TLogin::self().LoggedIn = false;
    std::vector<std::string> ran;
    // &ran is given as the context just to have a non-null pointer: the result "acted" shows that
    // the callback received null instead.
    AddModalMessage("", "Kestrum Tip", "", [&](void* c) { ran.push_back(c ? "with context" : "acted"); }, &ran, "",
                    nullptr, nullptr, false, false, false, false, 0, 0, 0, "", false, true, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ran, Strings{"acted"});
    std::function<void()> later;
    QueueHooks().ask_later = [&](std::function<void()> ask) {
        later = std::move(ask);
        // True tells the queue that the hook has taken over the question, so it must not be asked
        // here as well.
        return true;
    };
    AddOKMessage("C", "told later", false, true);
    EXPECT_TRUE(asked.empty());
    // Stops the test here if nothing was handed over, since calling an empty std::function throws.
    ASSERT_TRUE(later);
    later();
    // A notice with one button leaves the second caption empty, hence nothing after the bar.
    EXPECT_EQ(asked, Strings{"&OK|"});
    // A hook that does not take it: asked now.
    QueueHooks().ask_later = [](std::function<void()>) { return false; };
    AddOKMessage("C", "told now", false, true);
    EXPECT_EQ(asked, (Strings{"&OK|", "&OK|"}));
    EXPECT_TRUE(Notices().empty());
}

TEST_F(NoticeQueue, ATrustQuestionBeforeLoginWaitsForTheModalWindowToClose) {
    TLogin::self().LoggedIn = false;
    showing_modal = true;
    std::vector<std::string> ran;
    ModalMessageParameters p;
    p.caption = "Certificate";
    p.text = "trust it?";
    p.button1_caption = "&Accept";
    p.button1_callback = [&](void*) { ran.push_back("accept"); };
    p.button2_caption = "&Reject";
    p.button2_callback = [&](void*) { ran.push_back("reject"); };
    p.first_is_default = false;
    p.show_now = true;
    // Makes the notice wait behind an open modal window. Without it the first shown button would
    // run at once, and the caller would take that for the user's own decision.
    p.ask_user = true;
    AddModalMessageDo(p);
    EXPECT_TRUE(ran.empty()) << "nobody answered for the user";
    EXPECT_EQ(WaitingQuestions(), 1u);
    // Does nothing while the window is open, and the question must stay in the waiting list for a
    // later call.
    AskWaitingQuestions();
    EXPECT_TRUE(asked.empty()) << "still behind the modal window";
    showing_modal = false;
    // The buttons are swapped because first_is_default is false, so index 1 is the caller's button
    // 1.
    answer = 1;  // the second shown button: "&Accept"
    AskWaitingQuestions();
    EXPECT_EQ(asked, Strings{"&Reject|&Accept"});
    EXPECT_EQ(ran, Strings{"accept"});
    EXPECT_EQ(WaitingQuestions(), 0u);
}

TEST_F(NoticeQueue, ShortTextsOfTheList) {
    // The full stop is at index 9, too early for a useful short text, so all 120 characters stay.
    // In dot40, equally long, it is at index 39 and the text is cut just before it.
    const std::string dot10 = "Short one. " + std::string(109, 'x');
    const std::string dot40 = std::string(39, 'a') + "." + std::string(80, 'b');
    // Exactly 50 characters, the longest text that is left whole. With the "e" added below it has
    // 51 and is cut at its full stop, to 20. The row of 60 z has no full stop and so stays as it
    // is.
    const std::string fifty = std::string(20, 'c') + "." + std::string(29, 'd');
    struct Row {
        std::string text;
        bool keep;
        std::string expected;
    };
    for (const Row& r : {Row{dot10, false, dot10}, Row{dot40, false, std::string(39, 'a')},
                         Row{fifty, false, fifty}, Row{fifty + "e", false, std::string(20, 'c')},
                         Row{dot40, true, dot40}, Row{std::string(60, 'z'), false, std::string(60, 'z')}})
        EXPECT_EQ(ShortenMessageFrom(r.text, r.keep), r.expected) << r.text;
    ok_message_type n;
    n.friend_uid = -1;
    n.text = dot40;
    // Neither an empty caption nor the program's general one says what the notice is about, so the
    // shortened text is used. A specific caption is used in place of the text.
    for (const std::string& caption : {std::string(), ProgramName() + " Message"}) {
        n.caption = caption;
        EXPECT_EQ(MessageFromMessage(n), std::string(39, 'a')) << caption;
    }
    n.caption = "Failed to Save File";
    EXPECT_EQ(MessageFromMessage(n), "Failed to Save File");
    // The caption is still set, so this also shows that a friend notice ignores it.
    n.friend_uid = 4;
    EXPECT_EQ(MessageFromMessage(n), dot40) << "a friend notice keeps its whole text";
}

TEST_F(NoticeQueue, TheQueuedRecordKeepsTheCallersFields) {
    bool own = false;
    ModalMessageParameters p;
    p.caption = "Cap";
    p.text = "t";
    p.option_check = 8;
    p.check_caption = "Trust the server";
    // The record keeps the pointer and not the value, so the caller's variable must outlive the
    // queued notice.
    p.check_value = &own;
    p.check_inverted = true;
    p.give_alerts_option = true;
    p.action = true;
    p.kind = 4;
    for (int option : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        p.option_check = option;
        ok_message_type n = ModalMessageParametersToOkMessage(p);
        EXPECT_EQ(n.option_check, option);
        // Taken from the client clock during the conversion; the expiry of friend notices counts
        // from it.
        EXPECT_EQ(n.queued_time, now);
        EXPECT_EQ(n.check_caption, "Trust the server");
        EXPECT_EQ(n.check_value, &own);
        EXPECT_TRUE(n.check_inverted && n.give_alerts_option && n.action);
        EXPECT_EQ(n.kind, 4);
        EXPECT_EQ(n.short_text, "Cap");
    }
}

}  // namespace
