// A discussion group on a real kestrumsvr: its window opens once per group,
// lists the articles, shows the selected one ("{Downloading message
// content}" until its text comes, then the text with its header lines),
// takes the tree's one-key commands only on a real article, saves what is
// shown, forgets an edited article's text, and withdraws its waits when it
// closes before the server answers; its Files tab lists the files posted
// from the web, and its search reloads the tab in front.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/article_item.h"
#include "core/controller.h"
#include "core/group_open.h"
#include "core/prefs.h"
#include "core/reply.h"
#include "forms/linkview.h"
#include "forms/modal.h"
#include "forms/popup.h"
#include "forms/status.h"
#include "forms/qtext.h"
#include "net/deferred.h"
#include "testsupport.h"
#include "ui/discussions/MivraComposeMessage.h"
#include "ui/discussions/MivraDiscussionExample.h"
#include "ui/discussions/MivraGroupMessage.h"
#include "ui/main/MivraMain.h"

#include <QMenu>
#include <QPointer>
#include <QTreeWidgetItem>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace cl;

namespace {

// Runs each test against a server of its own, with the controller and main window supplied by the
// base class. The helpers log in, post the articles and open the group's window; the tests then
// drive that window directly and pump events until the server's answers have come.
class DiscussionServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        TLogin::PendingCallsInit();
    }
    void TearDown() override {
        // Test hooks capture locals by reference, and a failed ASSERT leaves a test before its own
        // reset. The hook therefore has to go before anything here could ask a question.
        SetModalHook(nullptr);
        // The preferences are shared by the tests, and one of them turns this off, so it is put
        // back for the next.
        Prefs().discussion_close_articles = 1;
        ControllerOnServer::TearDown();
        // Destroyed after the base class has shut down, so the pending calls still exist while
        // that happens.
        TLogin::PendingCallsDestroy();
    }
    // Read anew at each call, so a failure message shows the log up to that moment.
    std::string Log() { return ktest::read_file(server.dir.file("client.log")); }
    // user1 logged in, its group "Garden Club" with two articles; the group's record.
    group GardenClub(const std::string& settings = "") {
        // Returned as it is when a step fails. Callers must check for a positive gid before using
        // the record.
        group g;
        if (!nettest::start_server_with_user1(server, settings).empty()) return g;
        LogTo(server.dir.file("client.log"));
        if (!LogInUser1()) return g;
        const int gid = GetInt(PostAndWait("&cmd=r_newgroup&gid=&title=Garden+Club&days=999"), "gid");
        // item=0 starts a new thread, while an article's number there posts a reply to it.
        // Articles count from 1, so "Hello garden" is 1 and "Zucchini harvest" is 2, numbers that
        // other tests rely on.
        const std::string in = "&cmd=r_post&gid=" + std::to_string(gid) + "&item=0";
        PostAndWait(in + "&subject=Hello+garden&message=First+post");
        PostAndWait(in + "&subject=Zucchini+harvest&message=zucchini+everywhere");
        // Group windows are looked up by server and group together, so the record needs the main
        // server's hid as well as the gid.
        g.hid = main->cons->GetMainHid();
        g.gid = gid;
        g.title = "Garden Club";
        return g;
    }
    // Gives nullptr if no window came up. Otherwise it waits for two top-level rows, which replies
    // do not add to, but a timeout is not reported here: the caller has to check the rows it
    // needs.
    TDiscussionExample* Opened(const group& g) {
        TMain::ShowGroupWindow(g, false);
        TDiscussionExample* w = TMain::GetGroupWindow(g.hid, g.gid);
        if (!w) return nullptr;
        nettest::pump_until([&] { return w->message_list->topLevelItemCount() >= 2; }, 10000);
        return w;
    }
    // The search goes into replies as well and matches part of a title, returning the first hit.
    // The title passed must therefore be unambiguous; nullptr means no row has it.
    static QTreeWidgetItem* Row(TDiscussionExample* w, const std::string& title) {
        QList<QTreeWidgetItem*> found = w->message_list->findItems(QStr(title), Qt::MatchContains | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    static std::vector<std::string> Headers(TDiscussionExample* w) {
        std::vector<std::string> out;
        for (int i = 0; i < w->ArticleHeaders->count(); i++) out.push_back(StdStr(w->ArticleHeaders->item(i)->text()));
        return out;
    }
    static std::string Pane(TDiscussionExample* w) { return StdStr(w->m_data->toPlainText()); }
    // CloseWindow does not have to destroy the window at once, so events are pumped until the
    // QPointer turns null. After this w must not be used again.
    void Close(TDiscussionExample* w) {
        QPointer<TDiscussionExample> closing(w);
        main->CloseWindow(w);
        EXPECT_TRUE(nettest::pump_until([&] { return closing.isNull(); }, 5000));
    }
    // Counts the main window's own records, since a lookup by group would return one window even
    // if a second had been opened.
    int DiscussionWindows() const {
        int n = 0;
        for (const ui::window& w : main->windows) n += w.wind_type == ui::kWindowDiscussion;
        return n;
    }
};

TEST_F(DiscussionServer, TheGroupOpensOnceAndShowsTheSelectedArticleWhenItsTextComes) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(StdStr(w->windowTitle()), "Discussion - Garden Club");
    ASSERT_EQ(w->message_list->topLevelItemCount(), 2) << Log();
    EXPECT_EQ(StdStr(w->ItemCount->text()), "2 Items (2 unread)");
    // Opened again: the same window comes forward.
    TMain::ShowGroupWindow(g, false);
    EXPECT_EQ(TMain::GetGroupWindow(g.hid, g.gid), w);
    EXPECT_EQ(DiscussionWindows(), 1);
    // Nothing selected: the introduction, which is no article.
    EXPECT_TRUE(Headers(w).empty());
    EXPECT_FALSE(w->SaveArticleItem->isEnabled());
    EXPECT_FALSE(w->ReplyToGroupButton->isEnabled());

    QTreeWidgetItem* row = Row(w, "Zucchini harvest");
    ASSERT_NE(row, nullptr);
    // Selecting the row makes its article current and starts the fetch. No events are pumped
    // before the next checks, so they see the state in which the text is still awaited.
    w->message_list->setCurrentItem(row);
    ASSERT_NE(w->current_item, nullptr);
    // Kept separately because current_item follows the selection, while the waits below are about
    // this one article.
    ArticleItem* a = w->current_item;
    EXPECT_EQ(a->title, "Zucchini harvest");
    EXPECT_EQ(Pane(w), "{Downloading message content}");
    EXPECT_FALSE(a->is_read) << "read only once its text is there";
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    EXPECT_EQ(Pane(w), "zucchini everywhere");
    const std::vector<std::string> lines = Headers(w);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Subject: Zucchini harvest");
    // The author and the time differ from run to run, so these lines are checked by their
    // beginnings: rfind from position 0 finds a match only at the very start.
    EXPECT_EQ(lines[1].rfind("From: ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Date: ", 0), 0u);
    EXPECT_EQ(w->MessageTopPanel->height(), 44);
    EXPECT_TRUE(a->is_read);
    EXPECT_TRUE(w->article_shown);
    EXPECT_TRUE(w->SaveArticleItem->isEnabled());

    // Saved through the save dialog: header lines, an empty line, the text.
    const std::string path = server.dir.file("a.txt");
    std::string suggested;
    // Only the save dialog gets a path. Any other question receives the default answer and leaves
    // suggested alone.
    SetModalHook([&](const ModalQuestion& q) {
        ModalAnswer answer;
        if (q.kind == "save") suggested = q.text, answer.text = path;
        return answer;
    });
    w->SaveArticleItem->trigger();
    EXPECT_EQ(suggested, "Zucchini harvest");
    const std::string saved = ktest::read_file(path);
    EXPECT_EQ(saved.rfind("Subject: Zucchini harvest\r\nFrom: ", 0), 0u) << saved;
    EXPECT_NE(saved.find("\r\nDate: "), std::string::npos) << saved;
    const std::string tail = "\r\n\r\nzucchini everywhere";
    // Checked first because the subtraction below is unsigned and would wrap around for a file
    // shorter than the tail.
    ASSERT_GE(saved.size(), tail.size());
    EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail);
    // The texts of articles stay out of the log.
    const std::string log = Log();
    // The article was posted as "zucchini+everywhere", so the request in the log does not match.
    // The spelling with a space is that of the decoded text.
    const size_t leak = log.find("zucchini everywhere");
    // A failure prints up to 300 characters before the leak. The min keeps the start from going
    // below zero: a leak at 120 prints from 0, one at 1000 from 700. With no leak the start is 0,
    // since npos is no usable position.
    EXPECT_EQ(leak, std::string::npos) << log.substr(leak == std::string::npos ? 0 : leak - std::min<size_t>(leak, 300), 400);
    Close(w);
    EXPECT_EQ(TMain::GetGroupWindow(g.hid, g.gid), nullptr);
    server.stop();
}

