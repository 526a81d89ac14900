// Replies, forwards and drafts in the instant-message window: a reply's
// subject, header and original controls, a forward's attachments, a
// reopened draft, local drafts with Ctrl+D, and a draft saved on a real
// kestrumsvr.
#include "user_calls.h"
#include "app.h"
#include "controller_env.h"
#include "core/compose.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "core/message_arrival.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_record.h"
#include "core/message_view.h"
#include "core/paths.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/wrap.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "forms/user_action.h"
#include "net/connection_state.h"
#include "net/loop_fake.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/messages/MivraUserAction.h"
#include "../reset.h"

#include <QPointer>
#include <sys/stat.h>
#include <QTest>
#include <gtest/gtest.h>

using namespace cl;
using namespace cl::ui;

namespace {

user Ann() {
    user u;
    u.hid = 1;
    u.uid = 6;
    u.display = "Ann";
    return u;
}

message FromAnn(int mid) {
    message m;
    m.mid = mid;
    m.from = Ann();
    m.send_time = "9:05 am";
    m.send_date = "Jan 5 2026";
    m.subject = "Roses";
    m.body = "They bloom";
    m.priority = 1;
    return m;
}

// With the attachments a.txt and b.pdf.
message WithFiles(message m) {
    for (const char* name : {"a.txt", "b.pdf"}) {
        MessageAttachment a;
        a.name = name;
        m.attachments.push_back(a);
    }
    return m;
}

class UserActionDrafts : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::make_private_folder(GetPath());
        net::set_loop(&loop);
        cltest::ResetClient();
        Prefs().message_signature.clear();
        MessagesClear();
        TMain_Menu::GotMIDClear();  // ids an earlier test took
        context = std::make_unique<ClientContext>(CurrentContext());
        login = std::make_unique<TLoginForm>(*context);
        main = std::make_unique<TMainForm>(*context);
        TLogin::self().last_local_draft_mid = kLocalDraftBase;
    }
    void TearDown() override {
        SetModalHook(nullptr);
        main.reset();
        login.reset();
        MessagesClear();
        TMain_Menu::GotMIDClear();  // the local drafts' ids
        MessageCacheClear();        // their user, also when a test stopped early
        Prefs().SetDefaults();
        Prefs().message_signature.clear();
        TLogin::self() = TLogin::Members{};
        net::set_loop(nullptr);
        cltest::ResetClient();
    }
    TUserActionWindow* Open(const message& m, bool delete_original, bool forward) {
        return qobject_cast<TUserActionWindow*>(
            main->OpenUserWindowWithMessage(Ann(), m, delete_original, forward, 0, {}, false));
    }
    TUserActionWindow* OpenBlank() { return qobject_cast<TUserActionWindow*>(main->OpenBlankUserWindow()); }
    net::LoopFake loop;
    std::unique_ptr<ClientContext> context;
    std::unique_ptr<TLoginForm> login;
    std::unique_ptr<TMainForm> main;
};

}  // namespace

TEST_F(UserActionDrafts, AReplyQuotesUnderItsHeaderAndOffersTheOriginal) {
    Prefs().message_signature = "Bob";
    TUserActionWindow* w = Open(FromAnn(9), true, false);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Subject->text().toStdString(), "Re: Roses");
    EXPECT_TRUE(w->SubjectPanel->isVisibleTo(w));
    // The plain text box keeps line feeds where the text had CR LF.
    QString expected = QString::fromStdString("\r\nBob\r\n\r\nAnn wrote at 9:05 am on Jan 5 2026:\r\n" +
                                              QuoteMessage("They bloom"));
    expected.replace("\r\n", "\n");
    EXPECT_EQ(w->send_text->toPlainText(), expected);
    EXPECT_EQ(w->original_mid, 9);
    EXPECT_TRUE(w->ViewOriginalButton->isVisibleTo(w));
    EXPECT_TRUE(w->DeleteOriginal->isVisibleTo(w));
    EXPECT_TRUE(w->DeleteOriginal->isChecked());
    EXPECT_EQ(w->Priority->currentIndex(), 2) << "the original's priority is kept";
    EXPECT_FALSE(w->changes_made) << "closing asks nothing until the user edits";
    EXPECT_FALSE(w->SaveDrafIButton->isEnabled());

    // A new message (an empty record) gets the signature only.
    message blank;
    TUserActionWindow* n = Open(blank, false, false);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->send_text->toPlainText(), "\nBob");
    EXPECT_FALSE(n->ViewOriginalButton->isVisibleTo(n));
}

