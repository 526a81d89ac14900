// What the administration window's tests share: the socat fixture peer, a
// real kestrumsvr with the administrator ann, the admin probe and its lines.
#pragma once

#include "../net/net_support.h"
#include "app.h"
#include "core/paths.h"
#include "forms/modal.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/main/MivraMain.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace admintest {

// socat forking the peer script for every connection, on a free port; the
// fixtures from the folder given, else the shipped ones.
struct AdminPeer {
    nettest::Peer peer;
    bool start(const std::string& fixtures = "") {
        peer.port = ktest::free_port();
        std::string exec = ktest::source_dir() + "/cl/tests/support/admin-peer.sh";
        std::vector<std::string> argv = {nettest::which("socat"),
                                         "TCP-LISTEN:" + std::to_string(peer.port) + ",bind=127.0.0.1,reuseaddr,fork"};
        if (fixtures.empty()) argv.push_back("EXEC:" + exec);
        else argv.push_back("SYSTEM:ADMIN_FIXTURES=" + fixtures + " " + exec);
        return peer.start(argv);
    }
};

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t p = 0;
    while (p < text.size()) {
        size_t e = text.find('\n', p);
        if (e == std::string::npos) e = text.size();
        out.push_back(text.substr(p, e - p));
        p = e + 1;
    }
    return out;
}

// The server started with ann (password annpw) its administrator; "" when
// all went well, else what failed.
inline std::string StartAnnAdmin(ktest::ServerRun& server) {
    if (!server.start()) return "server: " + server.proc.out();
    const std::string ini = server.dir.file("kestrumsvr.ini");
    for (std::vector<std::string> argv : {std::vector<std::string>{"-set_user", "ann", "annpw"},
                                          std::vector<std::string>{"-admin", "ann"}}) {
        argv.insert(argv.begin(), {ktest::bin_path("kestrumsvr"), "-ini", ini});
        ktest::RunResult made = ktest::run_program(argv);
        if (made.status != 0) return made.out + made.err;
    }
    return "";
}

// mivra-probe admin 127.0.0.1 PORT ARGS..., bounded.
inline ktest::RunResult AdminProbe(int port, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {ktest::bin_path("mivra-probe"), "admin", "127.0.0.1", std::to_string(port)};
    argv.insert(argv.end(), args.begin(), args.end());
    ktest::RunOptions opt;
    opt.timeout = std::chrono::seconds(60);
    return ktest::run_program(argv, opt);
}

// A client of its own for the window: connected to a peer, the window
// opened with its first log reply taken, replies awaited one at a time.
class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        cl::platform::make_private_folder(cl::GetPath());
        context = std::make_unique<cl::ui::ClientContext>(cl::ui::CurrentContext());
        main = std::make_unique<cl::ui::TMainForm>(*context);
    }
    void TearDown() override {
        cl::SetModalHook(nullptr);
        cl::ui::FreeMainConfig();
        main.reset();
    }
    void Connect(int port) {
        main->SetMivraHost("127.0.0.1", port, cl::proxy_settings{}, nettest::manager_settings(false));
    }
    // The window shown and its first log reply taken.
    cl::ui::TMainConfig* Open() {
        cl::ui::TMainConfig* w = cl::ui::OpenMainConfig();
        w->repaint();
        EXPECT_TRUE(nettest::pump_until([&] { return w->replies >= 1; }, 20000));
        return w;
    }
    bool Await(cl::ui::TMainConfig* w, const std::function<void()>& ask) {
        int before = w->replies;
        ask();
        return nettest::pump_until([&] { return w->replies > before; }, 20000);
    }
    std::unique_ptr<cl::ui::ClientContext> context;
    std::unique_ptr<cl::ui::TMainForm> main;
};

}  // namespace admintest
