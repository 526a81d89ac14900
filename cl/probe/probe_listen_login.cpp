// Probe command of the server events: logs in in listen mode with the push
// listener open, prints each message that a push brings and the listener's
// answer to each push (the session token masked), and logs out once a
// message was answered.
#include "core/config.h"
#include "core/log.h"
#include "net/MivraConsManager.h"
#include "net/cons_push.h"
#include "net/cons_calls.h"
#include "net/deferred.h"
#include "net/loop.h"
#include "net/tcplib.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kTimeOutSeconds = 20;
constexpr int kEventSeconds = 60;

struct Run {
    cl::MivraConsManager* cons = nullptr;
    int login = 0;  // 1 success, -1 failure
    bool ready = false;  // the login reply is read: what comes now is an event
    bool message = false;  // a message came since the last answer
    bool done = false;     // a message was answered
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void on_success(void* ctx, const std::string&, const std::string& body) {
    auto* run = static_cast<Run*>(ctx);
    cl::TLogin::LoginSuccessTakeUser(*run->cons, cl::TLogin::ReadLoginUserData(body));
    run->login = 1;
    say("login success");
}

void on_failure(void* ctx, const std::string& text) {
    static_cast<Run*>(ctx)->login = -1;
    say("login failure");
    say(text);
}

int on_message(void* ctx, cl::message m) {
    // The login reply's stored messages are not events.
    auto* run = static_cast<Run*>(ctx);
    if (run->ready) {
        run->message = true;
        say("event msg2");
        say(m.body);
    }
    return 0;
}

void on_listen_failure(void*, bool special, const std::string& text) {
    say("listen failure " + std::to_string(special ? 1 : 0) + " " + text);
}

bool wait(const std::function<bool()>& done, int seconds) { return cl::net::loop().run_until(done, seconds * 1000); }

// listen-login HOST PORT USER PASSWORD
int probe_listen_login(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: listen-login HOST PORT USER PASSWORD\n");
        return 1;
    }
    cl::probe::probe_app();
    cl::tcp_init();
    cl::TLogin::PendingCallsInit();
    cl::Config.has_ever_connected = 1;  // the probe keeps no settings file
    cl::connection_settings settings;
    settings.program = "/kestrum";
    settings.keep_alive = true;
    settings.can_listen = true;
    settings.update_time = 600;
    settings.time_out = kTimeOutSeconds;
    cl::proxy_settings proxy;
    bool ok = false;
    {
        cl::MivraConsManager cons(&proxy, argv[1], std::atoi(argv[2]), settings);
        Run run;
        run.cons = &cons;
        // The login's reachability check is answered too; only answers to events count.
        cl::SetPushAnswerObserver([&run](const std::string& reply) {
            if (!run.ready) return;
            say("answered " + cl::PushReplyLogForm(reply));
            if (run.message) run.done = true;
            run.message = false;
        });
        cons.login_success_callback = {on_success, &run};
        cons.login_failure_callback = {on_failure, &run};
        cons.SetLoginData(argv[3], argv[4], 0, 0);
        cons.ForceNextConnection();
        cons.MessageListen(nullptr, {}, {on_message, &run}, {}, {on_listen_failure, &run});
        wait([&]() { return run.login != 0 && !cons.listen_out && !cons.login_completing; }, kTimeOutSeconds + 5);
        if (run.login == 1) {
            run.ready = true;
            say("listening " + std::to_string(cons.listen_port));
            ok = wait([&]() { return run.done; }, kEventSeconds);
            cons.Logout(1);
            int before = cl::TMain::controller().logouts_finished;
            wait([&]() { return cl::TMain::controller().logouts_finished > before; }, kTimeOutSeconds + 5);
        } else if (run.login == 0) {
            say("failed no result");
        }
        cl::SetPushAnswerObserver(nullptr);
    }
    cl::TLogin::PendingCallsDestroy();
    cl::tcp_free_all();
    return ok ? 0 : 1;
}
PROBE_COMMAND("listen-login", "listen-login HOST PORT USER PASSWORD", probe_listen_login);

}  // namespace
