// The connection manager's listen side: cancellation, logout and quit, and
// the login in poll and listen mode against a real kestrumsvr.
#include "../recorded.h"
#include "core/cons_state.h"
#include "core/ignore_list.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/scheduled_notices.h"
#include "core/main_calls.h"
#include "net/MivraConsManager.h"
#include "net/MivraHttp.h"
#include "net/cons_calls.h"
#include "net/deferred.h"
#include "net_support.h"
#include "testsupport.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace cl;

// Status bars are opaque to the manager; here they are addresses of ints.
struct OwnerPort : StatusBarPort {
    std::map<StatusBar*, const void*> owners;
    std::map<StatusBar*, std::string> panel1;
    bool Simple(StatusBar*) override { return false; }
    int PanelCount(StatusBar*) override { return 2; }
    int Tag(StatusBar*) override { return -1; }
    void SetTag(StatusBar*, int) override {}
    void SetText(StatusBar* bar, int panel, const std::string& text) override {
        if (panel == 1) panel1[bar] = text;
    }
    void DrawStatusLamp(StatusBar*, int, int, int) override {}
    const void* Owner(StatusBar* bar) override {
        auto it = owners.find(bar);
        return it == owners.end() ? nullptr : it->second;
    }
};

struct Results {
    std::vector<std::string> got;  // "name:header:body"
};

struct Tagged {
    Results* results;
    std::string name;
};

void on_result(void* ctx, const std::string& header, const std::string& body) {
    auto* t = static_cast<Tagged*>(ctx);
    t->results->got.push_back(t->name + ":" + (header.empty() ? "" : "h") + ":" + body);
}

// The lines (whole, each ended by "\n") appear in the text in this order.
void in_order(const std::string& text, std::initializer_list<const char*> lines) {
    size_t at = 0;
    for (const char* line : lines) {
        size_t found = text.find("\n" + std::string(line) + "\n", at);
        ASSERT_NE(found, std::string::npos) << "\"" << line << "\" after position " << at << " in\n" << text;
        at = found + 1;
    }
}

class ConsListen : public testing::Test {
protected:
    void SetUp() override {
        nettest::ensure_app();
        SetStatusBarPort(&port);
        TLogin::PendingCallsInit();
        cltest::MainCalls().clear();
        // The values of an earlier login (its message ids and times) go out with the next one.
        TLogin::self() = TLogin::Members{};
    }
    void TearDown() override {
        cons.reset();
        TLogin::PendingCallsDestroy();
        SetStatusBarPort(nullptr);
        TLogin::self() = TLogin::Members{};
    }
    void make(int port_number, bool can_listen) {
        cons = std::make_unique<MivraConsManager>(&proxy, "127.0.0.1", port_number, nettest::manager_settings(can_listen));
    }
    QueueItem item(Tagged* t, StatusBar* bar = nullptr) {
        QueueItem q;
        q.done = false;
        q.callback = {on_result, t};
        q.status_bar = bar;
        return q;
    }
    OwnerPort port;
    proxy_settings proxy;
    std::unique_ptr<MivraConsManager> cons;
};

