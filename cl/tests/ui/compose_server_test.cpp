// The article compose window against a real kestrumsvr: a new article is
// posted, listed by the server and closes the window; a draft saved on the
// server gives its id, which the post then names, and a local draft (no
// connection) joins the list and leaves it when the next one replaces it.
#include "controller_env.h"
#include "core/compose.h"
#include "core/controller.h"
#include "core/message_cache.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "net/connection_state.h"
#include "ui/discussions/MivraComposeMessage.h"

#include <QApplication>
#include <QPointer>
#include <sstream>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Only tests that talk to the server call start_server_with_user1 and LogInUser1, and they do it
// themselves. The others fill a group by hand and check what the window does on its own, so SetUp
// must not count on a login.
class ComposeServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        // The preferences and the message list are shared by the tests, so each test starts from
        // defaults and an empty list whatever ran before it.
        Prefs().SetDefaults();
        MessagesClear();
    }
    void TearDown() override {
        // The windows are gathered before the first is deleted, and as QPointers: if deleting one
        // takes another with it, that entry turns null and its delete does nothing. They go before
        // the message list is cleared and the base class is torn down.
        std::vector<QPointer<ui::TComposeMessage>> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ui::TComposeMessage*>(w)) open.emplace_back(c);
        for (auto& c : open) delete c.data();
        TMain_Menu::SetConnected(false);
        MessagesClear();
        MessageCacheClear();  // the local draft test's user, also when it stopped early
        Prefs().SetDefaults();
        ControllerOnServer::TearDown();
    }
    // The group "Garden Club" made by user1, the first user (the administrator).
    group MakeGroup() {
        // The group's id is not read from the reply. It is taken to be 1, which holds for the
        // first group on a fresh server, so a test can call this once. The check is an EXPECT
        // because an ASSERT cannot be used in a function that returns a value.
        const std::string made = PostAndWait("&cmd=r_newgroup&gid=&title=Garden+Club&days=30&defaultpost=on");
        EXPECT_NE(made.find("Create new group succeeded"), std::string::npos) << made;
        group g;
        g.hid = main->GetMainHid();
        g.gid = 1;
        g.title = "Garden Club";
        return g;
    }
    // The compose window on the screen, or none.
    static ui::TComposeMessage* Shown() {
        // A posted window is hidden before it is released, so it can still be among the top-level
        // widgets. The visibility test keeps it from being taken for the next one. With two
        // windows visible the first in Qt's list would win, so tests close or delete one before
        // they open another.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ui::TComposeMessage*>(w); c && c->isVisible()) return c;
        return nullptr;
    }
    // The window is found on the screen, not handed back by the call, so the result is null when
    // nothing opened and callers assert it first.
    static ui::TComposeMessage* Open(const group& g) {
        TMain::ComposeNewMessage(g);
        return Shown();
    }
    // Reads the first panel; the reason for a refusal is in the second, read with GetStatus2Text.
    // The window is dereferenced, so a wait during which it may close has to test the pointer
    // first.
    static std::string Status(ui::TComposeMessage* w) { return w->status->Panels()[0].text; }
};

}  // namespace

TEST_F(ComposeServer, ANewArticleIsPostedListedAndTheWindowCloses) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    const group g = MakeGroup();
    // A QPointer, because the window can be deleted while events are pumped; it then reads as null
    // instead of dangling.
    QPointer<ui::TComposeMessage> w = Open(g);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle().toStdString(), "Compose new message for Garden Club");
    w->m_subject->setText("First");
    EXPECT_EQ(w->windowTitle().toStdString(), "Compose new message for Garden Club - First");
    w->m_data->setPlainText("Hello garden");
    EXPECT_TRUE(w->changes_made);
    w->PosIButton->click();
    EXPECT_FALSE(w->PosIButton->isEnabled()) << "disabled while the post is out";
    // A window that is already gone counts as success, since the status can come and the window
    // close between two looks at it.
    ASSERT_TRUE(nettest::pump_until([&] { return !w || Status(w) == "Message Posted"; }, 10000));
    ASSERT_TRUE(nettest::pump_until([&] { return !w || !w->isVisible(); }, 5000)) << "closed soon after";
    const std::string listed = PostAndWait("&cmd=group_items&gid=1");
    EXPECT_NE(listed.find("First"), std::string::npos) << listed;
}