TEST_F(DiscussionServer, TheTreeKeysActOnlyOnARealArticle) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    // With no row selected this makes the introduction the current item. It is an ArticleItem too,
    // so item_num -1 is what tells it from a real article.
    w->ShowItem();  // nothing selected: the introduction
    ASSERT_NE(w->current_item, nullptr);
    EXPECT_EQ(w->current_item->item_num, -1);
    // False means the key was not consumed and is left to the tree's normal handling.
    for (char key : {'r', 'R', 'w', 'W', 'k', 'K'}) EXPECT_FALSE(w->message_listKeyPress(key)) << key;
    EXPECT_FALSE(w->current_item->is_read);

    QTreeWidgetItem* row = Row(w, "Hello garden");
    ASSERT_NE(row, nullptr);
    w->message_list->setCurrentItem(row);
    ArticleItem* a = w->current_item;
    // The article becomes read when its text arrives, which is the state the key sequence below
    // starts from.
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    ASSERT_TRUE(a->is_read);
    struct key_case {
        char key;
        bool consumed;
    };
    // The order matters: r changes the read state and R changes it back, so the article must end
    // as read. x is no command, and w and k are consumed without touching that state.
    for (const key_case& c : std::vector<key_case>{{'r', true}, {'x', false}, {'R', true}, {'w', true}, {'k', true}})
        EXPECT_EQ(w->message_listKeyPress(c.key), c.consumed) << c.key;
    EXPECT_TRUE(a->is_read) << "r then R: back to read";
    // The Article menu offers the same commands for the real article only.
    w->Article1Click();
    // Article1Click brings the items up to date with the current article, so it has to run before
    // they are examined. The caption names what a click would do, hence "Mark as Unread" for an
    // article that is read.
    EXPECT_TRUE(w->ReadMenu->isEnabled());
    EXPECT_EQ(StdStr(w->ReadMenu->text()), "Mark as Unread");
    w->IntroductionMenuClick();
    // The current item is the introduction again, so the next Article1Click must turn off what it
    // enabled before.
    EXPECT_EQ(w->current_item->item_num, -1);
    w->Article1Click();
    EXPECT_FALSE(w->ReadMenu->isEnabled());
    EXPECT_FALSE(w->WatchThreadMenu->isEnabled());
    Close(w);
    server.stop();
}

TEST_F(DiscussionServer, AnEditedArticlesTextIsFetchedAgainAndARefreshListsNewArticles) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    w->message_list->setCurrentItem(Row(w, "Hello garden"));
    ArticleItem* a = w->current_item;
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    // Drops the text but keeps the ArticleItem, so a stays valid and merely counts as not
    // downloaded.
    TMain::GroupClearCachedArticleContent(g.hid, g.gid, a->item_num);
    EXPECT_FALSE(a->Downloaded());
    TMain::GroupClearCachedArticleContent(g.hid, g.gid + 1, a->item_num);  // no such window: nothing
    // Showing the article again finds no text, so the placeholder returns and a new fetch starts.
    w->ReselectMessage();
    EXPECT_EQ(Pane(w), "{Downloading message content}");
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    // The article was not really changed on the server, so the second fetch brings the same text.
    EXPECT_EQ(Pane(w), "First post");

    // Posted past the window, which learns of it through the refresh. With item=0 it becomes a
    // thread of its own, so the top-level count goes from 2 to 3.
    PostAndWait("&cmd=r_post&gid=" + std::to_string(g.gid) + "&item=0&subject=Beans&message=many+beans");
    TMain::GroupRefresh(g.hid, g.gid);
    ASSERT_TRUE(nettest::pump_until([&] { return w->message_list->topLevelItemCount() >= 3; }, 10000)) << Log();
    EXPECT_NE(Row(w, "Beans"), nullptr);
    Close(w);
    server.stop();
}