TEST_F(ConsListen, CancelByParentFormInEveryHostAndQueueAndNeighbours) {
    make(ktest::free_port(), false);
    cons->AddHost(7, "127.0.0.1", 9, "/kestrum");
    ASSERT_EQ(cons->host_servers.size(), 2u);
    int form_a = 0, form_b = 0, bar_a = 0, bar_b = 0;
    auto* a = reinterpret_cast<StatusBar*>(&bar_a);
    auto* b = reinterpret_cast<StatusBar*>(&bar_b);
    port.owners = {{a, &form_a}, {b, &form_b}};
    Results r;
    Tagged t1{&r, "slot"}, t2{&r, "b1"}, t3{&r, "b2"}, t4{&r, "other"}, t5{&r, "c"}, t6{&r, "host7"}, t7{&r, "done"};
    HostServer& main = *cons->host_servers[0];
    main.cons[1].current = item(&t1, a);
    main.queue_b = {item(&t2, a), item(&t3, a), item(&t4, b)};
    QueueItem done = item(&t7, a);
    done.done = true;
    main.queue_c = {done, item(&t5, a)};
    cons->host_servers[1]->queue_b = {item(&t6, a)};

    cons->CancelStatusWithParent(&form_a, true);
    EXPECT_EQ(r.got, (std::vector<std::string>{"slot::Canceled", "b1::Canceled", "b2::Canceled", "c::Canceled",
                                               "host7::Canceled"}));
    EXPECT_TRUE(main.cons[1].current.done);
    ASSERT_EQ(main.queue_b.size(), 1u);
    EXPECT_EQ(main.queue_b[0].callback.context, &t4) << "another form's request stays";
    ASSERT_EQ(main.queue_c.size(), 1u) << "a done item is no match";
    EXPECT_EQ(main.queue_c[0].callback.context, &t7);
    EXPECT_TRUE(cons->host_servers[1]->queue_b.empty());
    EXPECT_EQ(port.panel1[a], "*Canceled");

    // Without the notice they vanish silently, and a delivered one is not delivered again.
    r.got.clear();
    main.queue_b.push_back(item(&t4, b));
    cons->CancelStatusWithParent(&form_b, false);
    cons->CancelStatusWithParent(&form_a, true);
    EXPECT_TRUE(r.got.empty());
    EXPECT_TRUE(main.queue_b.empty());
}

TEST_F(ConsListen, CancelByCallbackKeepsTheListenConnectionByHidClosesIt) {
    if (nettest::which("socat").empty()) GTEST_FAIL() << ktest::missing_tools({"socat"});
    // A peer that takes connections and never answers.
    nettest::Peer silent;
    silent.port = ktest::free_port();
    ASSERT_TRUE(silent.start({nettest::which("socat"),
                              "TCP-LISTEN:" + std::to_string(silent.port) + ",bind=127.0.0.1,reuseaddr,fork",
                              "SYSTEM:sleep 30"}));
    make(silent.port, true);
    ASSERT_TRUE(cons->CanListen());
    Results r;
    Tagged listen{&r, "listen"}, plain{&r, "plain"};
    cons->GetType(kQueueA, cons->GetMainHid(), "&cmd=cmd_updates", nullptr, {on_result, &listen});
    cons->Get(cons->GetMainHid(), "&cmd=ping", nullptr, {on_result, &listen});
    cons->Get(cons->GetMainHid(), "&cmd=ping", nullptr, {on_result, &plain});
    HostServer& hs = *cons->host_servers[0];
    auto connected = [&](int i) { return hs.cons[i].http && hs.cons[i].http->connected; };
    ASSERT_TRUE(nettest::pump_until([&] { return connected(0) && connected(1) && connected(2); }));

    cons->CancelConnectionWithCallback({on_result, &listen}, true);
    EXPECT_EQ(r.got, (std::vector<std::string>{"listen::Canceled", "listen::Canceled"}));
    EXPECT_TRUE(hs.cons[0].current.done);
    EXPECT_TRUE(hs.cons[1].current.done);
    EXPECT_FALSE(hs.cons[2].current.done);
    // The cancelled request's connection closes (and its close delivers nothing more).
    ASSERT_TRUE(nettest::pump_until([&] { return hs.cons[1].free; }));
    EXPECT_TRUE(connected(0)) << "the listen connection stays";
    EXPECT_FALSE(hs.cons[0].free);

    // By host: every live request of the host; the listen slot's request is
    // already done, so that connection is no match.
    r.got.clear();
    cons->CancelConnectionWithCallbackOrParentOrHid({}, nullptr, cons->GetMainHid(), true, "gone");
    EXPECT_EQ(r.got, std::vector<std::string>{"plain::gone"});
    ASSERT_TRUE(nettest::pump_until([&] { return hs.cons[2].free; }));
    EXPECT_EQ(r.got.size(), 1u);

    // A live listen request cancelled by host closes the listen connection too.
    make(silent.port, true);
    HostServer& fresh = *cons->host_servers[0];
    cons->GetType(kQueueA, cons->GetMainHid(), "&cmd=cmd_updates", nullptr, {on_result, &listen});
    ASSERT_TRUE(nettest::pump_until([&] { return fresh.cons[0].http && fresh.cons[0].http->connected; }));
    r.got.clear();
    cons->CancelConnectionWithCallbackOrParentOrHid({}, nullptr, cons->GetMainHid(), true, "gone");
    EXPECT_EQ(r.got, std::vector<std::string>{"listen::gone"});
    ASSERT_TRUE(nettest::pump_until([&] { return fresh.cons[0].free; }));
    EXPECT_EQ(r.got.size(), 1u);
}

