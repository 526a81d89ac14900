// Attachments of a message on a real kestrumsvr: saving them all into a
// folder keeps both of two files of one name, each whole; a deletion marks
// the attachment only when the server has taken it, and the server then
// says it is gone.
#include "controller_env.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/message_record.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/handoff_files.h"
#include "forms/modal.h"
#include "net/loop.h"
#include "forms/popup.h"
#include "forms/status.h"
#include "platform/fake/shell_fake.h"
#include "forms/linkview.h"
#include "forms/qtext.h"
#include "ui/main/MivraDataView.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainAttachments.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraProgress.h"
#include "forms/qtext.h"

#include <QApplication>

#include <filesystem>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class AttachmentServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        curl = nettest::which("curl");
        if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
        ControllerOnServer::SetUp();
        Prefs().SetDefaults();
        MessagesClear();
        Main_Menu();
    }
    void TearDown() override {
        SetModalHook(nullptr);
        RemoveHandOffFiles();
        FreeMain_Menu();
        MessagesClear();
        Prefs().SetDefaults();
        ControllerOnServer::TearDown();
    }
    ktest::RunResult Curl(const std::vector<std::string>& args) { return CurlServer(curl, args); }
    // The item as the menu builds it: index * 10 + action, -2 save all.
    static std::unique_ptr<MMenuItem> Entry(int tag) {
        auto item = std::make_unique<MMenuItem>(nullptr);
        item->Tag = tag;
        return item;
    }
    std::string curl;
    ktest::TempDir files;
};