TEST_F(DiscussionServer, ClosingBeforeTheTextComesWithdrawsTheWindowsWait) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    w->message_list->setCurrentItem(Row(w, "Zucchini harvest"));
    ASSERT_NE(w->current_item, nullptr);
    // Both checks make sure a fetch is really under way with the window as its one waiter.
    // Otherwise the close below would have nothing to withdraw.
    EXPECT_TRUE(w->current_item->downloading);
    EXPECT_EQ(w->current_item->waiters.size(), 1u);
    // Closed at once: the fetch is withdrawn, no answer reaches the freed window.
    Close(w);
    // Gives a late answer time to arrive. If the window's wait were still registered, the answer
    // would be delivered to freed memory.
    nettest::pump_for(300);
    EXPECT_EQ(TMain::GetGroupWindow(g.hid, g.gid), nullptr);
    server.stop();
}


// The fifth field of every item_data line of the group's list as the
// server holds it (what `awk -F'[ :]' '{print $6}'` prints of the lines
// with \c turned into ':'), one per article.
std::vector<std::string> ReadFields(const std::string& body) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < body.size()) {
        std::size_t end = body.find('\n', at);
        // The last line may lack its newline; at then moves past the end and the loop stops.
        if (end == std::string::npos) end = body.size();
        std::string line = body.substr(at, end - at);
        at = end + 1;
        // Lines may end in CR LF, and a CR left in place would become part of the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("item_data ", 0) != 0) continue;
        // Each pass shortens the line by one character, so the loop ends.
        for (std::size_t c; (c = line.find("\\c")) != std::string::npos;) line.replace(c, 2, ":");
        std::vector<std::string> fields;
        std::string field;
        for (char ch : line) {
            // Two separators in a row give an empty field instead of being merged, which keeps the
            // positions of later fields fixed.
            if (ch == ' ' || ch == ':') {
                fields.push_back(field);
                field.clear();
            } else {
                field += ch;
            }
        }
        // The last field has no separator after it, so it is added here.
        fields.push_back(field);
        // Index 0 is the word "item_data", which makes index 5 the fifth value: "item_data
        // a:b:c:d:e" yields "e". A shorter line adds an empty text, so the result still has one
        // entry per article.
        out.push_back(fields.size() > 5 ? fields[5] : "");
    }
    return out;
}