TEST_F(UserActionDrafts, BelowTheOriginalTheCaretStandsBeforeTheSignature) {
    Prefs().message_signature = "Bob";
    Prefs().reply_below = true;
    TUserActionWindow* w = Open(FromAnn(9), false, false);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    const std::string head = "Ann wrote at 9:05 am on Jan 5 2026:\r\n" + QuoteMessage("They bloom");
    EXPECT_EQ(w->send_text->toPlainText(), QStr(head + "\r\n\r\nBob").replace("\r\n", "\n"));
    EXPECT_EQ(w->send_text->textCursor().position(), TextBoxPosition(head));
    Prefs().reply_below = false;
}

TEST_F(UserActionDrafts, APreparedTextTakesTheSignatureAndLineBreaks) {
    Prefs().message_signature = "Bob";
    TUserActionWindow* w = OpenBlank();
    ASSERT_TRUE(w);
    w->SetMessageText("one\ntwo");
    EXPECT_EQ(w->text, "one\r\ntwo\r\nBob");
    EXPECT_EQ(w->send_text->toPlainText(), "one\ntwo\nBob");
    EXPECT_FALSE(w->changes_made);
}

TEST_F(UserActionDrafts, AForwardCarriesTheAttachmentsAsOneLine) {
    TUserActionWindow* w = Open(WithFiles(FromAnn(12)), false, true);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Subject->text().toStdString(), "Roses") << "a forward keeps the subject";
    ASSERT_EQ(w->Attachments->count(), 1);
    EXPECT_EQ(w->Attachments->item(0)->text().toStdString(), "a.txt, b.pdf");
    EXPECT_EQ(w->forward_attachments, "a.txt, b.pdf");
    EXPECT_EQ(w->forward_attachments_mid, 12);
}

TEST_F(UserActionDrafts, AReopenedDraftKeepsItsIdTextSubjectAndFiles) {
    struct Row {
        int mid;
        std::vector<std::string> lines;
    } rows[] = {{99999999, {"a.txt, b.pdf"}}, {100000004, {"a.txt", "b.pdf"}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mid);
        message d = WithFiles(FromAnn(r.mid));
        d.msg_type = 3;
        d.to_display = "Ann";
        d.body = "one\ntwo";
        d.priority = -1;
        TUserActionWindow* w = Open(d, false, false);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->draft_mid, r.mid);
        EXPECT_EQ(w->send_text->toPlainText(), "one\ntwo");
        EXPECT_EQ(w->Subject->text().toStdString(), "Roses") << "no second prefix for a draft";
        EXPECT_EQ(w->Priority->currentIndex(), 0);
        std::vector<std::string> lines;
        for (int i = 0; i < w->Attachments->count(); i++) lines.push_back(w->Attachments->item(i)->text().toStdString());
        EXPECT_EQ(lines, r.lines);
        EXPECT_FALSE(w->changes_made);
    }
}

TEST_F(UserActionDrafts, CtrlDSavesALocalDraftOfflineAndTheNextOneReplacesIt) {
    TMain_Menu::SetConnected(false);
    Prefs().save_messages_to_disk = 1;
    MessageCacheSetUser("127.0.0.1:8132-ann");
    OwnUser() = Ann();
    message blank;
    QPointer<TUserActionWindow> w = Open(blank, false, false);
    ASSERT_TRUE(w);
    w->show();
    QTest::keyClicks(w->send_text, "later");
    w->SaveDraft1->trigger();
    EXPECT_EQ(w->status->Panels()[0].text, "Draft saved");
    EXPECT_EQ(w->draft_mid, 100000001) << "the first local draft";
    ASSERT_GE(TMain_Menu::GetMessageIndex(100000001), 0);
    message saved = messagesi(TMain_Menu::GetMessageIndex(100000001));
    EXPECT_EQ(saved.msg_type, 3);
    EXPECT_EQ(saved.body, "later");
    EXPECT_EQ(saved.to_display, "Ann");
    EXPECT_FALSE(w->changes_made);

    QTest::keyClicks(w->send_text, " on");
    w->SaveDraft();
    EXPECT_EQ(w->draft_mid, 100000002);
    EXPECT_LT(TMain_Menu::GetMessageIndex(100000001), 0) << "the draft it replaces leaves the list";
    EXPECT_GE(TMain_Menu::GetMessageIndex(100000002), 0);

    Prefs().save_messages_to_disk = 0;
    QTest::keyClicks(w->send_text, "!");
    w->SaveDraft();
    EXPECT_NE(w->status->Panels()[0].text.find("You must have enabled"), std::string::npos);
    EXPECT_TRUE(w->changes_made);
    EXPECT_EQ(w->draft_mid, 100000002);

    // A records file that cannot be written: told, and the last draft stays the window's.
    Prefs().save_messages_to_disk = 1;
    const std::string dat = MessageCacheFile("messages.dat");
    MessageCacheWriteAll();  // closes the append stream
    ASSERT_EQ(std::remove(dat.c_str()), 0);
    ASSERT_EQ(mkdir(dat.c_str(), 0700), 0);
    w->SaveDraft();
    EXPECT_EQ(w->status->Panels()[0].text.find("*Message draft could not be saved - Can't save to "), 0u)
        << w->status->Panels()[0].text;
    EXPECT_EQ(w->draft_mid, 100000002);
    EXPECT_TRUE(w->changes_made);
    EXPECT_GE(TMain_Menu::GetMessageIndex(100000002), 0);
    MessageCacheClear();
}