TEST_F(AttachmentServer, SaveAllKeepsBothFilesOfOneNameAndADeletionIsMarkedOnlyWhenTaken) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user2", "pw2"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    const std::string first = "first notes\n", second = std::string(70000, 'x') + "\nsecond notes\n";
    std::filesystem::create_directories(files.file("a"));
    std::filesystem::create_directories(files.file("b"));
    ASSERT_TRUE(ktest::write_file(files.file("a/notes.txt"), first));
    ASSERT_TRUE(ktest::write_file(files.file("b/notes.txt"), second));
    auto sent = Curl({"-F", "v1=2.5a", "-F", "auth_user=user2", "-F", "auth_pass=pw2", "-F", "cmd=u_send_message",
                      "-F", "extra_display=user1", "-F", "message=two files", "-F",
                      "attach=@" + files.file("a/notes.txt"), "-F", "attach2=@" + files.file("b/notes.txt")});
    ASSERT_NE(sent.out.find("Sent to"), std::string::npos) << sent.out << sent.err;
    auto listed = Curl({"-d", "v1=2.5a&auth_user=user1&auth_pass=pw1&cmd=cmd_all_messages&mid_from=1"});
    message m = ParseMessage2(GetItemNoDecode(listed.out, "message2").c_str());
    ASSERT_EQ(m.attachments.size(), 2u) << listed.out;
    MessagesAdd(m);
    ASSERT_TRUE(LogInUser1());

    // No question after each download.
    Prefs().auto_delete_attachments = 2;
    ktest::TempDir target;
    std::vector<std::string> asked;
    int answer = 1;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind);
        return ModalAnswer{answer, q.kind == "folder" ? target.path() : ""};
    });
    auto all = Entry(-2);
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, m, all.get());
    EXPECT_TRUE(nettest::pump_until([&] {
        return ktest::read_file(target.file("notes.txt")) == first &&
               ktest::read_file(target.file("notes (2).txt")) == second;
    })) << "[" << ktest::read_file(target.file("notes.txt")) << "]";
    EXPECT_EQ(asked, std::vector<std::string>{"folder"});

    // "Save notes.txt" (tag 10: the second) under the chosen name, which is
    // taken: a new file beside it, the old one as it was.
    std::string suggested;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind);
        if (q.kind == "save") suggested = q.text;
        return ModalAnswer{1, q.kind == "save" ? target.file("notes.txt") : ""};
    });
    auto save = Entry(10);
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, m, save.get());
    EXPECT_TRUE(nettest::pump_until([&] { return ktest::read_file(target.file("notes (3).txt")) == second; }));
    EXPECT_EQ(suggested, "notes.txt");
    EXPECT_EQ(ktest::read_file(target.file("notes.txt")), first);
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind);
        return ModalAnswer{answer, ""};
    });

    // A refusal leaves the mark off and shows the server's text.
    message gone = m;
    gone.mid = m.mid + 1000;
    MessagesAdd(gone);
    auto del = Entry(6);
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, gone, del.get());
    EXPECT_TRUE(nettest::pump_until(
        [&] { return GetStatus2Text(Main_Menu()->status).find("Message no longer exists") != std::string::npos; }))
        << GetStatus2Text(Main_Menu()->status);
    EXPECT_FALSE(TMain_Menu::GetMessageByID(gone.mid)->attachments[0].deleted);

    // Answered Cancel: nothing is sent, nothing changes.
    auto kept = Entry(6);
    answer = 0;
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, m, kept.get());
    answer = 1;
    EXPECT_FALSE(TMain_Menu::GetMessageByID(m.mid)->attachments[0].deleted);

    // Confirmed: marked once the server took it, and the server has it no more.
    del = Entry(6);
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, m, del.get());
    EXPECT_TRUE(nettest::pump_until([&] { return TMain_Menu::GetMessageByID(m.mid)->attachments[0].deleted; }));
    EXPECT_FALSE(TMain_Menu::GetMessageByID(m.mid)->attachments[1].deleted);
    auto again = Curl({"-d", "v1=2.5a&auth_user=user1&auth_pass=pw1&cmd=del_msg_attachment&mid=" +
                                 std::to_string(m.mid) + "&aid=0"});
    EXPECT_NE(again.out.find("That attachment has already been deleted"), std::string::npos) << again.out;

    // Viewed here (tag 14: the second, action 4): the data viewer shows it
    // as text under its name, registered as a data view; then it is deleted
    // on the server without a question (always delete). Nothing goes to the desktop.
    platform::FakeShell shell;
    platform::set_shell(&shell);
    Prefs().auto_delete_attachments = 1;
    asked.clear();
    auto view = Entry(14);
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, m, view.get());
    EXPECT_TRUE(nettest::pump_until([&] { return TMain_Menu::GetMessageByID(m.mid)->attachments[1].deleted; }));
    platform::set_shell(nullptr);
    EXPECT_TRUE(shell.opened.empty());
    TDataView* viewer = nullptr;
    for (const ui::window& w : ui::Main()->windows)
        if (w.wind_type == ui::kWindowDataView) viewer = qobject_cast<TDataView*>(w.form);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(StdStr(viewer->windowTitle()), "notes.txt");
    EXPECT_EQ(viewer->data, second);
    EXPECT_TRUE(viewer->AsTextMenu->isChecked());
    EXPECT_EQ(StdStr(viewer->text->toPlainText()), second);
    EXPECT_TRUE(asked.empty());
    // Viewed again once it is gone: the caption says the download failed and
    // the server's reason is shown; the deletion question is not asked.
    auto view_gone = Entry(15);
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, m, view_gone.get());
    TDataView* failed = nullptr;
    EXPECT_TRUE(nettest::pump_until([&] {
        for (const ui::window& w : ui::Main()->windows)
            if (auto* v = qobject_cast<TDataView*>(w.form); v && v != viewer) failed = v;
        return failed && failed->data_shown;
    }));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(StdStr(failed->windowTitle()), "Download of notes.txt failed");
    EXPECT_NE(failed->data.find("That attachment has been deleted"), std::string::npos) << failed->data;
    EXPECT_TRUE(asked.empty());
    again = Curl({"-d", "v1=2.5a&auth_user=user1&auth_pass=pw1&cmd=del_msg_attachment&mid=" + std::to_string(m.mid) +
                            "&aid=1"});
    EXPECT_NE(again.out.find("That attachment has already been deleted"), std::string::npos) << again.out;
    // Both gone from the server now: a save-all saves nothing, leaves no empty
    // file behind and shows the server's word in the progress windows.
    ktest::TempDir empty;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.kind);
        return ModalAnswer{1, q.kind == "folder" ? empty.path() : ""};
    });
    all = Entry(-2);
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, m, all.get());
    auto failed_progress = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ui::TProgress*>(w);
                p && StdStr(p->t_status->text()) == "Download Failed - That attachment has been deleted")
                n++;
        return n;
    };
    EXPECT_TRUE(nettest::pump_until([&] { return std::filesystem::is_empty(empty.path()) && failed_progress() == 2; }));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<ui::TProgress*>(w)) p->Cancel();
    // Tag 24 names a third attachment the message does not have: nothing happens.
    asked.clear();
    auto third = Entry(24);
    TMain_Menu::OpenAttachmentForMessage(Main_Menu()->status, m, third.get());
    EXPECT_TRUE(asked.empty());

}

}  // namespace