TEST_F(DiscussionServer, MarkingTheWholeGroupReadReachesTheServerInOneRequest) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    const std::string list = "&cmd=group_items&gid=" + std::to_string(g.gid);
    EXPECT_EQ(ReadFields(PostAndWait(list)), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(w->MarkAllReadMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    w->MarkAllReadMenu->trigger();
    // The window counts at once, without waiting for the server, so this passes before any answer
    // has come.
    EXPECT_EQ(StdStr(w->ItemCount->text()), "2 Items (0 unread)");
    // The server's own list is asked again until it agrees, because the window's count says
    // nothing about whether the request arrived.
    EXPECT_TRUE(nettest::pump_until([&] { return ReadFields(PostAndWait(list)) == std::vector<std::string>{"1", "1"}; },
                                    10000))
        << Log();
    EXPECT_NE(Log().find("cmd_set_read=cmd_set_read"), std::string::npos);
    // The way back is checked in the same two places: the window at once, then the server's list.
    w->MarkAllUnreadMenu->trigger();
    EXPECT_EQ(StdStr(w->ItemCount->text()), "2 Items (2 unread)");
    EXPECT_TRUE(nettest::pump_until([&] { return ReadFields(PostAndWait(list)) == std::vector<std::string>{"0", "0"}; },
                                    10000))
        << Log();
    Close(w);
    server.stop();
}

// The popup of a row: what the article allows before and after its text
// came; deleting it is asked first and "&No" leaves it on the server.
TEST_F(DiscussionServer, ThePopupFollowsTheArticleAndADeleteIsAskedFirst) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    w->show();
    QTreeWidgetItem* row = Row(w, "Hello garden");
    ASSERT_NE(row, nullptr);
    // Opens the popup in the middle of the row, notes its captions and hides it. The shared menu
    // keeps its entries after hiding, which is why the loops further down can still trigger them.
    auto popup = [&] {
        const QPoint at = w->message_list->visualItemRect(row).center();
        w->MessageListPopup(at.x(), at.y());
        std::vector<std::string> captions;
        for (MMenuItem* e : MenuItems(SharedPopupMenu())) captions.push_back(e->Caption());
        if (QMenu* m = SharedPopupMenu()) m->hide();
        return captions;
    };
    std::vector<std::string> got = popup();
    EXPECT_EQ(w->message_list->currentItem(), row) << "the row is selected first";
    ArticleItem* a = w->current_item;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(w->popup_item, a);
    // The text may already have come by now, so what holds only without it is checked only while
    // it is missing.
    if (!a->Downloaded()) {
        EXPECT_EQ(std::find(got.begin(), got.end(), "Delete from Server"), got.end());
        EXPECT_EQ(std::find(got.begin(), got.end(), "&Reply to discussion group"), got.end());
    }
    if (!a->Downloaded()) {
        w->PostMenuClick();
        EXPECT_FALSE(w->ReplyMenu->isEnabled()) << "no reply before the text is there";
        EXPECT_FALSE(w->ReplyToSenderMenu->isEnabled());
    }
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    // The menu's items are set when it is opened, so it has to be opened again after the text has
    // come.
    w->PostMenuClick();
    EXPECT_TRUE(w->ReplyMenu->isEnabled());
    EXPECT_TRUE(w->ReplyToSenderMenu->isEnabled());
    // Starting a new thread depends on the right to post in the group, not on the selected
    // article.
    EXPECT_EQ(w->NewPostMenu->isEnabled(), w->items.can_post);
    // The first popup was built before the text was there, and its entries do not change
    // afterwards, so a new one is needed.
    got = popup();
    for (const char* caption : {"&Open in Separate Window", "&Reply to discussion group", "Mark as Unread",
                                "Watch Thread", "Ignore Thread", "Edit", "Download Entire &Thread Headers",
                                "Delete from Server"})
        EXPECT_NE(std::find(got.begin(), got.end(), caption), got.end()) << caption;

    // "Edit" opens the compose window on the article.
    auto composing = [&] {
        int n = 0;
        for (const ui::window& win : main->windows) n += win.wind_type == ui::kWindowCompose;
        return n;
    };
    // Compared as a difference, so compose windows that are already open do not matter.
    const int before = composing();
    for (MMenuItem* e : MenuItems(SharedPopupMenu()))
        if (e->Caption() == "Edit") e->trigger();
    EXPECT_EQ(composing(), before + 1);

    // Watch through the popup's entry: the thread's flag at once.
    for (MMenuItem* e : MenuItems(SharedPopupMenu()))
        if (e->Caption() == "Watch Thread") e->trigger();
    // Set without pumping any events, so it does not wait for the server's answer.
    EXPECT_TRUE(a->is_watching);

    std::vector<std::string> asked;
    // The hook reads this by reference: 0 refuses, and setting it to 1 below makes the same hook
    // agree.
    int answer = 0;
    SetModalHook([&](const ModalQuestion& q) {
        asked.push_back(q.text);
        ModalAnswer r;
        r.result = answer;
        return r;
    });
    // Asks the server for the article itself, so the outcome does not rest on what the window
    // believes.
    const std::string item = "&cmd=group_item&gid=" + std::to_string(g.gid) + "&item=" + std::to_string(a->item_num);
    w->DeleteItem();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("permanently delete"), std::string::npos) << asked[0];
    EXPECT_FALSE(a->deleted);
    EXPECT_TRUE(a->can_del);
    // Gives a delete request sent in spite of the refusal time to take effect before the server is
    // asked.
    nettest::pump_for(300);
    EXPECT_TRUE(IsSuccess(PostAndWait(item))) << "still there after No";

    answer = 1;
    w->DeleteItem();
    EXPECT_EQ(asked.size(), 2u);
    // Marked as soon as the question is answered. Clearing can_del is what keeps a second delete
    // from asking or sending again while the first is out.
    EXPECT_TRUE(a->deleted);
    EXPECT_FALSE(a->can_del);
    w->DeleteItem();
    EXPECT_EQ(asked.size(), 2u) << "a second delete before the reply asks nothing";
    // The title changes when the server has confirmed the delete, later than the deleted flag.
    ASSERT_TRUE(nettest::pump_until([&] { return a->title == "Hello garden (Deleted)"; }, 10000)) << Log();
    EXPECT_EQ(w->status->Panels()[0].text, "Article deleted from server");
    EXPECT_FALSE(IsSuccess(PostAndWait(item)));
    // The hook refers to asked and answer, which end with this test.
    SetModalHook(nullptr);
    Close(w);
    server.stop();
}

// A rating chosen in the panel is stored by the group's server; a thread
// deleted after "&Yes" marks every article of it in the window.
TEST_F(DiscussionServer, ARatingIsStoredAndAThreadGoesWhole) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    // A reply to article 1, "Hello garden". It is the third article posted, so it gets number 3,
    // by which it is looked up below.
    const std::string reply = "&cmd=r_post&gid=" + std::to_string(g.gid) + "&item=1&subject=Re+garden&message=agreed";
    ASSERT_TRUE(IsSuccess(PostAndWait(reply)));
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem* row = Row(w, "Hello garden");
    ASSERT_NE(row, nullptr);
    w->message_list->setCurrentItem(row);
    ArticleItem* a = w->current_item;
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    // Deleting needs both rights, so without them the second half of the test would prove nothing.
    ASSERT_TRUE(a->can_del && a->can_del_thread) << "the group's maker may delete its threads";

    w->RatingComboChange(4);
    // The choice shows in the article at once; the same check after the server's reply makes sure
    // that the reply does not undo it.
    EXPECT_EQ(a->my_rating, 4);
    ASSERT_TRUE(nettest::pump_until([&] { return w->status->Panels()[0].text == "Rating submitted"; }, 10000))
        << Log();
    EXPECT_EQ(a->my_rating, 4);
    // One rating of 4 moves two counters, the one at index 0 and the one at index 4.
    EXPECT_EQ(a->rating_counts[0], 1);
    EXPECT_EQ(a->rating_counts[4], 1);

    SetModalHook([](const ModalQuestion&) {
        ModalAnswer yes;
        yes.result = 1;
        return yes;
    });
    w->DeleteThreadItem();
    // The first article of the thread is marked straight away, while the titles wait for the
    // server.
    EXPECT_TRUE(a->deleted);
    // Looked up by article number, as the reply is not the selected row.
    ArticleItem* answer = w->GetArticleItem(3);
    ASSERT_TRUE(nettest::pump_until([&] { return answer->title == "Re garden (Deleted)"; }, 10000)) << Log();
    EXPECT_EQ(a->title, "Hello garden (Deleted)");
    EXPECT_EQ(w->GetArticleItem(2)->title, "Zucchini harvest") << "another thread";
    // Two, for the first article and its one reply; the other thread is not counted.
    EXPECT_EQ(w->status->Panels()[0].text, "Deleted 2 article(s) from server");
    SetModalHook(nullptr);
    Close(w);
    server.stop();
}

// ---- The article viewer, opened from the group window and as a search hit.

std::vector<std::string> ViewerHeaders(TGroupMessage* v) {
    std::vector<std::string> out;
    for (int i = 0; i < v->Headers->count(); i++) out.push_back(StdStr(v->Headers->item(i)->text()));
    return out;
}

