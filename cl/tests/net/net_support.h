// Helpers of the transport tests: the Qt loop, peers on loopback (socat,
// openssl s_server) started and stopped by the test, certificates made for
// the test, and a recorder of channel events.
#pragma once

#include "core/records.h"
#include "net/loop.h"
#include "net/tcplib.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <functional>
#include <openssl/x509.h>
#include <sstream>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace nettest {

inline void ensure_app() {
    static int argc = 1;
    static char name[] = "client_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    cl::tcp_init();
}

// Serves events until pred holds, at most limit_ms.
inline bool pump_until(const std::function<bool()>& pred, int limit_ms = 10000) {
    return cl::net::loop().run_until(pred, limit_ms);
}

inline void pump_for(int ms) {
    cl::net::loop().run_until([] { return false; }, ms);
}

// True once something listens on 127.0.0.1:port (read from /proc/net/tcp,
// so that the peer's single connection is not used up by the check).
inline bool listening(int port) {
    char want[16];
    std::snprintf(want, sizeof want, ":%04X", port);
    std::ifstream in("/proc/net/tcp");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string sl, local, remote, state;
        fields >> sl >> local >> remote >> state;
        if (state == "0A" && local.size() > 5 && local.substr(local.size() - 5) == want) return true;
    }
    return false;
}

inline size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

inline std::string which(const std::string& program) {
    for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        std::string p = std::string(dir) + program;
        if (ktest::file_exists(p)) return p;
    }
    return "";
}

// A manager's connection settings: keep-alive, polls every update_time s
// (45 unless given), 20 s time-out.
inline cl::connection_settings manager_settings(bool can_listen, int update_time = 45) {
    cl::connection_settings s;
    s.program = "/kestrum";
    s.keep_alive = true;
    s.can_listen = can_listen;
    s.update_time = update_time;
    s.time_out = 20;
    return s;
}

// A peer program on a free port, waited for until it listens.
struct Peer {
    ktest::Process proc;
    int port = 0;
    bool start(std::vector<std::string> argv) {
        if (argv.empty() || argv[0].empty()) return false;
        if (!proc.start(argv)) return false;
        return ktest::wait_until([&] { return listening(port); }, std::chrono::seconds(10));
    }
};

// A kestrumsvr on a free port with the account user1 (password pw1);
// the text says what failed, empty on success.
inline std::string start_server_with_user1(ktest::ServerRun& server, const std::string& settings = "") {
    if (!server.start(settings)) return "start: " + server.proc.out();
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user1", "pw1"});
    return made.status == 0 ? "" : "set_user: " + made.out + made.err;
}

// A kestrumsvr on a free port with one account per name, its password the
// name; the text says what failed, empty on success.
inline std::string start_server_with_users(ktest::ServerRun& server, std::initializer_list<const char*> names) {
    if (!server.start()) return "start: " + server.proc.out();
    for (const char* u : names) {
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", u, u});
        if (made.status != 0) return "set_user: " + made.out + made.err;
    }
    return "";
}

// One form POST by curl to the server, retried while it is not yet listening.
inline ktest::RunResult curl_post(const std::string& curl, ktest::ServerRun& server, const std::string& body) {
    ktest::RunOptions patient;
    patient.timeout = std::chrono::seconds(40);
    return ktest::run_program({curl, "-sS", "--http0.9", "-m", "10", "--retry", "20", "--retry-delay", "1",
                               "--retry-connrefused", "-d", body, server.url("/kestrum")},
                              patient);
}

// socat listening once on 127.0.0.1 and handing the connection to a shell script.
inline bool socat_script(Peer& peer, const std::string& script) {
    peer.port = ktest::free_port();
    return peer.start({which("socat"), "TCP-LISTEN:" + std::to_string(peer.port) + ",bind=127.0.0.1,reuseaddr",
                       "SYSTEM:" + script});
}

inline bool s_server(Peer& peer, const std::string& cert, const std::string& key, int port = 0) {
    peer.port = port ? port : ktest::free_port();
    return peer.start({which("openssl"), "s_server", "-www", "-quiet", "-accept",
                       "127.0.0.1:" + std::to_string(peer.port), "-cert", cert, "-key", key});
}

inline bool run_ok(const std::vector<std::string>& argv) {
    ktest::RunResult r = ktest::run_program(argv);
    EXPECT_EQ(r.status, 0) << argv[0] << " " << argv[1] << ": " << r.err;
    return r.status == 0;
}

// A fresh 2048-bit self-signed certificate and its key in dir.
inline bool self_signed(const ktest::TempDir& dir, const std::string& name) {
    return run_ok({which("openssl"), "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                   dir.file(name + ".key"), "-out", dir.file(name + ".pem"), "-days", "2", "-subj", "/CN=" + name});
}

// A test CA (ca.pem, ca.key) in dir.
inline bool make_ca(const ktest::TempDir& dir) { return self_signed(dir, "ca"); }

// A leaf of the CA with the given subjectAltName ("IP:127.0.0.1", "DNS:x").
inline bool make_leaf(const ktest::TempDir& dir, const std::string& name, const std::string& alt) {
    std::string ext = dir.file(name + ".ext");
    ktest::write_file(ext, "subjectAltName=" + alt + "\n");
    return run_ok({which("openssl"), "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.file(name + ".key"),
                   "-out", dir.file(name + ".csr"), "-subj", "/CN=" + name}) &&
           run_ok({which("openssl"), "x509", "-req", "-in", dir.file(name + ".csr"), "-CA", dir.file("ca.pem"), "-CAkey",
                   dir.file("ca.key"), "-CAcreateserial", "-out", dir.file(name + ".pem"), "-days", "2", "-extfile",
                   ext});
}

// The events of one channel, in order.
struct Recorder {
    struct Event {
        int event;
        std::string data;
        int length;
    };
    std::vector<Event> events;
    std::string reads;
    int verify_result = -1;
    std::function<void(int event)> on_event;
    int count(int event) const {
        int n = 0;
        for (const auto& e : events) n += e.event == event;
        return n;
    }
    bool has(int event) const { return count(event) > 0; }
    static int callback(void* ctx, int event, char* data, int length, int) {
        auto* r = static_cast<Recorder*>(ctx);
        std::string text;
        if (event == cl::T_VERIFY) {
            r->verify_result = length;
            X509_free(reinterpret_cast<X509*>(data));
        } else if (data) {
            text.assign(data, static_cast<size_t>(length));
        }
        if (event == cl::T_READ) r->reads += text;
        r->events.push_back({event, text, length});
        if (r->on_event) r->on_event(event);
        return 1;
    }
};

}  // namespace nettest