TEST_F(ComposeServer, ArticlesAndRepliesInEveryScriptAreStoredAsTyped) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    const group g = MakeGroup();
    // Characters of two, three and four bytes in UTF-8, the emoji also being two units in a
    // QString, and one text that ends in an accented letter, where a cut by the wrong length would
    // show.
    const std::string texts[] = {"Grüße aus Köln", "Привет мир", "你好世界", "🙂 emoji", "café"};
    // The server numbers articles and replies in one sequence, so each text uses two numbers: the
    // first is article 1 and reply 2, the second 3 and 4, up to 10 for the five.
    int number = 0;
    for (const std::string& t : texts) {
        SCOPED_TRACE(t);
        QPointer<ui::TComposeMessage> w = Open(g);
        ASSERT_TRUE(w);
        w->m_subject->setText(QStr(t));
        EXPECT_EQ(StdStr(w->windowTitle()), "Compose new message for Garden Club - " + t);
        w->m_data->setPlainText(QStr(t + " text"));
        w->PosIButton->click();
        ASSERT_TRUE(nettest::pump_until([&] { return !w || Status(w) == "Message Posted"; }, 10000));
        ASSERT_TRUE(nettest::pump_until([&] { return !w || !w->isVisible(); }, 5000));
        const std::string item = PostAndWait("&cmd=group_item&gid=1&item=" + std::to_string(++number));
        // Matched from the start of the line to its end, so text added or lost on either side
        // fails too.
        EXPECT_NE(item.find("\ndata " + t + " text\r\n"), std::string::npos) << item;
        const std::string listed = PostAndWait("&cmd=group_items&gid=1");
        EXPECT_NE(listed.find("\ngroup_title " + t), std::string::npos) << listed;

        // A reply quotes the article as it was typed, under a title of its own.
        ArticleItem article{g};
        // The article is filled by hand, not read back from the server, but its number is that of
        // the one just posted, so the reply answers an article that exists.
        article.hid = g.hid;
        article.gid = g.gid;
        article.item_num = number;
        article.title = t;
        article.from.display = "Ann";
        article.date = "Jan 5 2026";
        article.content = t + " text";
        TMain::ComposeNewMessage(g, &article);
        QPointer<ui::TComposeMessage> reply = Shown();
        ASSERT_TRUE(reply);
        EXPECT_EQ(StdStr(reply->m_subject->text()), "Re: " + t);
        EXPECT_NE(StdStr(reply->m_data->toPlainText()).find(t + " text"), std::string::npos);
        // The answer is added after the quote on a line of its own, so the server's copy must hold
        // it right before a line end.
        reply->m_data->setPlainText(reply->m_data->toPlainText() + QStr("\n" + t + " answered"));
        reply->PosIButton->click();
        ASSERT_TRUE(nettest::pump_until([&] { return !reply || Status(reply) == "Message Posted"; }, 10000));
        ASSERT_TRUE(nettest::pump_until([&] { return !reply || !reply->isVisible(); }, 5000));
        const std::string answer = PostAndWait("&cmd=group_item&gid=1&item=" + std::to_string(++number));
        EXPECT_NE(answer.find(t + " answered\r\n"), std::string::npos) << answer;
    }
}

