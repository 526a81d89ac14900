// The client test programs: every test gets its own HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR (0700) in a fresh temporary folder and fresh preferences,
// and runs headless.
#include "core/config.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "core/main_calls.h"
#include "net/deferred.h"
#include "recorded.h"
#include "reset.h"
#include "platform/fake/sound_fake.h"
#include "platform/fake/tray_fake.h"
#include "platform/system.h"
#include "testsupport.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace cltest {
std::vector<std::string>& Posts() {
    static std::vector<std::string> posts;
    return posts;
}
std::vector<std::string>& MainCalls() {
    static std::vector<std::string> calls;
    return calls;
}
std::vector<cl::TMain::MivraHostCall>& MivraHostCalls() {
    static std::vector<cl::TMain::MivraHostCall> calls;
    return calls;
}
std::vector<std::function<void()>>& TestStartResets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
std::vector<std::function<std::string()>>& TestEndChecks() {
    static std::vector<std::function<std::string()>> checks;
    return checks;
}
std::vector<std::function<void()>>& ClientResets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
void ResetClient() {
    cl::ControllerReset();
    cl::TLogin::PendingCallsDestroy();
    cl::TMain_Menu::SetLocalPrefsBlock(nullptr);
    cl::Prefs().SetDefaults();
    for (const auto& reset : ClientResets()) reset();
}
}  // namespace cltest

namespace {

// The program's observer hooks feed the lists of recorded.h.
void InstallObservers() {
    cl::TMain::PostObserver() = [](const std::string& args) { cltest::Posts().push_back(args); };
    cl::TMain_Menu::CallObserver() = [](const std::string& call) { cltest::MainCalls().push_back(call); };
    cl::TMain::MivraHostObserver() = [](const std::string& host, int port, const cl::proxy_settings& proxy,
                                        const cl::connection_settings& settings) {
        cltest::MivraHostCalls().push_back(cl::TMain::MivraHostCall{host, port, proxy, settings});
    };
}

class PrivateFolders : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        // The preferences' defaults, as a process of its own starts with:
        // SetDefaults alone leaves the values of the preference table.
        cl::PrefsReset();
        // A main window takes the server of the last settings read: an
        // earlier test's login or logout saved one that is gone by now.
        cl::TMain::ForgetMivraHost();
        // Calls an earlier test's windows queued to run soon (no loop ran them
        // there, and the next test's first queued call would run them too,
        // on objects gone with that test), the controller, a hook.
        cltest::ResetClient();
        // The server's features as before a login: tests that turn one off
        // (instant messages) left the next one's menus without its entries.
        cl::TMain::Features() = {};
        cltest::Posts().clear();
        cltest::MainCalls().clear();
        cltest::MivraHostCalls().clear();
        InstallObservers();
        for (const auto& reset : cltest::TestStartResets()) reset();
        // The settings as a process of its own holds them before its first
        // reading: values a reading keeps when the file lacks them (the
        // alternative login's) are not an earlier test's.
        std::destroy_at(&cl::Config);
        std::construct_at(&cl::Config);
        dir_ = std::make_unique<ktest::TempDir>();
        for (const char* sub : {"home", "data", "run"}) {
            std::string p = dir_->file(sub);
            mkdir(p.c_str(), 0700);
        }
        setenv("HOME", dir_->file("home").c_str(), 1);
        setenv("XDG_DATA_HOME", dir_->file("data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_->file("run").c_str(), 1);
        setenv("XDG_CACHE_HOME", dir_->file("home/.cache").c_str(), 1);
    }
    // Listeners hear of a test's end in reverse order, this one before the
    // printer: a failure added here is the ended test's.
    void OnTestEnd(const testing::TestInfo&) override {
        for (const auto& check : cltest::TestEndChecks()) {
            const std::string left = check();
            if (!left.empty()) ADD_FAILURE() << "the test left " << left << " behind for the next one";
        }
        // The servers a test ran tell their leaks only at their end.
        if (const std::string said = ktest::take_sanitizer_reports(); !said.empty())
            ADD_FAILURE() << "the test's programs were faulted by the sanitizers:\n" << said;
        dir_.reset();
    }
    std::unique_ptr<ktest::TempDir> dir_;
};

}  // namespace

int main(int argc, char** argv) {
    // Also for the discovery run, which ctest starts without the tests' environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("FONTCONFIG_FILE", (ktest::source_dir() + "/cl/tests/fonts/fonts.conf").c_str(), 0);
    cl::platform::use_system();
    // Sounds are heard only in the e2e runs: here a player that stays quiet.
    static cl::platform::FakeSound quiet;
    cl::platform::set_system_sound(&quiet);
    // The same for the tray: a notification area that takes every icon.
    static cl::platform::FakeTray tray;
    cl::platform::set_system_tray(&tray);
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PrivateFolders);
    return RUN_ALL_TESTS();
}
