// The user and group search windows against a real server: pages, sorting,
// adding the users a request named, dropping a reply of an abandoned
// search, and finding and opening a discussion group.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/friend_lists.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "forms/user_action.h"
#include "ui/friends/FriendWindows.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"

#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

using namespace cl;

namespace {

std::vector<std::string> Displays(const std::vector<user>& users) {
    std::vector<std::string> out;
    for (const user& u : users) out.push_back(u.display);
    return out;
}

class SearchServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        PrefsReset();
        TMain_Menu::ok_messages1().clear();
        TMain_Menu::ok_messages2().clear();
        Main_Menu()->show();
    }
    void TearDown() override {
        FreeSearchWindows();
        FreeMain_Menu();
        TMain_Menu::ok_messages1().clear();
        TMain_Menu::ok_messages2().clear();
        PrefsReset();
        ControllerOnServer::TearDown();
    }
    // user1 and three more accounts, two results a page, the group search's options shown.
    void Start() {
        ASSERT_TRUE(server.start("search_page_size 2\nshow_find_groups_options 0\n")) << server.proc.out();
        ASSERT_TRUE(ktest::write_file(server.dir.file("more.txt"), "user1 pass=pw1 display=Ann\n"
                                                                   "bob pass=bobpw display=Bob\n"
                                                                   "carol pass=carolpw display=Carol\n"
                                                                   "dave pass=davepw display=Dave\n"));
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-addusers", server.dir.file("more.txt")});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_TRUE(LogInUser1());
    }
    // Ann (ann@example.org) may invite; the invite-only window has taken
    // Zoe's name and address through "Next" and shows the prepared mail.
    void InviteZoe(TUserSearch*& w) {
        ASSERT_TRUE(server.start("invite_users true\n")) << server.proc.out();
        ASSERT_TRUE(ktest::write_file(server.dir.file("more.txt"), "user1 pass=pw1 display=Ann email=ann@example.org\n"));
        auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"),
                                        "-addusers", server.dir.file("more.txt")});
        ASSERT_EQ(made.status, 0) << made.out << made.err;
        ASSERT_TRUE(LogInUser1());
        w = TMain_Menu::MakeUserSearch();
        w->SetShowOnline(false);
        w->SetMembers(nullptr);
        w->SetInviteMode();
        TMain_Menu::OpenUserSearch();
        w->invite_name->setText("Zoe");
        w->invite_email->setText("zoe@example.org");
        w->InviteCreateAccount->setChecked(false);
        w->InviteNext->click();
        ASSERT_TRUE(nettest::pump_until([w] { return w->Outstanding() == 0; }));
        ASSERT_FALSE(w->InvitePanel2->isHidden()) << w->status->Panels()[1].text;
    }
    static bool Idle(const TUserSearch* w) { return !w->search_busy && w->Outstanding() == 0; }
    static int RowOf(const TUserSearch* w, const std::string& display) {
        for (std::size_t i = 0; i < w->found_users.size(); i++)
            if (w->found_users[i].display == display) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(SearchServer, PagesSortingAndTheFriendsTheRequestNamed) {
    Start();
    TUserSearch* w = TMain_Menu::FindUserExecute();
    ASSERT_TRUE(nettest::pump_until([w] { return Idle(w) && !w->found_users.empty(); }));
    EXPECT_EQ(w->windowTitle(), "Search for Users");
    EXPECT_EQ(w->found_users.size(), 2u);
    EXPECT_EQ(w->user_list->count(), 2);
    EXPECT_TRUE(w->MoreButton->isEnabled());
    EXPECT_EQ(w->ResultsPanel->title(), "Search Results (2 out of a total of 4)");
    // The next page is appended; the last one has no more.
    w->MoreButton->click();
    ASSERT_TRUE(nettest::pump_until([w] { return Idle(w) && w->found_users.size() == 4; }));
    EXPECT_FALSE(w->MoreButton->isEnabled());

    // Display Name sorts from A, a second click from Z; each is a new first page.
    w->ResultsHeadersSectionClick(0);
    ASSERT_TRUE(nettest::pump_until([w] { return Idle(w) && w->found_users.size() == 2; }));
    EXPECT_EQ(Displays(w->found_users), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(w->ResultsHeaders->Arrows[0], 2);
    w->ResultsHeadersSectionClick(0);
    ASSERT_TRUE(nettest::pump_until([w] { return Idle(w) && w->found_users.size() == 2; }));
    EXPECT_EQ(Displays(w->found_users), (std::vector<std::string>{"Dave", "Carol"}));
    EXPECT_EQ(w->ResultsHeaders->Arrows[0], 1);

    // Bob and Carol are asked for; the selection moves to Dave before the reply.
    // New friends hidden by "recently contacted only" make the reply say so, which
    // it does only for users the request named.
    Prefs().recent_friends_only = 1;
    w->MoreButton->click();
    ASSERT_TRUE(nettest::pump_until([w] { return Idle(w) && w->found_users.size() == 4; }));
    const int bob = RowOf(w, "Bob"), carol = RowOf(w, "Carol"), dave = RowOf(w, "Dave");
    ASSERT_GE(std::min({bob, carol, dave}), 0);
    w->user_list->clearSelection();
    w->user_list->item(bob)->setSelected(true);
    w->user_list->item(carol)->setSelected(true);
    w->AddFriends->click();
    w->user_list->clearSelection();
    w->user_list->item(dave)->setSelected(true);
    ASSERT_TRUE(nettest::pump_until([w] { return w->Outstanding() == 0; }));
    const std::vector<std::string> friends = Displays(TMain_Menu::Friends());
    for (const char* name : {"Bob", "Carol"})
        EXPECT_NE(std::find(friends.begin(), friends.end(), name), friends.end()) << name;
    EXPECT_EQ(std::find(friends.begin(), friends.end(), "Dave"), friends.end());
    bool told = false;
    for (const auto* queue : {&TMain_Menu::ok_messages1(), &TMain_Menu::ok_messages2()})
        for (const ok_message_type& m : *queue)
            told = told || m.text.find("One or more friends you just added are hidden") != std::string::npos;
    EXPECT_TRUE(told) << "the added users are the ones the request named";
}

TEST_F(SearchServer, AReplyOfAnAbandonedSearchIsNotAppended) {
    Start();
    TUserSearch* w = TMain_Menu::FindUserExecute();
    ASSERT_TRUE(nettest::pump_until([w] { return Idle(w) && !w->found_users.empty(); }));
    // A search is out (every user, two of them a page) when the window is hidden
    // and shown again, which stops waiting for it; a search for Carol follows.
    w->FindButton->click();
    ASSERT_TRUE(w->search_busy);
    w->hide();
    w->show();
    EXPECT_FALSE(w->search_busy);
    w->search_for->setText("carol");
    w->FindButton->click();
    ASSERT_TRUE(nettest::pump_until([w] { return Idle(w); }));
    EXPECT_EQ(Displays(w->found_users), std::vector<std::string>{"Carol"});
    EXPECT_EQ(w->user_list->count(), 1);
    EXPECT_EQ(w->ResultsPanel->title(), "Search Results (1 out of a total of 1)");
}

// The first page of an invitation goes to a server that lets users invite;
// its prepared mail fills the second page, whose addresses cannot be edited.
TEST_F(SearchServer, TheInvitationsFirstPagePreparesTheMail) {
    TUserSearch* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(InviteZoe(w));
    EXPECT_TRUE(w->InvitePanel1->isHidden());
    EXPECT_NE(w->InviteTo->text().toStdString().find("zoe@example.org"), std::string::npos);
    EXPECT_FALSE(w->InviteSubject->text().isEmpty());
    EXPECT_FALSE(w->InviteMessage->toPlainText().isEmpty());
    EXPECT_FALSE(w->pending_invite_code.empty());
    EXPECT_TRUE(w->InviteTo->isReadOnly() && w->InviteFrom->isReadOnly());
    // Cancel in the invite-only window closes it.
    w->InviteCancel2->click();
    ASSERT_TRUE(nettest::pump_until([w] { return w->isHidden(); }));
}

// "Send Email" hands the prepared mail to the server, which queues it for
// the address the invitation was made for; the server's answer is shown.
TEST_F(SearchServer, SendEmailQueuesTheInvitationOnTheServer) {
    TUserSearch* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(InviteZoe(w));
    w->InviteSubject->setText("Come and talk");
    w->InviteSendEmail->click();
    ASSERT_TRUE(nettest::pump_until([w] { return w->isHidden(); })) << w->status->Panels()[1].text;
    ASSERT_EQ(TMain_Menu::ok_messages1().size(), 1u);
    EXPECT_NE(TMain_Menu::ok_messages1()[0].text.find("Sent email invitation to"), std::string::npos)
        << TMain_Menu::ok_messages1()[0].text;
    const std::string queued = ktest::read_file(server.dir.file("work/email.que"));
    EXPECT_NE(queued.find("zoe@example.org"), std::string::npos) << queued;
    EXPECT_NE(queued.find("Come and talk"), std::string::npos) << queued;
    EXPECT_NE(queued.find("ann@example.org"), std::string::npos) << "from the inviter: " << queued;
}

TEST_F(SearchServer, GroupsFoundByWordsAndOpened) {
    Start();
    EXPECT_NE(PostAndWait("&cmd=r_newgroup&gid=&title=Garden+Club&days=30").find("succeeded"), std::string::npos);
    EXPECT_NE(PostAndWait("&cmd=r_newchat&gid=&title=Tea+Room").find("succeeded"), std::string::npos);
    TGroupSearch* w = TMain::DoGroupSearch();
    ASSERT_TRUE(nettest::pump_until([w] { return !w->searching && w->discussion_list->count() == 1; }));
    EXPECT_EQ(w->windowTitle(), "Search for Discussion/Chat Room");
    EXPECT_EQ(w->chat_list->count(), 1);
    EXPECT_EQ(w->DiscussionPanel->title(), "Discussions (1)");
    EXPECT_EQ(w->ChatPanel->title(), "Chat Rooms (1)");
    // A server of its own: no Host column, no local-only box; the words box is there.
    EXPECT_TRUE(w->searchPanel->isVisible());
    EXPECT_TRUE(w->HostRemoved());
    EXPECT_FALSE(w->islocal->isVisible());
    ASSERT_EQ(w->groups.size(), 2u);
    const found_group& garden = w->groups[static_cast<std::size_t>(w->discussion_index[0])];
    EXPECT_EQ(garden.g.title, "Garden Club");
    EXPECT_FALSE(garden.g.is_chat);
    EXPECT_EQ(w->groups[static_cast<std::size_t>(w->chat_index[0])].g.title, "Tea Room");

    // A search of every group is out when the window is hidden and shown
    // again, which stops waiting for it; its reply adds nothing to the next one's.
    w->FindButton->click();
    ASSERT_TRUE(w->searching);
    w->hide();
    w->show();
    EXPECT_FALSE(w->searching);
    w->search_text->setText("garden");
    QTest::keyClick(w->search_text, Qt::Key_Return);
    ASSERT_TRUE(nettest::pump_until([w] { return !w->searching && w->dropped_replies == 1; }));
    ASSERT_TRUE(nettest::pump_until([w] { return !w->searching && w->chat_list->count() == 0; }))
        << w->searching << " " << w->chat_list->count() << " " << w->search_text->text().toStdString() << " "
        << w->searchPanel->isVisibleTo(w);
    EXPECT_EQ(w->discussion_list->count(), 1);
    EXPECT_EQ(w->ChatPanel->title(), "Chat Rooms (0)");
    // Enter on the line opens the discussion window of the group.
    w->discussion_list->setCurrentRow(0);
    QTest::keyClick(w->discussion_list, Qt::Key_Return);
    EXPECT_GE(main->WindowIndex(ui::kWindowDiscussion, garden.g.hid, garden.g.gid), 0);
}

}  // namespace
