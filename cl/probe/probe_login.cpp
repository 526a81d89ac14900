// Probe command of the connection manager's login: logs in to a server
// (poll mode, or listen mode with --listen), sends a ping with the session
// token and logs out.
#include "core/log.h"
#include "core/reply.h"
#include "net/MivraConsManager.h"
#include "net/cons_calls.h"
#include "net/deferred.h"
#include "net/loop.h"
#include "net/tcplib.h"
#include "probe/probe.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kTimeOutSeconds = 20;

QCoreApplication& app() { return cl::probe::probe_app(); }

std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

struct LoginRun {
    cl::MivraConsManager* cons = nullptr;
    int login = 0;  // 1 success, -1 failure
    bool ping_done = false;
    bool ping_ok = false;
};

void on_success(void* ctx, const std::string&, const std::string& body) {
    auto* run = static_cast<LoginRun*>(ctx);
    cl::TLogin::LoginSuccessTakeUser(*run->cons, cl::TLogin::ReadLoginUserData(body));
    run->login = 1;
    std::printf("login success\n");
}

void on_failure(void* ctx, const std::string& text) {
    static_cast<LoginRun*>(ctx)->login = -1;
    std::printf("login failure\n%s\n", text.c_str());
}

void on_listen_failure(void*, bool special, const std::string& text) {
    std::printf("listen failure %d %s\n", special ? 1 : 0, text.c_str());
}

void on_ping(void* ctx, const std::string& header, const std::string& body) {
    auto* run = static_cast<LoginRun*>(ctx);
    run->ping_done = true;
    run->ping_ok = !header.empty() && cl::IsSuccess(body);
    std::printf("result %s\n", header.empty() ? ("failed " + body).c_str() : cl::GetItem(body, "result").c_str());
}

bool wait(const std::function<bool()>& done) {
    return cl::net::loop().run_until(done, (kTimeOutSeconds + 5) * 1000);
}

// login [--listen] HOST PORT USER PASSWORD
int probe_login(int argc, char** argv) {
    bool listen = argc > 1 && !std::strcmp(argv[1], "--listen");
    int i = listen ? 2 : 1;
    if (argc - i != 4) {
        std::fprintf(stderr, "usage: login [--listen] HOST PORT USER PASSWORD\n");
        return 1;
    }
    app();
    cl::tcp_init();
    cl::TLogin::PendingCallsInit();
    cl::connection_settings settings;
    settings.program = "/kestrum";
    settings.keep_alive = true;
    settings.can_listen = listen;
    settings.update_time = 600;  // no poll comes between the steps
    settings.time_out = kTimeOutSeconds;
    cl::proxy_settings proxy;
    bool ok = false;
    {
        cl::MivraConsManager cons(&proxy, argv[i], std::atoi(argv[i + 1]), settings);
        LoginRun run;
        run.cons = &cons;
        cons.login_success_callback = {on_success, &run};
        cons.login_failure_callback = {on_failure, &run};
        cons.SetLoginData(argv[i + 2], argv[i + 3], 0, 0);
        cons.ForceNextConnection();
        cons.MessageListen(nullptr, {}, {}, {}, {on_listen_failure, &run});
        const auto& queue = cons.host_servers.empty() ? std::vector<cl::QueueItem>{} : cons.host_servers[0]->queue_a;
        if (!queue.empty()) std::printf("%s\n", first_line(queue.back().request).c_str());
        // The whole reply is read once the login's request is no longer out.
        wait([&]() { return run.login != 0 && !cons.listen_out && !cons.login_completing; });
        if (run.login == 1) {
            std::printf("base %s\n", cl::MivraConsManager::LogSafeArgs(cons.base_args).c_str());
            cons.Get(cons.GetMainHid(), "&cmd=ping", nullptr, {on_ping, &run});
            wait([&]() { return run.ping_done; });
            cons.Logout(1);
            int before = cl::TMain::controller().logouts_finished;
            if (wait([&]() { return cl::TMain::controller().logouts_finished > before; })) std::printf("logout\n");
            ok = run.ping_ok;
        } else if (run.login == 0) {
            std::printf("failed no result\n");
        }
    }
    cl::TLogin::PendingCallsDestroy();
    cl::tcp_free_all();
    std::fflush(stdout);
    return ok ? 0 : 1;
}
PROBE_COMMAND("login", "login [--listen] HOST PORT USER PASSWORD", probe_login);

}  // namespace