TEST_F(ComposeServer, ADraftSavedOnTheServerIsNamedByThePostThatFollows) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    // Being connected is what sends the draft to the server; without it SaveDraft makes a local
    // one, as in the next test.
    TMain_Menu::SetConnected(true);
    const group g = MakeGroup();
    QPointer<ui::TComposeMessage> w = Open(g);
    ASSERT_TRUE(w);
    w->m_subject->setText("Roses");
    w->m_data->setPlainText("Not yet");
    w->SaveDrafIButton->click();
    ASSERT_TRUE(nettest::pump_until([&] { return Status(w) == "Draft saved"; }, 10000)) << Status(w);
    // The id is 0 until a draft is saved, so a value above 0 shows that the server's answer was
    // taken over.
    EXPECT_GT(w->draft_mid, 0);
    EXPECT_FALSE(IsLocalDraft(w->draft_mid));
    EXPECT_TRUE(w->isVisible()) << "a draft save keeps the window";
    EXPECT_TRUE(w->PosIButton->isEnabled());
    EXPECT_FALSE(w->changes_made);
    const std::string drafts = PostAndWait("&cmd=cmd_all_messages&mid_from=1");
    EXPECT_NE(drafts.find("Not yet"), std::string::npos) << drafts;

    // The post names the draft, which the server then drops.
    w->m_data->setPlainText("Now ready");
    w->PostMessage();
    ASSERT_TRUE(nettest::pump_until([&] { return !w || Status(w) == "Message Posted"; }, 10000));
    // The same query found the draft's text above, so its absence now means the draft is gone and
    // not that the query misses it.
    const std::string after = PostAndWait("&cmd=cmd_all_messages&mid_from=1");
    EXPECT_EQ(after.find("Not yet"), std::string::npos) << after;
    EXPECT_NE(PostAndWait("&cmd=group_items&gid=1").find("Roses"), std::string::npos);
}

TEST_F(ComposeServer, LocalDraftsReplaceEachOtherAndNeedLocalCopies) {
    TMain_Menu::SetConnected(false);
    group g;
    g.hid = 1;
    g.gid = 7;
    g.title = "Garden Club";
    QPointer<ui::TComposeMessage> w = Open(g);
    ASSERT_TRUE(w);
    // Set after the window opened: the preference counts at the time of the save. A refused save
    // leaves the id at 0 and the changes marked, so the text is not taken for saved.
    Prefs().save_messages_to_disk = 0;
    w->m_data->setPlainText("kept here");
    w->SaveDraft();
    EXPECT_NE(Status(w).find("You must have enabled"), std::string::npos);
    EXPECT_EQ(w->draft_mid, 0);
    EXPECT_TRUE(w->changes_made);

    Prefs().save_messages_to_disk = 1;
    MessageCacheSetUser("127.0.0.1:8132-ann");
    w->SaveDraft();
    EXPECT_EQ(Status(w), "Draft saved");
    // Kept as a copy, because the next save gives the window a new id.
    const int first = w->draft_mid;
    EXPECT_TRUE(IsLocalDraft(first));
    ASSERT_GE(TMain_Menu::GetMessageIndex(first), 0);
    // Read only before the next save, which takes this entry out of the list.
    const message& m = messagesi(TMain_Menu::GetMessageIndex(first));
    EXPECT_EQ(m.msg_type, 3);
    EXPECT_EQ(m.to_group, "-1") << "a new article";
    EXPECT_EQ(m.real_to_uid, "7");
    w->m_data->setPlainText("kept here, more");
    w->SaveDraft();
    EXPECT_EQ(w->draft_mid, first + 1);
    EXPECT_LT(TMain_Menu::GetMessageIndex(first), 0) << "the draft it replaces leaves the list";
    EXPECT_GE(TMain_Menu::GetMessageIndex(first + 1), 0);
    MessageCacheClear();
}

