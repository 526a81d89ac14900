// Probe commands of the push listener and the proxy detection: a manager
// that listens for pushes until it is stopped, and the per-host test of
// whether a server needs its proxy.
#include "core/config.h"
#include "net/MivraConsManager.h"
#include "net/deferred.h"
#include "net/loop.h"
#include "net/tcplib.h"
#include "probe/probe.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kListenSeconds = 120;
constexpr int kProxyCheckSeconds = 20;

volatile std::sig_atomic_t stop_asked = 0;
void on_term(int) { stop_asked = 1; }

cl::connection_settings probe_settings() {
    cl::connection_settings settings;
    settings.program = "/kestrum";
    settings.keep_alive = true;
    settings.can_listen = true;
    settings.update_time = 600;
    settings.time_out = 20;
    return settings;
}

// listen [--ssl] HOST PORT: the listener of a manager for that main server,
// served until SIGTERM or two minutes.
int probe_listen(int argc, char** argv) {
    bool use_ssl = argc > 1 && !std::strcmp(argv[1], "--ssl");
    int i = use_ssl ? 2 : 1;
    if (argc - i != 2) {
        std::fprintf(stderr, "usage: listen [--ssl] HOST PORT\n");
        return 1;
    }
    cl::probe::probe_app();
    cl::tcp_init();
    if (use_ssl) cl::tcp_ssl_init();
    cl::TLogin::PendingCallsInit();
    cl::Config.has_ever_connected = 1;  // the probe keeps no settings file
    std::signal(SIGTERM, on_term);
    std::signal(SIGINT, on_term);
    bool ok = false;
    {
        cl::proxy_settings proxy;
        std::string address = (use_ssl ? "https://" : "") + std::string(argv[i]);
        cl::MivraConsManager cons(&proxy, address, std::atoi(argv[i + 1]), probe_settings());
        std::printf("listen_port=%d\n", cons.listen_port);
        std::fflush(stdout);
        ok = cons.listen_port > 0;
        if (ok) cl::net::loop().run_until([]() { return stop_asked != 0; }, kListenSeconds * 1000);
    }
    cl::TLogin::PendingCallsDestroy();
    cl::tcp_free_all();
    return ok ? 0 : 1;
}
PROBE_COMMAND("listen", "listen [--ssl] HOST PORT", probe_listen);

// proxycheck --proxy PHOST PPORT HOST PORT: the proxy test of one host,
// printed as "HOST STATE" and kept in ProxyHosts.dat.
int probe_proxycheck(int argc, char** argv) {
    if (argc != 6 || std::strcmp(argv[1], "--proxy") != 0) {
        std::fprintf(stderr, "usage: proxycheck --proxy PHOST PPORT HOST PORT\n");
        return 1;
    }
    cl::probe::probe_app();
    cl::tcp_init();
    cl::TLogin::PendingCallsInit();
    cl::Config.has_ever_connected = 1;
    cl::proxy_settings proxy;
    proxy.enabled = true;
    proxy.host = argv[2];
    proxy.port = std::atoi(argv[3]);
    cl::connection_settings settings = probe_settings();
    settings.can_listen = false;
    settings.try_no_proxy_first = true;
    int state = 0;
    {
        cl::MivraConsManager cons(&proxy, argv[4], std::atoi(argv[5]), settings);
        std::string host = argv[4];
        auto entry_state = [&]() {
            for (const cl::ProxyHostEntry& e : cons.proxy_hosts)
                if (e.host == host) return e;
            return cl::ProxyHostEntry{};
        };
        // Done when both answers are in (an unclear result stays at 2).
        cl::net::loop().run_until(
            [&]() {
                cl::ProxyHostEntry e = entry_state();
                return e.state == 3 || e.state == 4 || (e.proxy_reply > 1 && e.direct_reply > 1);
            },
            kProxyCheckSeconds * 1000);
        state = entry_state().state;
        std::printf("%s %d\n", host.c_str(), state);
        // Finished test objects are deleted from the pending calls.
        cl::net::loop().run_until([]() { return cl::TLogin::PendingCallsCount() == 0; }, 1000);
    }
    cl::TLogin::PendingCallsDestroy();
    cl::tcp_free_all();
    std::fflush(stdout);
    return state == 3 || state == 4 ? 0 : 1;
}
PROBE_COMMAND("proxycheck", "proxycheck --proxy PHOST PPORT HOST PORT", probe_proxycheck);

}  // namespace