// Separators are left out, so an index into the result counts real entries.
std::vector<std::string> MenuTexts(QMenu* m) {
    std::vector<std::string> out;
    for (QAction* a : m->actions())
        if (!a->isSeparator()) out.push_back(StdStr(a->text()));
    return out;
}

// Counts the records, so a second viewer of the same article shows up as 2.
int ArticleWindows(const ui::TMainForm& main) {
    int n = 0;
    for (const ui::window& w : main.windows) n += w.wind_type == ui::kWindowArticle;
    return n;
}

// Waits for the viewer's destruction as the fixture's Close does for the group window. v is
// dangling afterwards.
void CloseViewer(ui::TMainForm& main, TGroupMessage* v) {
    QPointer<TGroupMessage> closing(v);
    main.CloseWindow(v);
    EXPECT_TRUE(nettest::pump_until([&] { return closing.isNull(); }, 5000));
}

// An answer a destroyed article gives its waiters: the flag says it was freed.
void Freed(void* flag, bool, int) { *static_cast<bool*>(flag) = true; }

TEST_F(DiscussionServer, TheViewerFetchesItsArticleOncePerArticleAndOffersPrintAndSave) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    // Takes the article from its row without selecting it. The group window therefore requests no
    // text, and the fetch seen below is the viewer's own.
    ArticleItem* a = w->GetGroupData(Row(w, "Zucchini harvest"));
    ASSERT_NE(a, nullptr);
    TMain::NewArticleWindow(a);
    TGroupMessage* v = TMain::FindArticleWindow(a);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(StdStr(v->windowTitle()), "Garden Club - Zucchini harvest");
    EXPECT_EQ(StdStr(v->m_data->toPlainText()), "{Downloading message content}");
    EXPECT_FALSE(v->SaveArticleItem->isEnabled());
    EXPECT_FALSE(v->ReplyToGroupButton->isEnabled());
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    EXPECT_EQ(StdStr(v->m_data->toPlainText()), "zucchini everywhere");
    EXPECT_TRUE(v->content_shown);
    EXPECT_EQ(ViewerHeaders(v).size(), 3u);
    // Three header lines of ItemHeight each, plus a margin of 5.
    EXPECT_EQ(v->TopPanel->height(), 3 * v->Headers->ItemHeight + 5);
    // The File menu: the article's own items first, enabled by the text.
    v->FormActivate();
    const std::vector<std::string> file = MenuTexts(v->File1);
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[0], "&Print Article");
    EXPECT_EQ(file[1], "&Save Article");
    EXPECT_TRUE(v->PrintArticleItem->isEnabled());
    EXPECT_TRUE(v->SaveArticleItem->isEnabled());
    EXPECT_EQ(StdStr(v->PrintArticleItem->shortcut().toString()), "Ctrl+P");
    EXPECT_TRUE(v->ReplyToSenderButton->isEnabled()) << "the author is a known user";

    // Opened again, also as another object of the same article: the one window comes forward.
    TMain::NewArticleWindow(a);
    bool freed = false;
    // A different object for the same article: with the group and the item number equal, the
    // existing viewer must be found.
    auto* same = new ArticleItem(g);
    same->item_num = a->item_num;
    // Destroying an article answers its waiters, so this entry reveals the deletion without
    // touching the freed object.
    same->waiters.push_back({&Freed, &freed, nullptr});
    // The second argument hands the article over to the call. As a viewer already exists, the
    // duplicate is deleted, and same must not be used after this line.
    TMain::NewArticleWindow(same, true);
    EXPECT_TRUE(freed) << "an owned equal article is freed at once";
    EXPECT_EQ(ArticleWindows(*main), 1);
    CloseViewer(*main, v);
    EXPECT_EQ(TMain::FindArticleWindow(a), nullptr);
    Close(w);
    server.stop();
}

// A rating given in the viewer of the article the group window shows: once
// the server took it, the group window's combo and counts show it too.
TEST_F(DiscussionServer, ARatingGivenInTheViewerReachesTheGroupWindowsPanel) {
    // Without this server setting the group shows no ratings and the panel checked below stays
    // hidden.
    const group g = GardenClub("use_group_ratings 1\n");
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    w->message_list->setCurrentItem(Row(w, "Zucchini harvest"));
    ArticleItem* a = w->current_item;
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    // Asked relative to the parent, because the group window itself need not be on screen, and
    // isVisible would then be false whatever the panel's own state.
    ASSERT_TRUE(w->RatingPanel->isVisibleTo(w->RatingPanel->parentWidget())) << "the group shows ratings";
    EXPECT_EQ(w->RatingCombo->currentIndex(), 0);
    TMain::NewArticleWindow(a);
    TGroupMessage* v = TMain::FindArticleWindow(a);
    ASSERT_NE(v, nullptr);
    v->RatingComboChange(5);
    // The viewer reports in its own status bar, and that text marks the moment when the server has
    // taken the rating.
    ASSERT_TRUE(nettest::pump_until([&] { return v->status2->Panels()[0].text == "Rating submitted"; }, 10000))
        << Log();
    EXPECT_EQ(v->RatingCombo->currentIndex(), 5);
    // The viewer was opened on the very article object the group window has selected, so both
    // combos must show the new value.
    EXPECT_EQ(w->RatingCombo->currentIndex(), 5);
    EXPECT_EQ(StdStr(w->AverageRatingLabel->text()), "(1 time)");
    EXPECT_EQ(w->current_item, a);
    CloseViewer(*main, v);
    Close(w);
    server.stop();
}

