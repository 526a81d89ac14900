// The login window's self-upgrade: which offers show the Upgrade button, the
// question, the download's progress in the application title, a text answer
// instead of the package, and the digest check before the package starts.
#include "app.h"
#include "core/config.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/upgrade.h"
#include "forms/modal.h"
#include "net/MivraConsManager.h"
#include "net/MivraHttp.h"
#include "net/deferred.h"
#include "platform/fake/instance_fake.h"
#include "testsupport.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "../reset.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using namespace cl;
using namespace cl::ui;
using namespace std::chrono_literals;

namespace {

const std::string kOk = "HTTP/1.0 200 OK\r\n";
const std::string kFile = "HTTP/1.0 200 OK\r\nXMivraFile: 1\r\n";

std::string offer(const std::string& name, const std::string& sha = "") {
    return "result success\r\nnew_version_file_name " + name + "\r\nnew_version_ver 2.7a\r\nnew_version_ref /files/" +
           name + "\r\nnew_version_sha256 " + sha + "\r\n";
}

class LoginUpgrade : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        platform::set_instance(&inst);
        Config.Defaults();
        main_host() = server{};
        main_host().host = "127.0.0.1";
        main_host().port = ktest::free_port();  // nothing listens: requests only queue
        cltest::ResetClient();
        context = std::make_unique<ClientContext>(CurrentContext());
        w = std::make_unique<TLoginForm>(*context);
        controller = std::make_unique<TMainForm>(*context);
        controller->SetMivraHost("127.0.0.1", main_host().port, proxy_settings{}, connection_settings{});
        SetModalHook([this](const ModalQuestion& q) {
            asked.push_back(q.text);
            return ModalAnswer{answer, ""};
        });
        SetExecEndHook([this](int code) { ends.push_back(code); });
    }
    void TearDown() override {
        SetExecEndHook(nullptr);
        SetDoingExec(false);
        w.reset();
        controller.reset();
        FreeMain_Menu();
        cltest::ResetClient();
        platform::set_instance(nullptr);
        main_host() = server{};
        TLogin::self() = TLogin::Members{};
    }
    MivraConsManager& cons() { return *cons_manager(); }
    int downloads() {
        int n = 0;
        for (auto& hs : cons().host_servers)
            if (hs)
                for (auto& q : hs->queue_c)
                    if (q.request.find("GET /files/") != std::string::npos ||
                        q.request.find("/files/") != std::string::npos)
                        n++;
        return n;
    }
    // The server check's answer over TLS (secure) or plain HTTP.
    void checked(const std::string& body, bool secure) {
        cons().ssl = secure;
        TLoginForm::ServerCheckCallback(w.get(), kOk, body);
    }
    std::string panel(int i) { return w->status->Panels().size() > size_t(i) ? w->status->Panels()[i].text : ""; }
    platform::FakeInstance inst;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> w;
    std::unique_ptr<TMainForm> controller;
    std::vector<std::string> asked;
    std::vector<int> ends;
    int answer = 1;
};

}  // namespace

TEST_F(LoginUpgrade, OnlyASafeOfferOverTlsShowsTheButtonAndDownloads) {
    w->show();
    struct Case {
        std::string name;
        bool secure, shown;
    } cases[] = {
        {"client27a.sh", true, true},  {"client27a.sh", false, false}, {"../client27a.sh", true, false},
        {"dir/client.sh", true, false}, {"..", true, false},
    };
    for (const Case& c : cases) {
        checked(offer(c.name), c.secure);
        EXPECT_EQ(w->UpgradeButton->isVisible(), c.shown) << c.name << " secure " << c.secure;
        w->UpgradeNow();
        EXPECT_EQ(downloads(), c.shown ? 1 : 0) << c.name;
        EXPECT_EQ(w->UpgradeRunning, c.shown);
        if (c.shown) {
            TLoginForm::UpgradeCallback(w.get(), "", "Connection refused");
            cons().host_servers[0]->queue_c.clear();
        }
    }
    EXPECT_FALSE(ktest::file_exists(GetPath() + "client27a.sh"));
}

