// The administration window's test peer: socat forking the fixture script,
// the window made against it, and the probe's output read as lines.
#pragma once

#include "../net/net_support.h"
#include "app.h"
#include "core/paths.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/main/MivraMain.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace admintest {

using cl::ui::TMainConfig;

inline std::string PeerScript() { return ktest::source_dir() + "/cl/tests/support/admin-peer.sh"; }

// socat forking the peer script for every connection, on a free port.
struct AdminPeer {
    nettest::Peer peer;
    // fixtures: the folder of replies, one file per command word.
    bool start(const std::string& fixtures) {
        peer.port = ktest::free_port();
        std::vector<std::string> argv = {nettest::which("socat"),
                                         "TCP-LISTEN:" + std::to_string(peer.port) + ",bind=127.0.0.1,reuseaddr,fork",
                                         "SYSTEM:ADMIN_FIXTURES=" + fixtures + " " + PeerScript()};
        return peer.start(argv);
    }
};

inline std::string PanelText(const cl::StatusBar* bar, std::size_t panel = 0) {
    if (bar->Panels().size() <= panel) return "";
    const std::string& text = bar->Panels()[panel].text;
    return !text.empty() && text[0] == '*' ? text.substr(1) : text;
}

class AdminWindow : public testing::Test {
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
    TMainConfig* Open() {
        TMainConfig* w = cl::ui::OpenMainConfig();
        w->repaint();
        EXPECT_TRUE(nettest::pump_until([&] { return w->replies >= 1; }, 20000));
        return w;
    }
    bool Await(TMainConfig* w, const std::function<void()>& ask) {
        int before = w->replies;
        ask();
        return nettest::pump_until([&] { return w->replies > before; }, 20000);
    }
    std::unique_ptr<cl::ui::ClientContext> context;
    std::unique_ptr<cl::ui::TMainForm> main;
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

// A real server with ann (password annpw) as its administrator; extra: further settings lines.
inline bool StartAnnAdmin(ktest::ServerRun& server, const std::string& extra = "") {
    if (!server.start(extra)) return false;
    const std::string ini = server.dir.file("kestrumsvr.ini");
    if (ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini, "-set_user", "ann", "annpw"}).status != 0)
        return false;
    return ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", ini, "-admin", "ann"}).status == 0;
}

// mivra-probe admin 127.0.0.1 PORT then the rest of the arguments.
inline ktest::RunResult AdminProbe(int port, const std::vector<std::string>& rest) {
    std::vector<std::string> argv = {ktest::bin_path("mivra-probe"), "admin", "127.0.0.1", std::to_string(port)};
    argv.insert(argv.end(), rest.begin(), rest.end());
    ktest::RunOptions opt;
    opt.timeout = std::chrono::seconds(60);
    return ktest::run_program(argv, opt);
}

}  // namespace admintest