TEST_F(DiscussionServer, NextArticleAndThreadStepInTreeOrderWithoutWrap) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    // A reply to "Hello garden": the tree is Zucchini harvest, Hello garden, its reply (newest threads first).
    const std::string in = "&cmd=r_post&gid=" + std::to_string(g.gid);
    PostAndWait(in + "&item=1&subject=Re+Hello&message=hi");
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    // The steps below count on the newest threads coming first. The flag takes effect on the tree
    // when it is sorted again.
    w->tree.recent_first = 1;
    w->message_list->ResortTree();
    w->message_list->expandAll();
    w->message_list->setCurrentItem(Row(w, "Zucchini harvest"));
    ArticleItem* zucchini = w->current_item;
    ASSERT_NE(zucchini, nullptr);
    TMain::NewArticleWindow(zucchini);
    TGroupMessage* v = TMain::FindArticleWindow(zucchini);
    ASSERT_NE(v, nullptr);
    // Opening the menu looks for a following article and thread and enables the items accordingly,
    // so it must run before each check of them.
    v->ArticleMenuClick();
    EXPECT_TRUE(v->NextArticleMenu->isEnabled());
    EXPECT_TRUE(v->NextThreadMenu->isEnabled());
    EXPECT_EQ(w->current_item, zucchini) << "the menu's check leaves the tree alone";

    struct step {
        bool thread;
        const char* from;
        const char* to;  // nullptr: no next, the window stays
    };
    // The rows form one walk, each starting where the previous one ended. From "Hello garden"
    // there is no later thread, but there is a next article, its reply; after "Re Hello" neither
    // exists, and the step does not wrap round to "Zucchini harvest".
    for (const step& s : std::vector<step>{{false, "Zucchini harvest", "Hello garden"},
                                           {true, "Hello garden", nullptr},
                                           {false, "Hello garden", "Re Hello"},
                                           {false, "Re Hello", nullptr},
                                           {true, "Re Hello", nullptr}}) {
        ASSERT_NE(v, nullptr) << s.from;
        ASSERT_EQ(v->article->title, s.from);
        // A successful step replaces the viewer with a new one, so the old one has to be watched
        // through a guarded pointer.
        QPointer<TGroupMessage> old(v);
        if (s.thread)
            v->NextThreadMenuClick();
        else
            v->NextArticleMenuClick();
        if (!s.to) {
            EXPECT_FALSE(old.isNull()) << s.from;
            v->ArticleMenuClick();
            EXPECT_FALSE((s.thread ? v->NextThreadMenu : v->NextArticleMenu)->isEnabled()) << s.from;
            // The viewer stayed open, so v is still right for the next row.
            continue;
        }
        EXPECT_TRUE(nettest::pump_until([&] { return old.isNull(); }, 5000)) << "the old viewer closes: " << s.from;
        ASSERT_NE(w->current_item, nullptr);
        EXPECT_EQ(w->current_item->title, s.to) << "the tree follows";
        // The old pointer is dead by now. The new viewer is found through the article the tree has
        // moved to.
        v = TMain::FindArticleWindow(w->current_item);
        ASSERT_NE(v, nullptr) << s.to;
    }
    // A viewer of an article the tree does not have selected steps nowhere.
    ArticleItem* zucchini_again = w->GetGroupData(Row(w, "Zucchini harvest"));
    // The walk left the tree on "Re Hello", so this viewer's article is not the selected one.
    TMain::NewArticleWindow(zucchini_again);
    TGroupMessage* other = TMain::FindArticleWindow(zucchini_again);
    ASSERT_NE(other, nullptr);
    other->ArticleMenuClick();
    EXPECT_FALSE(other->NextArticleMenu->isEnabled());
    EXPECT_FALSE(other->NextThreadMenu->isEnabled());
    // Called although the menu item is disabled: the handler has to check for itself, and the
    // viewer must still be there afterwards.
    other->NextArticleMenuClick();
    EXPECT_EQ(TMain::FindArticleWindow(zucchini_again), other);
    CloseViewer(*main, other);
    CloseViewer(*main, v);
    Close(w);
    server.stop();
}

TEST_F(DiscussionServer, TheGroupWindowTakesItsViewersAndCompositionsWithItWhenItsPreferenceSays) {
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    Prefs().discussion_close_articles = 1;
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    ArticleItem* a = w->GetGroupData(Row(w, "Hello garden"));
    ASSERT_NE(a, nullptr);
    TMain::NewArticleWindow(a);
    // Guarded, because closing the group window destroys the viewer without the test doing so.
    QPointer<TGroupMessage> v = TMain::FindArticleWindow(a);
    ASSERT_FALSE(v.isNull());
    // A composition belongs to the group and not to an article, so this covers the second kind of
    // window that goes with the group window.
    TMain::ComposeNewMessage(g);
    auto compositions = [&] {
        int n = 0;
        for (const ui::window& r : main->windows) n += r.wind_type == ui::kWindowCompose;
        return n;
    };
    ASSERT_EQ(compositions(), 1);
    // Neither the viewer nor the composition is closed by hand; both must go as a result of this.
    Close(w);
    EXPECT_TRUE(nettest::pump_until([&] { return v.isNull(); }, 5000)) << "the viewer went with its group";
    EXPECT_EQ(ArticleWindows(*main), 0);
    EXPECT_EQ(compositions(), 0);
    server.stop();
}

