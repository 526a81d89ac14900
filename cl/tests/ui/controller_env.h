// A controller of its own (no login window) for tests against a real
// server, and the login of user1 through it.
#pragma once

#include "../net/net_support.h"
#include "app.h"
#include "core/controller.h"
#include "core/friend_lists.h"
#include "core/log.h"
#include "core/notices.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_list.h"
#include "core/paths.h"
#include "net/capabilities.h"
#include "net/cons_calls.h"
#include "ui/common/MivraConfirm.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "../reset.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace cltest {

class ControllerOnServer : public testing::Test {
protected:
    void SetUp() override {
        TestApp();
        cl::platform::make_private_folder(cl::GetPath());
        cltest::ResetClient();
        cl::TLogin::self() = cl::TLogin::Members{};
        context = std::make_unique<cl::ui::ClientContext>(cl::ui::CurrentContext());
        main = std::make_unique<cl::ui::TMainForm>(*context);
    }
    void TearDown() override {
        // A notice left showing (a failed save's) would turn away the next
        // test's questions; freed while it shows, the modal state stays on.
        cl::FreeConfirm();
        cl::showing_modal = false;
        main.reset();
        // The main window a login made, and the notices its replies queued.
        cl::FreeMain_Menu();
        cl::TMain_Menu::ClearNotices();
        cl::TLogin::self() = cl::TLogin::Members{};
        cltest::ResetClient();
        // What a login's reply set (the administrator flag among them) and
        // the friends its lists brought.
        cl::TMain::ClearGeneralValues(false);
        cl::TMain_Menu::FriendsState() = cl::TMain_Menu::friends_state{};
        // The messages the login's download listed, and the ids they took: a
        // later test's message or local draft of the same id would be turned away.
        cl::MessagesClear();
        cl::TMain_Menu::GotMIDClear();
    }
    // The client's log, every level up to debug, into the file (LogClose and LogReset end it).
    static void LogTo(const std::string& path) {
        cl::LogReset();
        cl::LogSetPath(path);
        cl::LogBegin(true);
        cl::LogSetLevel(3);
    }
    // Logs user1 in and listens; true once the first listen is out.
    bool LogInUser1() { return LogIn("user1", "pw1"); }
    bool LogIn(const std::string& user, const std::string& password) {
        main->SetMivraHost("127.0.0.1", server.port, cl::proxy_settings{}, nettest::manager_settings(false));
        // The login window's part of a success: the session token.
        bool in = false;
        main->cons->login_success_callback = {[](void* c, const std::string&, const std::string& body) {
                                                  cl::TLogin::LoginSuccessTakeUser(*cl::ui::Main()->cons,
                                                                                   cl::TLogin::ReadLoginUserData(body));
                                                  *static_cast<bool*>(c) = true;
                                              },
                                              &in};
        main->LoginAndListen(user, password, 0, 0, nullptr);
        return nettest::pump_until([&] { return in && !main->cons->listen_out; }, 20000);
    }
    // The body of a reply to a request of this session, empty when none came in time.
    std::string PostAndWait(const std::string& args) {
        struct Wait {
            bool done = false;
            std::string body;
        } wait;
        main->Post(args, nullptr,
                   {[](void* c, const std::string&, const std::string& body) {
                        auto* w = static_cast<Wait*>(c);
                        w->body = body;
                        w->done = true;
                    },
                    &wait});
        nettest::pump_until([&] { return wait.done; }, 10000);
        return wait.body;
    }
    // curl (its path) with the arguments, to the server's /kestrum.
    ktest::RunResult CurlServer(const std::string& curl, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {curl, "-sS", "--http0.9", "-m", "10"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(server.url("/kestrum"));
        return ktest::run_program(argv);
    }
    std::unique_ptr<cl::ui::ClientContext> context;
    std::unique_ptr<cl::ui::TMainForm> main;
    ktest::ServerRun server;
};

}  // namespace cltest
