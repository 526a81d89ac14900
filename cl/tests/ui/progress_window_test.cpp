// The download progress window: its figures on a fake clock, and against a
// real kestrumsvr the hidden first two seconds, a save that fails, and a
// Retry that resumes from the bytes the download cache holds; the server's
// copy goes only after a save that worked.
#include "controller_env.h"
#include "core/download_cache.h"
#include "core/files.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/message_record.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "net/MivraHttp.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainAttachments.h"
#include "ui/main/MivraProgress.h"

#include <QApplication>
#include <QPointer>
#include <set>
#include <filesystem>
#include <gtest/gtest.h>

using namespace cl;

namespace {

std::time_t fake_now = 5000;
std::time_t FakeClock() { return fake_now; }

std::string Text(QLabel* l) { return StdStr(l->text()); }

TEST(ProgressWindow, TheFiguresCountOnlyThisDownloadsBytesOverTheRing) {
    cltest::TestApp();
    ui::TProgress::SetClock(FakeClock);
    auto* p = new ui::TProgress;
    p->name = "att.bin";
    fake_now = 5000;
    // A resume: 600K of 1000K held already.
    ui::TProgress::DownloadUpdateCallback(p, kHttpHeaderDone, 77, 600 * 1024, nullptr, 0);
    const std::string block(10 * 1024, 'x');
    ui::TProgress::DownloadUpdateCallback(p, kHttpReceived, 610 * 1024, 1000 * 1024, block.data(), 10240);
    EXPECT_EQ(Text(p->t_status), "...");  // the first second shows nothing
    fake_now++;
    ui::TProgress::DownloadUpdateCallback(p, kHttpReceived, 610 * 1024, 1000 * 1024, nullptr, 0);
    EXPECT_EQ(Text(p->t_status), "610K of 1000K (at 10.0 K/sec)");
    EXPECT_EQ(Text(p->PercentDone), "61%");
    EXPECT_EQ(StdStr(p->windowTitle()), "[61%] att.bin");
    EXPECT_EQ(Text(p->t_time_left), "0:00:39");
    EXPECT_EQ(p->ProgressBar->value(), 610);
    // Ninety quiet seconds and then a trickle: nothing to estimate from.
    fake_now += 90;
    ui::TProgress::DownloadUpdateCallback(p, kHttpReceived, 610 * 1024 + 50, 1000 * 1024, nullptr, 0);
    EXPECT_EQ(Text(p->t_time_left), "Unknown");
    EXPECT_EQ(Text(p->t_status), "610K of 1000K (at 0.0 K/sec)");
    delete p;
    ui::TProgress::SetClock(nullptr);
}

class ProgressServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        curl = nettest::which("curl");
        if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
        ControllerOnServer::SetUp();
        Prefs().SetDefaults();
        MessagesClear();
        Main_Menu();
        MessageCacheSetUser("127.0.0.1_1-user1");
        lib_mkdir(MessageCacheFile("cache/").c_str());
        ASSERT_EQ(nettest::start_server_with_user1(server), "");
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user2", "pw2"});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        file = std::string(200000, 'a') + std::string(100000, 'b');
        ASSERT_TRUE(ktest::write_file(files.file("att.bin"), file));
        auto sent = Curl({"-F", "v1=2.5a", "-F", "auth_user=user2", "-F", "auth_pass=pw2", "-F",
                          "cmd=u_send_message", "-F", "extra_display=user1", "-F", "message=a file", "-F",
                          "attach=@" + files.file("att.bin")});
        ASSERT_NE(sent.out.find("Sent to"), std::string::npos) << sent.out << sent.err;
        auto listed = Curl({"-d", "v1=2.5a&auth_user=user1&auth_pass=pw1&cmd=cmd_all_messages&mid_from=1"});
        m = ParseMessage2(GetItemNoDecode(listed.out, "message2").c_str());
        ASSERT_EQ(m.attachments.size(), 1u) << listed.out;
        MessagesAdd(m);
        args = "&mid=" + std::to_string(m.mid) + "&aid=0&cmd=msg_attachment";
        // A question no test expects fails the test rather than waiting (the login's tip aside).
        SetModalHook([](const ModalQuestion& q) {
            if ((q.title + q.text).find("Kestrum Tip") == std::string::npos) ADD_FAILURE() << "asked: " << q.kind << " " << q.title << " " << q.text;
            return ModalAnswer{0, ""};
        });
    }
    void TearDown() override {
        SetModalHook(nullptr);
        DownloadCacheFree();
        MessageCacheClear();
        FreeMain_Menu();
        MessagesClear();
        Prefs().SetDefaults();
        ControllerOnServer::TearDown();
    }
    ktest::RunResult Curl(const std::vector<std::string>& a) { return CurlServer(curl, a); }
    // The attachment is still on the server.
    bool OnServer() {
        return Curl({"-d", "v1=2.5a&auth_user=user1&auth_pass=pw1" + args}).out == file;
    }
    std::string curl, file, args;
    message m;
    ktest::TempDir files, target;
};