TEST_F(DiscussionServer, AViewerOutlivesItsGroupWindowAndASearchHitsAuthorIsOnlyAName) {
    Prefs().discussion_close_articles = 0;  // the viewers stay when their group window closes
    const group g = GardenClub();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    ArticleItem* a = w->GetGroupData(Row(w, "Hello garden"));
    ASSERT_NE(a, nullptr);
    TMain::NewArticleWindow(a);
    TGroupMessage* v = TMain::FindArticleWindow(a);
    ASSERT_NE(v, nullptr);
    // Waited for before the close, so the viewer has a text to show once the group window is gone.
    ASSERT_TRUE(nettest::pump_until([&] { return a->Downloaded(); }, 10000)) << Log();
    Close(w);
    // The group window normally owns its articles. Here the viewer takes over the one it shows, so
    // a remains valid until the viewer closes.
    EXPECT_EQ(v->owned_article, a) << "handed over by the closing group window";
    v->ArticleMenuClick();
    EXPECT_FALSE(v->NextArticleMenu->isEnabled()) << "no group window";
    // Draws everything again from the article, which proves that the text survived the group
    // window.
    v->DisplayItem();
    EXPECT_EQ(StdStr(v->m_data->toPlainText()), "First post");
    CloseViewer(*main, v);

    // A search hit: its author known by the text only, until an article reply names a user.
    auto* hit = new ArticleItem(g);
    // Number 2 is "Zucchini harvest". The group and this number are enough to fetch the text,
    // though the object never came from a group window's list.
    hit->item_num = 2;
    hit->title = "Zucchini harvest";
    // Negative ids and a mere display name: there is no user to reply to or to select.
    hit->from.hid = -1;
    hit->from.uid = -3;
    hit->from.display = "bob";
    // True gives the viewer ownership, so hit lives until the viewer is closed at the end.
    TMain::NewArticleWindow(hit, true);
    TGroupMessage* hv = TMain::FindArticleWindow(hit);
    ASSERT_NE(hv, nullptr);
    ASSERT_TRUE(nettest::pump_until([&] { return hit->Downloaded(); }, 10000)) << Log();
    EXPECT_EQ(StdStr(hv->m_data->toPlainText()), "zucchini everywhere");
    EXPECT_TRUE(hv->SaveArticleItem->isEnabled());
    // The text has come and enabled saving, but replying to the sender needs a known user as well
    // and stays off.
    EXPECT_FALSE(hv->ReplyToSenderMenu->isEnabled());
    EXPECT_FALSE(hv->ReplyToSenderButton->isEnabled());
    hv->ArticleMenuClick();
    EXPECT_FALSE(hv->SelectSenderMenu->isEnabled());
    hv->ReplyToSenderMenuClick();  // does nothing
    // The first viewer was closed above, so the one counted here is the hit's.
    EXPECT_EQ(ArticleWindows(*main), 1);
    CloseViewer(*main, hv);  // frees the hit
    server.stop();
}

}  // namespace

// ---- The Files tab and the subject/from search, on the server's own file
// list: articles posted with files from the web, as a browser posts them.

namespace {

// Adds articles with files to the fixture's group, posting them through curl as multipart forms,
// and records the list requests a window sends, so a test can tell how often and with what words
// the server was asked.
class DiscussionFiles : public DiscussionServer {
protected:
    void SetUp() override {
        // Looked up before the server is started. A missing curl fails the test and leaves SetUp
        // at this point.
        curl = nettest::which("curl");
        if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
        DiscussionServer::SetUp();
    }
    // "Garden Club" with its two articles, then "Seeds" with one file (3),
    // "Beds" with three (4) and "Map" with one (5); the group's record.
    group GardenWithFiles() {
        group g = GardenClub();
        if (g.gid <= 0) return g;
        // Gives an empty text on success and curl's output otherwise, so the caller can report
        // what the server said.
        const auto post = [&](const std::string& subject, std::initializer_list<const char*> names) -> std::string {
            std::vector<std::string> args = {"-F", "auth_user=user1", "-F", "auth_pass=pw1", "-F", "cmd=r_post", "-F",
                                             "gid=" + std::to_string(g.gid), "-F", "item=0", "-F", "subject=" + subject,
                                             "-F", "message=files of " + subject};
            int n = 0;
            for (const char* name : names) {
                const std::string path = files.file(name);
                ktest::write_file(path, std::string("the file ") + name + "\n");
                args.push_back("-F");
                // The form fields are called attach, attach2, attach3 and so on: n is 0 for the
                // first file and has already been raised to 2 when the second name is built. "=@"
                // makes curl send the file's contents and not its path.
                args.push_back((n++ == 0 ? std::string("attach") : "attach" + std::to_string(n)) + "=@" + path);
            }
            const ktest::RunResult r = CurlServer(curl, args);
            // The server's page is searched for its success message, since a refused post also
            // comes back as a page.
            return r.out.find("Article Successfully Posted") != std::string::npos ? "" : r.out + r.err;
        };
        // The posts run in the order written, which is what gives the articles the numbers 3, 4
        // and 5.
        for (const std::string& failed : {post("Seeds", {"seeds.txt"}), post("Beds", {"plan.txt", "b.txt", "c.txt"}),
                                          post("Map", {"map.png"})})
            if (!failed.empty()) {
                ADD_FAILURE() << failed;
                // Every caller checks for a positive gid, so one failed post stops the test there.
                g.gid = 0;
            }
        return g;
    }
    // The window's list requests, each passed on to the server as it was asked.
    void WatchRequests(TDiscussionExample* w) {
        // The original hook is copied before it is replaced, so the new one can pass each request
        // on. Requests sent before this call, such as the one that filled the tree, are not in the
        // record.
        auto ask = w->items.hooks.get;
        w->items.hooks.get = [this, ask](int hid, const std::string& args, ArticleReplyFn fn, void* context) {
            asked.push_back(args);
            ask(hid, args, fn, context);
        };
    }
    // Counts the requests that contain part anywhere in their arguments.
    int Asked(const std::string& part) const {
        return static_cast<int>(
            std::count_if(asked.begin(), asked.end(), [&](const std::string& a) { return a.find(part) != std::string::npos; }));
    }
    static std::vector<std::string> PopupCaptions() {
        std::vector<std::string> out;
        for (MMenuItem* m : MenuItems(SharedPopupMenu())) out.push_back(m->Caption());
        return out;
    }
    std::string curl;
    ktest::TempDir files;
    std::vector<std::string> asked;
};

}  // namespace