TEST_F(ComposeServer, AnEditOfOnesOwnArticleSavesItUnderItsNumber) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    const group g = MakeGroup();
    QPointer<ui::TComposeMessage> w = Open(g);
    ASSERT_TRUE(w);
    w->m_subject->setText("First");
    w->m_data->setPlainText("Hello garden");
    w->PostMessage();
    ASSERT_TRUE(nettest::pump_until([&] { return !w || Status(w) == "Message Posted"; }, 10000));
    // Waits for the deletion, not just the hiding, so that any window found from here on belongs
    // to the edit.
    ASSERT_TRUE(nettest::pump_until([&] { return w.isNull(); }, 5000)) << "the controller releases it";

    ArticleItem item{g};
    item.hid = g.hid;
    item.gid = g.gid;
    item.item_num = 1;
    item.title = "First";
    item.from.display = "user1";
    TMain::EditGroupMessage(g, &item);
    EXPECT_EQ(Shown(), nullptr) << "an article whose text has not come opens nothing";
    item.content = "Hello garden";
    TMain::EditGroupMessage(g, &item);
    QPointer<ui::TComposeMessage> e = Shown();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->windowTitle().toStdString(), "Editing message to Garden Club from user1");
    EXPECT_EQ(e->PosIButton->text().toStdString(), "Save");
    EXPECT_FALSE(e->MainTabs->isTabVisible(e->MainTabs->indexOf(e->AttachmentTab))) << "an edit sends no files";
    EXPECT_EQ(e->m_data->toPlainText().toStdString(), "Hello garden");
    EXPECT_FALSE(e->changes_made);
    e->m_data->setPlainText("Hello garden, again");
    e->PostMessage();
    EXPECT_EQ(Status(e), "Saving Message");
    ASSERT_TRUE(nettest::pump_until([&] { return !e || Status(e) == "Message Posted"; }, 10000))
        << (e ? GetStatus2Text(e->status) : std::string());
}

TEST_F(ComposeServer, AReopenedReplyDraftKeepsTheArticleItAnswers) {
    struct Row {
        std::string to_group;
        int article;
    };
    // A draft keeps the article it answers in to_group, negated and one further from zero: "-6"
    // gives article 5. "-1" is a new article and gives -1, not 0.
    for (Row r : {Row{"-6", 5}, Row{"-1", -1}}) {
        SCOPED_TRACE(r.to_group);
        message d;
        d.mid = 100000003;
        d.msg_type = 3;
        d.real_to_hid = "1";
        d.real_to_uid = "7";
        d.to_group = r.to_group;
        d.to_display = "Garden Club";
        d.subject = "Re: Roses";
        d.body = "line one\nline two";
        // The order matters: the window is built from the draft, then told which draft it holds,
        // and only then opened. The first call returns null for a message that is no discussion
        // draft, so its result is checked before use.
        ui::TComposeMessage* w = GroupComposeFromInstantMessage(d);
        ASSERT_TRUE(w);
        w->SetDraftMessage(d);
        GroupComposeFromInstantMessageOpen(w);
        EXPECT_EQ(w->article_number, r.article);
        EXPECT_EQ(w->draft_mid, 100000003);
        EXPECT_EQ(w->m_subject->text().toStdString(), "Re: Roses");
        EXPECT_EQ(w->windowTitle().toStdString(), "Compose new message for Garden Club - Re: Roses");
        EXPECT_FALSE(w->changes_made);
        delete w;
    }
    message none;
    none.real_to_hid = "1";
    none.real_to_uid = "7";
    none.to_group = "3";
    EXPECT_EQ(GroupComposeFromInstantMessage(none), nullptr) << "no discussion draft";
}