TEST_F(ProgressServer, AQuickSaveToAGivenFileNeverShowsTheWindowAndTheServersCopyGoesAfterIt) {
    ASSERT_TRUE(LogInUser1());
    Prefs().auto_delete_attachments = 1;  // always delete once downloaded
    auto* p = new ui::TProgress;
    QPointer<ui::TProgress> alive(p);
    bool shown = false;
    p->OnShow = [&] { shown = true; };
    p->DownloadAndSaveAs(main->cons->GetMainHid(), args, "att.bin", false, "", target.file("att.bin"));
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(p->OpenTimer->isActive());
    EXPECT_EQ(p->OpenTimer->interval(), 2000);
    EXPECT_TRUE(nettest::pump_until([&] { return alive.isNull(); }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(ktest::read_file(target.file("att.bin")), file);
    EXPECT_TRUE(nettest::pump_until([&] { return TMain_Menu::GetMessageByID(m.mid)->attachments[0].deleted; }));
    EXPECT_FALSE(OnServer());
}

// A file of a room or group on another host is asked of that host; host 0
// means the main server.
TEST_F(ProgressServer, TheDownloadGoesToTheHostThatHoldsTheFile) {
    ASSERT_TRUE(LogInUser1());
    auto progress_of = [](const std::function<void()>& start) -> ui::TProgress* {
        std::set<QWidget*> before;
        for (QWidget* w : QApplication::topLevelWidgets()) before.insert(w);
        start();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ui::TProgress*>(w); p && !before.count(w)) return p;
        return nullptr;
    };
    ui::TProgress* other = progress_of(
        [&] { TMain::DownloadAndSaveInFolder("att.bin", nullptr, args, false, "", target.file(""), 7); });
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->host_id, 7);
    EXPECT_TRUE(nettest::pump_until([&] { return !other->RetryButton->isHidden(); }));
    delete other;
    Prefs().auto_delete_attachments = 2;  // no question after the download
    ui::TProgress* main_host = progress_of(
        [&] { TMain::DownloadAndSaveInFolder("att.bin", nullptr, args, false, "", target.file(""), 0); });
    ASSERT_NE(main_host, nullptr);
    EXPECT_EQ(main_host->host_id, main->cons->GetMainHid());
    QPointer<ui::TProgress> alive(main_host);
    EXPECT_TRUE(nettest::pump_until([&] { return alive.isNull(); }));
    EXPECT_EQ(ktest::read_file(target.file("att.bin")), file);
}