struct LoginSeen {
    MivraConsManager* cons = nullptr;
    int successes = 0, failures = 0;
    std::string failure_text;
    std::vector<std::string> listen_failures;
    int special_failures = 0;
};

void seen_success(void* ctx, const std::string&, const std::string& body) {
    auto* s = static_cast<LoginSeen*>(ctx);
    TLogin::LoginSuccessTakeUser(*s->cons, TLogin::ReadLoginUserData(body));
    s->successes++;
}
void seen_failure(void* ctx, const std::string& text) {
    auto* s = static_cast<LoginSeen*>(ctx);
    s->failures++;
    s->failure_text = text;
}
void seen_listen_failure(void* ctx, bool special, const std::string& text) {
    auto* s = static_cast<LoginSeen*>(ctx);
    s->listen_failures.push_back(text);
    if (special) s->special_failures++;
}

TEST_F(ConsListen, LogoutKindsAndAFailedLogoutStillFinishes) {
    make(ktest::free_port(), false);  // nothing listens there
    HostServer& hs = *cons->host_servers[0];
    auto idle = [&] { return hs.queue_a.empty() && hs.cons[0].free && hs.cons[0].current.done; };
    TMain::Controller& c = TMain::controller();
    int logouts = c.logouts_finished, quits = c.quits_finished;

    // A pending login that fails on the wire: the login failure gets an empty text.
    LoginSeen seen;
    seen.cons = cons.get();
    cons->login_failure_callback = {seen_failure, &seen};
    cons->SetLoginData("user1", "pw1", 0, 0);
    cons->MessageListen(nullptr, {}, {}, {}, {seen_listen_failure, &seen});
    ASSERT_TRUE(nettest::pump_until([&] { return seen.failures == 1; }));
    EXPECT_EQ(seen.failure_text, "");
    EXPECT_TRUE(cltest::MainCalls().empty()) << "a failed request reaches no reply line";
    EXPECT_EQ(cons->login_pending, 1) << "the next request is the login again";
    EXPECT_EQ(cons->listening, 0);
    ASSERT_TRUE(nettest::pump_until(idle));

    cons->listening = 1;
    cons->message_timer->set_interval(45000);
    cons->message_timer->start();
    cons->Logout(0);
    EXPECT_TRUE(cons->logging_out);
    EXPECT_TRUE(ConsLoggingOut());
    EXPECT_EQ(cons->listening, 0);
    EXPECT_FALSE(cons->message_timer->running());
    ASSERT_EQ(hs.queue_a.size(), 1u);
    EXPECT_NE(hs.queue_a[0].request.find("cmd=cmd_logout"), std::string::npos);
    EXPECT_FALSE(cons->logout_answered);
    ASSERT_TRUE(nettest::pump_until([&] { return cons->logout_answered; })) << "the answer is seen";
    ASSERT_TRUE(nettest::pump_until(idle));
    cons->Logout(1);
    ASSERT_TRUE(nettest::pump_until([&] { return c.logouts_finished == logouts + 1; }));
    cons->Logout(2);
    ASSERT_TRUE(nettest::pump_until([&] { return c.quits_finished == quits + 1; }));
    EXPECT_EQ(c.logouts_finished, logouts + 1) << "kind 0 leaves the finish to the controller";
    cons->Logout(3);
    EXPECT_TRUE(hs.queue_a.empty());
}

