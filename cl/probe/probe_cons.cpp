// Probe commands of the connection manager: one request to a server,
// directly or through a proxy, as the client sends it.
#include "core/base64.h"
#include "core/config.h"
#include "net/MivraConsManager.h"
#include "net/deferred.h"
#include "net/prompts.h"
#include "net/loop.h"
#include "net/tcplib.h"
#include "probe/probe.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kProbeTimeOutSeconds = 20;

QCoreApplication& app() { return cl::probe::probe_app(); }

// Prints a text's lines (CR LF or LF), an empty text as nothing.
void print_lines(const std::string& text, const char* prefix) {
    for (size_t a = 0; a < text.size();) {
        size_t e = text.find('\n', a);
        if (e == std::string::npos) e = text.size();
        std::string line = text.substr(a, e - a);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::printf("%s%s\n", prefix, line.c_str());
        a = e + 1;
    }
}

struct GetRun {
    bool done = false;
    bool ok = false;
};

void on_result(void* ctx, const std::string& header, const std::string& body) {
    auto* run = static_cast<GetRun*>(ctx);
    run->done = true;
    if (header.empty()) {
        std::printf("failed %s\n", body.c_str());
        return;
    }
    run->ok = true;
    print_lines(header, "");
    print_lines(body, "");
}

// get [--dump-request] [--proxy HOST PORT USER PASS] [--ssl] [--accept] HOST PORT ARGS
int probe_get(int argc, char** argv) {
    bool dump = false, use_ssl = false, accept = false;
    cl::proxy_settings proxy;
    cl::connection_settings settings;
    settings.program = "/kestrum";
    settings.keep_alive = true;
    settings.time_out = kProbeTimeOutSeconds;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; i++) {
        if (!std::strcmp(argv[i], "--dump-request")) {
            dump = true;
        } else if (!std::strcmp(argv[i], "--ssl")) {
            use_ssl = true;
        } else if (!std::strcmp(argv[i], "--accept")) {
            accept = true;
        } else if (!std::strcmp(argv[i], "--proxy") && i + 4 < argc) {
            proxy.enabled = true;
            proxy.host = argv[i + 1];
            proxy.port = std::atoi(argv[i + 2]);
            settings.proxy_user = argv[i + 3];
            settings.proxy_password = argv[i + 4];
            settings.proxy_authentication = !settings.proxy_user.empty();
            settings.proxy_credentials = cl::Base64Encode(settings.proxy_user + ":" + settings.proxy_password);
            i += 4;
        } else {
            break;
        }
    }
    if (argc - i != 3) {
        std::fprintf(stderr,
                     "usage: get [--dump-request] [--proxy HOST PORT USER PASS] [--ssl] [--accept] HOST PORT ARGS\n");
        return 1;
    }
    app();
    cl::tcp_init();
    if (use_ssl) cl::tcp_ssl_init();
    cl::Config.has_ever_connected = 1;  // the probe keeps no settings file
    cl::TLogin::PendingCallsInit();
    // The certificate question is answered at once.
    cl::TMain_Menu::SetModalMessageHook([accept](const cl::TMain_Menu::ModalMessage&) { return accept ? 0 : 1; });
    GetRun run;
    {
        std::string address = (use_ssl ? "https://" : "") + std::string(argv[i]);
        cl::MivraConsManager cons(&proxy, address, std::atoi(argv[i + 1]), settings);
        cons.ForceNextConnection();
        cons.Get(cons.GetMainHid(), argv[i + 2], nullptr, {on_result, &run});
        if (dump && !cons.host_servers.empty() && !cons.host_servers[0]->queue_b.empty()) {
            const cl::QueueItem& item = cons.host_servers[0]->queue_b.back();
            if (!item.connect.empty()) print_lines(cl::MivraConsManager::LogSafe(item.connect), "");
            print_lines(cl::MivraConsManager::LogSafe(item.request), "");
        }
        cl::net::loop().run_until([&]() { return run.done; }, (kProbeTimeOutSeconds + 5) * 1000);
        if (!run.done) std::printf("failed no result\n");
    }
    cl::TMain_Menu::SetModalMessageHook(nullptr);
    cl::TLogin::PendingCallsDestroy();
    cl::tcp_free_all();
    std::fflush(stdout);
    return run.ok ? 0 : 1;
}
PROBE_COMMAND("get", "get [--dump-request] [--proxy HOST PORT USER PASS] [--ssl] [--accept] HOST PORT ARGS",
              probe_get);

}  // namespace