TEST(AttachmentOpen, OnlyAFileOffTheDataTypesAsksAndANoOpensNothing) {
    cltest::TestApp();
    std::vector<std::string> asked;
    int answer = 0;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{answer, ""};
    });
    EXPECT_TRUE(TMain::ConfirmOpen("notes.txt"));
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(TMain::ConfirmOpen("x.desktop"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("WARNING - The attachment (x.desktop) is a program file.\n", 0), 0u) << asked[0];
    answer = 1;
    EXPECT_TRUE(TMain::ConfirmOpen("x.desktop"));
    // Refused before the transfer: no download starts, nothing is opened.
    answer = 0;
    platform::FakeShell shell;
    platform::set_shell(&shell);
    TMain::DownloadAndOpen4("x.desktop", nullptr, "&mid=1&aid=0&cmd=msg_attachment", 1, false, "");
    platform::set_shell(nullptr);
    SetModalHook(nullptr);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_TRUE(shell.opened.empty());
}

TEST(AttachmentOpen, AFinishedDownloadAsksAboutTheServersCopyOnlyWhenItShould) {
    cltest::TestApp();
    Prefs().SetDefaults();
    MessagesClear();
    message received, sent;
    received.mid = 5;
    received.attachments.resize(1);
    received.attachments[0].name = "a.txt";
    sent = received;
    sent.mid = 6;
    sent.msg_type = 1;
    MessagesAdd(received);
    MessagesAdd(sent);
    std::vector<std::string> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{1, ""};  // "Delete from sever"
    });
    struct {
        const char* request;
        int auto_delete;
        bool asks;
    } rows[] = {
        {"&mid=5&aid=0&cmd=msg_attachment", 0, true},
        {"&mid=5&aid=0&cmd=msg_attachment", 2, false},
        {"&mid=5&aid=1&cmd=msg_attachment", 0, false},  // no such attachment
        {"&mid=6&aid=0&cmd=msg_attachment", 0, false},  // the user's own message
        {"&mid=9&aid=0&cmd=msg_attachment", 0, false},  // no longer listed
        {"&gid=1&fid=2&cmd=cmd_read_file", 0, false},
    };
    for (const auto& r : rows) {
        asked.clear();
        Prefs().auto_delete_attachments = r.auto_delete;
        TMain::DownloadCompleted(r.request, "a.txt", 10);
        ASSERT_EQ(asked.size(), r.asks ? 1u : 0u) << r.request;
        if (r.asks) {
            EXPECT_EQ(asked[0].rfind("The instant message attachment (a.txt)", 0), 0u) << asked[0];
        }
    }
    // Deleting was chosen, but no server answered: the mark stays off.
    bool answered = false;  // deferred after the failed request's own answer
    net::loop().defer([&] { answered = true; });
    EXPECT_TRUE(nettest::pump_until([&] { return answered; }));
    EXPECT_FALSE(TMain_Menu::GetMessageByID(5)->attachments[0].deleted);
    SetModalHook(nullptr);
    MessagesClear();
    Prefs().SetDefaults();
}