class ConsLogin : public ConsListen {
protected:
    void SetUp() override {
        ConsListen::SetUp();
        ASSERT_EQ(nettest::start_server_with_user1(server), "");
    }
    void TearDown() override {
        ConsListen::TearDown();
        server.stop();
    }
    // A manager on the server, a login of user1 pending and its listen asked for.
    void start_login(bool can_listen, const std::string& password) {
        make(server.port, can_listen);
        seen.cons = cons.get();
        cons->login_success_callback = {seen_success, &seen};
        cons->login_failure_callback = {seen_failure, &seen};
        cons->SetLoginData("user1", password, 0, 0);
        cons->MessageListen(nullptr, {}, {}, {}, {seen_listen_failure, &seen});
    }
    ktest::ServerRun server;
    LoginSeen seen;
};

TEST_F(ConsLogin, ListenModeLoginPostsTheLoginAndKeepsNoTimer) {
    // Every debug line of the login, to look for secrets in.
    ktest::TempDir log_dir;
    LogReset();
    LogSetPath(log_dir.file("log.txt"));
    LogBegin(true);
    LogSetLevel(3);
    start_login(true, "pw1");
    HostServer& hs = *cons->host_servers[0];
    ASSERT_EQ(hs.queue_a.size(), 1u);
    const std::string request = hs.queue_a[0].request;
    std::string line = request.substr(0, request.find("\r\n"));
    EXPECT_EQ(line, "POST /kestrum HTTP/1.0");
    std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_NE(body.find("&user=user1&pass=pw1&"), std::string::npos) << body;
    EXPECT_NE(body.find("&r_login=Login&"), std::string::npos);
    EXPECT_NE(body.find("&halvex_listen=true&system_info="), std::string::npos);
    // The message cache is on: its values ask for what is newer than it holds.
    EXPECT_NE(body.find("&first_mid=0&last_mid=0&last_all_mid=0&login_id=0&create_tm=0&valid_at_time=0&max_msgs=50&u_day="),
              std::string::npos)
        << body;
    EXPECT_TRUE(cons->listen_out);

    ASSERT_TRUE(nettest::pump_until([&] { return seen.successes + seen.failures > 0 && !cons->listen_out; }, 30000));
    ASSERT_EQ(seen.successes, 1) << seen.failure_text;
    EXPECT_EQ(cons->login_pending, 0);
    EXPECT_FALSE(cons->login_completing);
    EXPECT_EQ(cons->listening, 1);
    EXPECT_FALSE(cons->message_timer->running()) << "listen mode runs no poll timer";
    EXPECT_EQ(cons->GetMainHid(), 1);
    EXPECT_NE(cons->base_args.find("&tok="), std::string::npos);
    EXPECT_TRUE(TLogin::self().LoggedIn);
    const auto& calls = cltest::MainCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "LoginComplete"), calls.end());
    // The reply's capability line (vv) reached the controller.
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("EnableCreateUGroup(", 0) == 0; }));

    LogClose();
    std::string logged = ktest::read_file(log_dir.file("log.txt"));
    LogReset();
    EXPECT_NE(logged.find("Message listen with con settings"), std::string::npos);
    size_t user_data = logged.find("Reply line [user_data] [");
    ASSERT_NE(user_data, std::string::npos);
    EXPECT_NE(logged.find(" characters] -> [", user_data), std::string::npos);
    EXPECT_EQ(logged.find("pw1"), std::string::npos);
    ASSERT_FALSE(cons->tok.empty());
    EXPECT_EQ(logged.find(cons->tok), std::string::npos);

    // While listening, a new MessageListen only takes the callbacks.
    size_t queued = hs.queue_a.size();
    cons->MessageListen(nullptr, {}, {}, {}, {seen_listen_failure, &seen});
    EXPECT_EQ(hs.queue_a.size(), queued);
    EXPECT_TRUE(hs.cons[0].current.done);
}