namespace {
class UserActionDraftOnServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        SetModalHook(nullptr);
        TMain_Menu::SetConnected(false);
        MessagesClear();
        cltest::ResetUserState();
        cltest::ControllerOnServer::TearDown();
    }
};
}  // namespace

TEST_F(UserActionDraftOnServer, ADraftSavedOnTheServerIsADraftRecordAndKeepsTheWindow) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    TMain_Menu::SetConnected(true);
    user self;
    self.hid = main->GetMainHid();
    self.uid = kEmailUid;
    self.display = "user1";
    message blank;
    QPointer<TUserActionWindow> w = qobject_cast<TUserActionWindow*>(
        main->OpenUserWindowWithMessage(self, blank, false, false, 0, {}, false));
    ASSERT_TRUE(w);
    w->send_text->setPlainText("kept for later");
    w->draft_mid = 100000007;  // a local draft before: never named to the server
    message local = blank;
    local.mid = w->draft_mid;
    local.msg_type = 3;
    MessagesAdd(local);
    w->SaveDraft();
    ASSERT_TRUE(nettest::pump_until([&] { return w && w->status->Panels()[0].text == "Draft saved"; }, 10000))
        << (w ? GetStatus2Text(w->status) : std::string());
    EXPECT_GT(w->draft_mid, 0);
    EXPECT_FALSE(IsLocalDraft(w->draft_mid));
    EXPECT_FALSE(w->saving_draft);
    EXPECT_TRUE(w->isVisible());
    EXPECT_LT(TMain_Menu::GetMessageIndex(100000007), 0) << "the local draft leaves the list once the server took it";
    const std::string listed = PostAndWait("&cmd=cmd_all_messages&mid_from=1");
    const message m = ParseMessage2(GetItemNoDecode(listed, "message2").c_str());
    EXPECT_EQ(m.mid, w->draft_mid) << listed;
    EXPECT_EQ(m.msg_type, 3) << listed;
}

TEST_F(UserActionDraftOnServer, AReplyWithDeleteOriginalTrashesTheOriginalOnceSentAndMarksItReplied) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_EQ(ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"),
                                  "-set_user", "bob", "bobpw"})
                  .status,
              0);
    auto sent = ktest::run_program({curl, "-sS", "--http0.9", "-m", "10", "-d",
                                    "v1=2.5a&auth_user=bob&auth_pass=bobpw&cmd=u_send_message&extra_display=user1&"
                                    "message=answer+me",
                                    server.url("/kestrum")});
    ASSERT_NE(sent.out.find("result success"), std::string::npos) << sent.out;
    ASSERT_TRUE(LogInUser1());
    Main_Menu();
    message original = ParseMessage2(GetItemNoDecode(PostAndWait("&cmd=cmd_all_messages&mid_from=1"), "message2").c_str());
    ASSERT_GT(original.mid, 0);
    original.body = "answer me";
    MessagesAdd(original);
    QPointer<TUserActionWindow> w = qobject_cast<TUserActionWindow*>(
        main->OpenUserWindowWithMessage(original.from, original, true, false, 0, {}, false));
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->DeleteOriginal->isChecked());
    std::vector<std::string> asked;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        return ModalAnswer{2, ""};  // "No": bob stays no friend
    });
    w->send_text->setPlainText("done");
    w->SendMessage();
    ASSERT_TRUE(nettest::pump_until(
        [&] {
            const int i = TMain_Menu::GetMessageIndex(original.mid);
            return i >= 0 && messagesi(i).is_trash;
        },
        20000))
        << "the original went to the trash once the reply was sent";
    EXPECT_TRUE(messagesi(TMain_Menu::GetMessageIndex(original.mid)).is_replied) << "and it is marked replied";
    EXPECT_EQ(asked.size(), 1u) << "bob, no friend, was asked about once";
    FreeMain_Menu();
}