TEST_F(ProgressServer, AReplyWhileTheSaveDialogIsUpIsSavedAsANewFileWhenTheDialogReturns) {
    ASSERT_TRUE(LogInUser1());
    Prefs().auto_delete_attachments = 2;
    ASSERT_TRUE(ktest::write_file(target.file("att.bin"), "old"));
    auto* p = new ui::TProgress;
    QPointer<ui::TProgress> alive(p);
    bool shown = false;
    p->OnShow = [&] { shown = true; };
    std::string suggested;
    SetModalHook([&](const ModalQuestion& q) {
        if (q.kind != "save") return ModalAnswer{0, ""};
        suggested = q.text;
        // The dialog's own event loop: the reply comes and is held back.
        EXPECT_TRUE(nettest::pump_until([&] { return p->finished; }));
        return ModalAnswer{1, target.file("att.bin")};
    });
    p->DownloadAndSave(main->cons->GetMainHid(), args, "att.bin", false, "");
    EXPECT_EQ(suggested, "att.bin");
    EXPECT_TRUE(nettest::pump_until([&] { return alive.isNull(); }));
    EXPECT_FALSE(shown);
    EXPECT_EQ(ktest::read_file(target.file("att.bin")), "old");
    EXPECT_EQ(ktest::read_file(target.file("att (2).bin")), file);
}

TEST_F(ProgressServer, AfterTwoSecondsTheWindowShowsAndAFailedSaveKeepsTheServersCopy) {
    ASSERT_TRUE(LogInUser1());
    Prefs().auto_delete_attachments = 1;
    // A folder that cannot be made: a file is in the way.
    ASSERT_TRUE(ktest::write_file(target.file("plain"), "x"));
    auto* p = new ui::TProgress;
    QPointer<ui::TProgress> alive(p);
    p->DownloadAndSaveAs(main->cons->GetMainHid(), args, "att.bin", false, "", target.file("plain/att.bin"));
    // The timer's turn while the reply is still out.
    p->OpenTimerTimer();
    EXPECT_TRUE(p->isVisible());
    EXPECT_FALSE(p->OpenTimer->isActive());
    bool registered = false;
    for (const ui::window& w : main->windows) registered |= w.form == p && w.wind_type == ui::kWindowProgress;
    EXPECT_TRUE(registered);
    EXPECT_TRUE(nettest::pump_until([&] { return alive.isNull(); }));
    EXPECT_TRUE(OnServer());
    EXPECT_FALSE(TMain_Menu::GetMessageByID(m.mid)->attachments[0].deleted);
}

TEST_F(ProgressServer, RetryResumesAfterTheBytesTheCacheHolds) {
    // An earlier cut download left the first 100000 bytes and the server's checksum.
    auto head = Curl({"-D", "-", "-o", "/dev/null", "-d", "v1=2.5a&auth_user=user1&auth_pass=pw1" + args});
    const std::string crc = GetHeaderItem(head.out, "X-CRC");
    ASSERT_FALSE(crc.empty()) << head.out;
    DownloadCacheHeader key{"att.bin", 1, args, 0};
    std::string sent = args;
    DownloadCacheBegin(key, sent);
    DownloadCacheBodyBegin(key, WholeNumber(crc), 0, false);
    // Marked bytes: had the whole file come again they would be gone.
    const std::string held(100000, 'H');
    DownloadCachePartial(key, held.data(), static_cast<int>(held.size()));
    std::string no_header, cut = "cut";
    DownloadCacheEnd(key, no_header, cut);

    auto* p = new ui::TProgress;
    QPointer<ui::TProgress> alive(p);
    // Not logged in yet: the request fails at once and Retry is offered.
    p->DownloadAndSaveAs(1, args, "att.bin", false, "", target.file("att.bin"));
    EXPECT_EQ(Text(p->t_status), "Download Failed - Not connected");
    EXPECT_FALSE(p->RetryButton->isHidden());
    ASSERT_TRUE(LogInUser1());
    ASSERT_EQ(main->cons->GetMainHid(), 1);
    Prefs().auto_delete_attachments = 2;  // no question after the download
    p->RetryButton->click();
    EXPECT_TRUE(p->RetryButton->isHidden());
    EXPECT_TRUE(nettest::pump_until([&] { return alive.isNull(); }));
    EXPECT_EQ(ktest::read_file(target.file("att.bin")), held + file.substr(100000));
}

}  // namespace