// The login's reply is applied under the hourglass, taken away once, at its
// end, and it refreshes the main window's standard menus once, before the
// login completes.
TEST_F(ConsLogin, TheLoginReplyHoldsTheBusyCursorAndRefreshesTheMenus) {
    struct Hooks {
        Hooks() {
            TMain_Menu::BusyCursorHook() = [](bool on) { cltest::MainCalls().push_back(on ? "busy on" : "busy off"); };
            TMain_Menu::DoMenuItemsHook() = [] { cltest::MainCalls().push_back("menus refreshed"); };
        }
        ~Hooks() {
            TMain_Menu::BusyCursorHook() = nullptr;
            TMain_Menu::DoMenuItemsHook() = nullptr;
        }
    } hooks;
    start_login(true, "pw1");
    ASSERT_TRUE(nettest::pump_until([&] { return seen.successes + seen.failures > 0 && !cons->listen_out; }, 30000));
    ASSERT_EQ(seen.successes, 1) << seen.failure_text;
    const auto& calls = cltest::MainCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "busy on"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "busy off"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "menus refreshed"), 1);
    std::string steps = "\n";
    for (const std::string& c : calls) steps += c + "\n";
    in_order(steps, {"SetBusy", "busy on", "ClearFriends", "DrawMessages", "DoMenuItems", "menus refreshed",
                      "CheckTrayState", "LoginComplete", "EndSubReload", "ClearBusy", "busy off"});
}

TEST_F(ConsLogin, ALoginDoesNotInheritTheIgnoreListOfTheAccountBefore) {
    user before;
    before.hid = 1;
    before.uid = 77;
    before.display = "ignored by the last account";
    TMain_Menu::AddIgnore(before);
    start_login(true, "pw1");
    ASSERT_TRUE(nettest::pump_until([&] { return seen.successes + seen.failures > 0 && !cons->listen_out; }, 30000));
    ASSERT_EQ(seen.successes, 1) << seen.failure_text;
    EXPECT_TRUE(TMain_Menu::IgnoreList().empty());
}

TEST_F(ConsLogin, ALoginAfterACancelledOneGetsItsOwnAnswer) {
    // The login window's cancel, as the status click does it: the login is on
    // its way and the server completes it after the cancel.
    int form = 0, bar_cell = 0;
    auto* bar = reinterpret_cast<StatusBar*>(&bar_cell);
    port.owners = {{bar, &form}};
    make(server.port, true);
    seen.cons = cons.get();
    cons->login_success_callback = {seen_success, &seen};
    cons->login_failure_callback = {seen_failure, &seen};
    cons->SetLoginData("user1", "pw1", 0, 0);
    cons->MessageListen(bar, {}, {}, {}, {seen_listen_failure, &seen});
    HostServer& hs = *cons->host_servers[0];
    cons->SendQueueCheck();
    ASSERT_FALSE(hs.cons[0].current.done) << "the login is being sent";
    cons->CancelStatusWithParent(&form, true);
    ASSERT_EQ(seen.failures, 1);
    EXPECT_TRUE(hs.cons[0].http->connected || hs.cons[0].http->connecting) << "the listen connection stays";

    // The next login, queued while the cancelled one's answer is still to come.
    cons->MessageListen(bar, {}, {}, {}, {seen_listen_failure, &seen});
    ASSERT_TRUE(nettest::pump_until([&] { return seen.successes + seen.failures > 1; }, 30000));
    EXPECT_EQ(seen.successes, 1) << seen.failure_text;
    EXPECT_EQ(seen.failures, 1);
    EXPECT_TRUE(seen.listen_failures.empty());
    EXPECT_EQ(cons->listening, 1);
    EXPECT_EQ(cons->login_pending, 0);

    // While listening, the listen connection outlives a cancelled request's answer.
    ASSERT_TRUE(nettest::pump_until([&] { return hs.cons[0].free; }));
    MivraHttp* listen_con = hs.cons[0].http;
    ASSERT_TRUE(listen_con->connected);
    const int channel = listen_con->channel;
    Results r;
    Tagged asked{&r, "asked"};
    cons->GetType(kQueueA, cons->GetMainHid(), "&cmd=get_state&user=user1", nullptr, {on_result, &asked});
    cons->SendQueueCheck();
    ASSERT_FALSE(hs.cons[0].current.done);
    cons->CancelConnectionWithCallback({on_result, &asked}, false);
    ASSERT_TRUE(nettest::pump_until([&] { return hs.cons[0].free; }));
    EXPECT_TRUE(listen_con->connected);
    EXPECT_EQ(listen_con->channel, channel);
    EXPECT_TRUE(r.got.empty());
    EXPECT_TRUE(seen.listen_failures.empty());
}