TEST_F(LoginUpgrade, ASecondClickWhileTheDownloadRunsDoesNothing) {
    w->show();
    checked(offer("client27a.sh"), true);
    EXPECT_EQ(w->UpgradeButton->text().toStdString(), "&Upgrade to Kestrum Version 2.7a");
    w->UpgradeButton->click();
    EXPECT_EQ(downloads(), 1);
    EXPECT_FALSE(w->LoginButton->isEnabled());
    EXPECT_FALSE(w->TrayCommandsEnabled);
    EXPECT_EQ(ApplicationTitle(), "[0%] Upgrading Kestrum");
    w->UpgradeButton->setEnabled(true);
    w->UpgradeButton->click();
    EXPECT_EQ(downloads(), 1);

    // Progress: body bytes only; a total of 0 counts as 1.
    struct Step {
        int kind, done, total;
        const char* title;
    } steps[] = {
        {kHttpReceived, 50, 200, "[25%] Upgrading Kestrum"},
        {kHttpSent, 200, 200, "[25%] Upgrading Kestrum"},
        {kHttpReceived, 7, 0, "[700%] Upgrading Kestrum"},
        {kHttpReceived, 200, 200, "[100%] Upgrading Kestrum"},
    };
    for (const Step& s : steps) {
        TLoginForm::UpgradeUpdate(w.get(), s.kind, s.done, s.total, nullptr, 0);
        EXPECT_EQ(ApplicationTitle(), s.title);
    }
}

TEST_F(LoginUpgrade, ATextAnswerIsShownAndNotSaved) {
    w->show();
    checked(offer("client27a.sh"), true);
    w->UpgradeNow();
    TLoginForm::UpgradeCallback(w.get(), kOk, "No such file");
    EXPECT_EQ(panel(1), "No such file");
    EXPECT_FALSE(ktest::file_exists(UpgradePackagePath("client27a.sh")));
    EXPECT_TRUE(w->LoginButton->isEnabled());
    EXPECT_TRUE(w->TrayCommandsEnabled);
    EXPECT_FALSE(w->UpgradeRunning);
    EXPECT_EQ(ApplicationTitle(), "Kestrum");
    EXPECT_TRUE(ends.empty());
    EXPECT_TRUE(asked.empty());
}

TEST_F(LoginUpgrade, ThePackageStartsOnlyWithTheOfferedDigest) {
    ktest::TempDir d;
    std::string marker = d.file("marker");
    std::string package = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker + ".new'; mv '" + marker + ".new' '" +
                          marker + "'\n";
    w->show();
    std::string path = UpgradePackagePath("client27a.sh");

    checked(offer("client27a.sh", std::string(64, '0')), true);
    w->UpgradeNow();
    TLoginForm::UpgradeCallback(w.get(), kFile, package);
    // The box waits for the call queue: the download ends in a socket callback.
    EXPECT_TRUE(asked.empty());
    TLogin::PendingCallsTimerCall();
    ASSERT_EQ(asked.size(), 1u);
    // The box wraps its text.
    std::string box = asked[0];
    std::erase(box, '\n');
    EXPECT_EQ(box, "Upgrade Failed - could not run " + path + " (SHA-256 mismatch)");
    EXPECT_TRUE(ends.empty());
    EXPECT_FALSE(ktest::file_exists(path));
    EXPECT_FALSE(ktest::file_exists(FileWindows("kestrum.pth")));
    EXPECT_TRUE(w->LoginButton->isEnabled());

    asked.clear();
    checked(offer("client27a.sh", Sha256Hex(package)), true);
    w->UpgradeNow();
    TLoginForm::UpgradeCallback(w.get(), kFile, package);
    EXPECT_TRUE(asked.empty()) << asked[0];
    EXPECT_EQ(ends, std::vector<int>{0});
    EXPECT_TRUE(IsDoingExec());
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(path, GetPath() + "Upgrade Installation Files/client27a.sh");
    EXPECT_EQ(ktest::read_file(FileWindows("kestrum.pth")), GetExePath() + "\n");
    ASSERT_TRUE(ktest::wait_until([&] { return ktest::file_exists(marker); }, 10s));
    EXPECT_EQ(ktest::read_file(marker), path + "\n/auto\n" + GetExePath() + "\n");
}

TEST_F(LoginUpgrade, TheQuestionAnsweredNoStartsNothing) {
    w->show();
    checked(offer("client27a.sh"), true);
    TLogin::AddUpgradeMessage("Version 2.7a is out");
    EXPECT_TRUE(w->UpgradeQuestionPending);
    answer = 0;
    w->AskUpgradeNow();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Version 2.7a is out\nUpgrade Now?");
    EXPECT_EQ(downloads(), 0);
    EXPECT_FALSE(w->UpgradeRunning);
    EXPECT_TRUE(w->UpgradeButton->isVisible());

    answer = 1;
    w->AskUpgradeNow();
    EXPECT_EQ(downloads(), 1);
    EXPECT_TRUE(w->UpgradeRunning);
}

TEST_F(LoginUpgrade, AnOfferOverPlainHttpAsksNothing) {
    w->show();
    checked(offer("client27a.sh"), false);
    TLogin::AddUpgradeMessage("Version 2.7a is out");
    EXPECT_FALSE(w->UpgradeQuestionPending);
    w->TrayCommandsEnabled = true;
    w->TrayLoggedOutUpgrade();
    EXPECT_EQ(downloads(), 0);
    EXPECT_FALSE(w->UpgradeRunning);
}