TEST_F(ComposeServer, AReplyQuotesTheArticleAndPutsTheCaretBelowItWhenAsked) {
    group g;
    g.hid = 1;
    g.gid = 7;
    g.title = "Garden Club";
    ArticleItem item{g};
    item.hid = 1;
    item.gid = 7;
    item.item_num = 4;
    // The lower-case prefix must be recognised as well, or the subject would become "Re: re:
    // Roses".
    item.title = "re: Roses";
    item.from.display = "Ann";
    item.date = "Jan 5 2026";
    item.content = "They bloom";
    Prefs().discussion_signature = "Bob";
    for (bool below : {false, true}) {
        SCOPED_TRACE(below);
        Prefs().reply_below = below;
        TMain::ComposeNewMessage(g, &item);
        ui::TComposeMessage* w = Shown();
        ASSERT_TRUE(w);
        EXPECT_EQ(w->article_number, 4);
        EXPECT_EQ(w->m_subject->text().toStdString(), "re: Roses") << "no second prefix";
        const compose_text t = ComposeReplyText("Jan 5 2026", "Ann", "They bloom", "Bob", below, false);
        // The composed text ends its lines with \r\n while the text box holds \n alone, so the
        // expected text is converted before it is compared.
        EXPECT_EQ(w->m_data->toPlainText(), QString::fromStdString(t.text).replace("\r\n", "\n"));
        // The caret is an offset into the \r\n text and has to be converted as well: after
        // "ab\r\n" it is 4 there but 3 in the box.
        EXPECT_EQ(w->m_data->textCursor().position(), TextBoxPosition(t.text.substr(0, t.caret)));
        EXPECT_EQ(below, w->m_data->textCursor().position() > 0);
        EXPECT_FALSE(w->changes_made);
        // Left open, this window could be the one Shown finds in the next round.
        delete w;
    }
    Prefs().discussion_signature.clear();
}

TEST_F(ComposeServer, ARefusedPostSaysWhyAndKeepsTheWindowAsItWas) {
    ktest::TempDir dir;
    ktest::write_file(dir.file("a.txt"), "A");
    ktest::write_file(dir.file("b.txt"), "B");
    group g;
    g.hid = 1;
    g.gid = 7;
    g.title = "Garden Club";
    // Each row fails a different check: two listed files against a limit of 1, a typed name with
    // no file, a pattern without a match, and an empty text. blank_refused does two things: it
    // makes the server's values demand content and leaves the text box empty.
    struct Row {
        std::string listed, pending;
        bool blank_refused;
        std::string second_panel;
    } rows[] = {
        {"a.txt b.txt", "", false, "Maximum number of attachments is 1. Try removing some"},
        {"", "missing.txt", false, "Could not find attachment (" + dir.file("missing.txt") + ")"},
        {"", "*.none", false, "No matching file names"},
        {"", "", true, "You must specify some content for the article"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.second_panel);
        Controller().ser.max_attachments = 1;
        Controller().ser.article_content = r.blank_refused;
        QPointer<ui::TComposeMessage> w = Open(g);
        ASSERT_TRUE(w);
        std::istringstream files(r.listed);
        for (std::string f; files >> f;) w->Attachments->addItem(QStr(dir.file(f)));
        // The name stays in the box and is not added to the list, so the post itself has to look
        // it up.
        if (!r.pending.empty()) w->attach_name->setText(QStr(dir.file(r.pending)));
        if (!r.blank_refused) w->m_data->setPlainText("text");
        w->PostMessage();
        // No events are pumped before these checks, so the refusal comes within PostMessage
        // itself. The reason goes to the second panel while the first keeps its text, and the
        // button is enabled again for another try.
        EXPECT_EQ(GetStatus2Text(w->status), r.second_panel);
        EXPECT_EQ(Status(w), "Posting Message");
        EXPECT_TRUE(w->PosIButton->isEnabled());
        delete w.data();
    }
    // A pattern's matches all join the list; the post then goes out.
    QPointer<ui::TComposeMessage> w = Open(g);
    ASSERT_TRUE(w);
    // Raised after the window opened, so the limit is read at the post. The pattern gives a.txt
    // and b.txt, which the earlier limit of 1 would refuse. The last row's demand for content
    // still holds and is met by the text.
    Controller().ser.max_attachments = 10;
    w->attach_name->setText(QStr(dir.file("*.txt")));
    w->m_data->setPlainText("text");
    w->PostMessage();
    EXPECT_EQ(w->Attachments->count(), 2);
    EXPECT_TRUE(w->attach_name->text().isEmpty());
    EXPECT_FALSE(w->PosIButton->isEnabled()) << "sent";
    // The limits were written straight into the controller's values, so they are put back to their
    // defaults.
    Controller().ser = server_values{};
}