TEST_F(ConsLogin, PollModeLoginStartsTheTimerAndARefusedLoginStaysPending) {
    start_login(false, "wrong");
    ASSERT_TRUE(nettest::pump_until([&] { return seen.failures == 1; }, 30000));
    EXPECT_EQ(seen.failure_text, "Sorry - login failed - user or password incorrect");
    EXPECT_EQ(cons->login_pending, 1);

    cons->SetLoginData("user1", "pw1", 0, 0);
    cons->MessageItemsNow();
    HostServer& hs = *cons->host_servers[0];
    ASSERT_FALSE(hs.queue_a.empty());
    EXPECT_NE(hs.queue_a.back().request.find("&halvex_listen=false&"), std::string::npos);
    EXPECT_EQ(hs.queue_a.back().request.rfind("POST ", 0), 0u);
    ASSERT_TRUE(nettest::pump_until([&] { return seen.successes == 1 && !cons->listen_out; }, 30000));
    EXPECT_TRUE(cons->message_timer->running());
    EXPECT_EQ(cons->message_timer->interval(), 45000);

    // The next poll asks for updates from message 1 and starts the timer again.
    cons->MessageItemsNow();
    EXPECT_FALSE(cons->message_timer->running());
    ASSERT_FALSE(hs.queue_a.empty());
    const std::string poll = hs.queue_a.back().request;
    EXPECT_EQ(poll.rfind("GET /kestrum?v1=2.6k&", 0), 0u) << poll.substr(0, 80);
    EXPECT_NE(poll.find("&cmd=cmd_update_data&small_update=true&msg_from=1 HTTP/1.0"), std::string::npos)
        << poll.substr(0, 200);
    cltest::MainCalls().clear();
    ASSERT_TRUE(nettest::pump_until([&] { return cons->message_timer->running(); }, 30000));
    const auto& calls = cltest::MainCalls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "LoginComplete"), calls.end());
    EXPECT_TRUE(seen.listen_failures.empty());
}

// Another login of the same user ends this session: the listen the server
// closes is a lost connection; the next listen, with the old token, is told
// the login has ended and queues the "Login Again" notice once.
TEST_F(ConsLogin, ALoginElsewhereEndsTheSessionWithTheReLoginNotice) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    TMain_Menu::ClearNotices();
    TMain_Menu::ScheduledNotices().relogin_notice_given = false;
    start_login(true, "pw1");
    ASSERT_TRUE(nettest::pump_until([&] { return seen.successes + seen.failures > 0 && !cons->listen_out; }, 30000));
    ASSERT_EQ(seen.successes, 1) << seen.failure_text;

    auto other = nettest::curl_post(curl, server, "r_login=1&user=user1&pass=pw1&v1=2.6b");
    ASSERT_NE(other.out.find("result success"), std::string::npos) << other.out;
    ASSERT_TRUE(nettest::pump_until([&] { return !seen.listen_failures.empty(); }, 30000));
    EXPECT_EQ(seen.special_failures, 0) << seen.listen_failures[0];
    auto relogin_notices = [] {
        std::vector<ok_message_type> found;
        for (const ok_message_type& n : TMain_Menu::Notices())
            if (n.kind == 5) found.push_back(n);
        return found;
    };
    EXPECT_TRUE(relogin_notices().empty());

    const size_t lost = seen.listen_failures.size();
    for (int round = 0; round < 2; round++) {
        cons->MessageListen(nullptr, {}, {}, {}, {seen_listen_failure, &seen});
        ASSERT_TRUE(nettest::pump_until([&] { return seen.listen_failures.size() > lost + round; }, 30000));
        EXPECT_EQ(seen.special_failures, round + 1);
        EXPECT_EQ(seen.listen_failures.back(),
                  "You are logged in from another window or computer. Please log in again to continue.");
        EXPECT_EQ(cons->login_pending, 0) << "no login is sent again on its own";
        EXPECT_EQ(cons->listening, 0);
    }
    const auto notices = relogin_notices();
    ASSERT_EQ(notices.size(), 1u) << "one notice for both answers";
    EXPECT_EQ(notices[0].button1_caption, "Login Again");
    EXPECT_EQ(notices[0].text, seen.listen_failures.back());
    TMain_Menu::ClearNotices();
    TMain_Menu::ScheduledNotices().relogin_notice_given = false;
}