TEST_F(DiscussionFiles, TheFilesTabLoadsOnceListsNewestFirstAndOffersEachFile) {
    const group g = GardenWithFiles();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    WatchRequests(w);
    w->tree.recent_first = 1;
    w->Tabs->setCurrentWidget(w->FilesTab);
    EXPECT_FALSE(w->items.messages_tab);
    // The request goes out during the change of tab itself, so it can be counted without pumping
    // events.
    ASSERT_EQ(Asked("r_files_search=Files"), 1);
    w->Tabs->setCurrentWidget(w->MessagesTab);
    w->Tabs->setCurrentWidget(w->FilesTab);
    EXPECT_EQ(Asked("r_files_search=Files"), 1) << "loaded the first time only";
    // Both conditions are needed: the lines must be there, and no further request may be out that
    // could still change them.
    ASSERT_TRUE(nettest::pump_until([&] { return w->file_list->count() >= 3 && !w->items.files_pending; }, 10000)) << Log();

    // Stored 3, 4, 5; newest first the lines show 5, 4, 3.
    ASSERT_EQ(w->items.files.size(), 3u);
    // The stored list runs from oldest to newest whatever the display order is. FileOfLine
    // translates a line on the screen into an entry of it.
    EXPECT_EQ(w->items.files[0]->item_num, 3);
    EXPECT_EQ(w->items.files[2]->item_num, 5);
    ASSERT_EQ(w->file_list->count(), 3);
    EXPECT_EQ(w->FileOfLine(0)->item_num, 5);
    EXPECT_EQ(w->FileOfLine(1)->item_num, 4);
    EXPECT_EQ(w->FileOfLine(2)->item_num, 3);
    EXPECT_EQ(w->FileOfLine(0)->title, "Map");
    EXPECT_EQ(w->FileOfLine(1)->AttachNames(), "plan.txt, b.txt, c.txt") << "one line for the article's files";
    EXPECT_EQ(w->items.first_file, 1) << "the oldest file listed";

    // A right click on the three files' line: one group per file, then the article item.
    const QPoint beds = w->file_list->visualItemRect(w->file_list->item(1)).center();
    w->file_listMouseDown(Qt::RightButton, beds);
    EXPECT_EQ(w->popup_file, 1) << "the stored list is oldest first";
    std::vector<std::string> captions = PopupCaptions();
    // Three entries for the files and one for the article.
    ASSERT_EQ(captions.size(), 4u);
    EXPECT_EQ(captions[0], "Attachment - plan.txt");
    EXPECT_EQ(captions[3], "Open Article in Separate Window");
    // One file: its items directly, no "Save all attachments".
    const QPoint seeds = w->file_list->visualItemRect(w->file_list->item(2)).center();
    w->file_listMouseDown(Qt::RightButton, seeds);
    EXPECT_EQ(w->popup_file, 0) << "the oldest article's files";
    captions = PopupCaptions();
    EXPECT_GT(captions.size(), 2u);
    EXPECT_EQ(captions.back(), "Open Article in Separate Window");
    for (const std::string& c : captions) EXPECT_EQ(c.find("Save all attachments"), std::string::npos) << c;
    // Below the last line: no menu.
    PopupClear();
    w->file_listMouseDown(Qt::RightButton, QPoint(5, w->file_list->viewport()->height() - 2));
    EXPECT_TRUE(PopupCaptions().empty());
    if (QMenu* m = SharedPopupMenu()) m->hide();

    // The Date section of the files header turns both lists round.
    w->FileHeaderControlSectionClick(3);
    EXPECT_EQ(w->tree.recent_first, 0);
    // The stored files keep their order; with the flag now 0 the first line shows the oldest,
    // article 3.
    EXPECT_EQ(w->FileOfLine(0)->item_num, 3);
    Close(w);
    server.stop();
}

TEST_F(DiscussionFiles, TheSearchReloadsTheActiveTabOnlyAndWaitsForItsRequest) {
    const group g = GardenWithFiles();
    ASSERT_GT(g.gid, 0) << Log();
    TDiscussionExample* w = Opened(g);
    ASSERT_NE(w, nullptr);
    WatchRequests(w);
    w->Tabs->setCurrentWidget(w->FilesTab);
    // The files are loaded first, so that the search on the other tab has something it could
    // wrongly clear.
    ASSERT_TRUE(nettest::pump_until([&] { return w->file_list->count() >= 3 && !w->items.files_pending; }, 10000)) << Log();
    w->Tabs->setCurrentWidget(w->MessagesTab);
    ASSERT_EQ(w->file_list->count(), 3);

    // Enter in the box: the tree's newest page with the words; the files stay.
    w->search_for->setText("zucchini harvest");
    // True tells the caller that the key was used up. Other keys give false and go on to the edit
    // box.
    EXPECT_TRUE(w->search_forKeyPress(Qt::Key_Return));
    EXPECT_FALSE(w->search_forKeyPress(Qt::Key_A));
    // The words travel form-encoded, with the space as "+". The request is already recorded here
    // because it is sent from within the key handler.
    ASSERT_EQ(Asked("search_string=zucchini+harvest"), 1);
    EXPECT_NE(asked.back().find("cmd=group_items"), std::string::npos) << asked.back();
    EXPECT_EQ(w->items.search_string, "zucchini harvest");
    EXPECT_EQ(w->file_list->count(), 3);
    // While that request is out, a second search does nothing.
    const size_t before = asked.size();
    // No events have been pumped since the first search, so its request is still out and the click
    // must send nothing.
    w->FindButton->click();
    EXPECT_EQ(asked.size(), before);
    ASSERT_TRUE(nettest::pump_until([&] { return !w->items.items_pending; }, 10000)) << Log();
    EXPECT_NE(Row(w, "Zucchini harvest"), nullptr);
    EXPECT_EQ(Row(w, "Seeds"), nullptr) << "the tree holds the search's hits";

    // On the Files tab: its lines go, its request carries the words; an empty box clears the search.
    w->Tabs->setCurrentWidget(w->FilesTab);
    w->search_for->setText("");
    w->FindButton->click();
    // The old lines disappear when the request is sent, not when its answer comes.
    EXPECT_EQ(w->file_list->count(), 0);
    EXPECT_TRUE(w->items.files.empty());
    // -1 stands for no file listed yet, so the new request starts from the newest page again.
    EXPECT_EQ(w->items.first_file, -1);
    EXPECT_EQ(w->items.search_string, "");
    EXPECT_NE(asked.back().find("r_files_search=Files"), std::string::npos);
    // The words of the search on the other tab must not linger in this request.
    EXPECT_EQ(asked.back().find("search_string=zucchini"), std::string::npos) << asked.back();
    ASSERT_TRUE(nettest::pump_until([&] { return w->file_list->count() >= 3 && !w->items.files_pending; }, 10000)) << Log();
    EXPECT_EQ(w->file_list->count(), 3);
    Close(w);
    server.stop();
}