TEST(ConsLoginProbe, LogsInPingsAndLogsOut) {
    ktest::ServerRun server;
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ktest::RunOptions opt;
    opt.timeout = std::chrono::seconds(60);
    auto ok = ktest::run_program(
        {ktest::bin_path("mivra-probe"), "login", "127.0.0.1", std::to_string(server.port), "user1", "pw1"}, opt);
    EXPECT_EQ(ok.status, 0) << ok.out << ok.err;
    std::vector<std::string> lines;
    for (size_t a = 0; a < ok.out.size();) {
        size_t e = ok.out.find('\n', a);
        if (e == std::string::npos) e = ok.out.size();
        lines.push_back(ok.out.substr(a, e - a));
        a = e + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << ok.out;
    EXPECT_EQ(lines[0], "POST /kestrum HTTP/1.0");
    EXPECT_EQ(lines[1], "login success");
    EXPECT_EQ(lines[2].rfind("base v1=2.6k&v2=2.6b&v3=2.4c&tok=[", 0), 0u) << lines[2];
    EXPECT_EQ(lines[2].substr(lines[2].size() - 12), " characters]");
    EXPECT_EQ(lines[3], "result success");
    EXPECT_EQ(lines[4], "logout");

    auto bad = ktest::run_program(
        {ktest::bin_path("mivra-probe"), "login", "127.0.0.1", std::to_string(server.port), "user1", "wrong"}, opt);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "POST /kestrum HTTP/1.0\nlogin failure\nSorry - login failed - user or password incorrect\n");
    server.stop();
}

}  // namespace

namespace {

// Only the login's reply over TLS makes an upgrade offer one to act on; a
// plain connection's offer, a later reply's and a login without an offer do not.
TEST_F(ConsListen, OnlyTheLoginsOfferOverTlsCountsAsVerified) {
    struct Row {
        const char* address;
        bool login, offer, verified;
    };
    const Row rows[] = {
        {"https://127.0.0.1", true, true, true},
        {"127.0.0.1", true, true, false},
        {"https://127.0.0.1", true, false, false},
        {"https://127.0.0.1", false, true, false},
    };
    for (const Row& r : rows) {
        cons = std::make_unique<MivraConsManager>(&proxy, r.address, ktest::free_port(),
                                                  nettest::manager_settings(false));
        TLogin::self().UpgradeOfferVerified = false;
        cons->login_pending = r.login ? 1 : 0;
        std::string body = "result success\r\n";
        if (r.offer) body += "new_version_file_name K28.zip\r\nnew_version_ver 2.8\r\nnew_version_ref /files/K28.zip\r\n";
        MivraConsManager::MessageListenCallback(cons.get(), "HTTP/1.0 200 OK", body);
        EXPECT_EQ(TLogin::self().UpgradeOfferVerified, r.verified)
            << r.address << " login " << r.login << " offer " << r.offer;
        cons.reset();
    }
    TLogin::self() = TLogin::Members{};
}

}  // namespace
