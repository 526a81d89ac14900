// The group editor on a real kestrumsvr: a new discussion and a new chat
// room are saved and read back by a fresh editor with every value the user
// set (the ratings box enabled by the server's per-group setting, the
// server's news choices taken from a group's settings), days
// that are no positive number refuse the save, the editor of a group comes
// forward instead of a second one, a delete asks with "&No" as the cautious
// answer, and closing with changes asks first.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/reply.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "testsupport.h"
#include "ui/groups/MivraCreateGroup.h"
#include "ui/main/MivraMain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cl;

namespace {

class GroupEditorServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        SetModalHook(nullptr);
        for (TCreateGroup* w : TMain::CreateGroupWindows()) delete w;
        ControllerOnServer::TearDown();
    }
    bool Start(const std::string& settings = "") {
        if (!nettest::start_server_with_user1(server, settings).empty()) return false;
        LogTo(server.dir.file("client.log"));
        return LogInUser1();
    }
    int Hid() const { return main->cons->GetMainHid(); }
    // Saves and waits for the reply; the group's id, -1 when it failed.
    int Saved(TCreateGroup* w) {
        w->CreateButton->click();
        nettest::pump_until([&] { return w->CreateButton->isEnabled(); }, 10000);
        return w->gid;
    }
    // A fresh editor of the group, once its load is in.
    TCreateGroup* Loaded(int gid, bool is_chat) {
        TMain::ModifyGroupWindow(Hid(), gid, is_chat);
        std::vector<TCreateGroup*> open = TMain::CreateGroupWindows();
        if (open.size() != 1) return nullptr;
        TCreateGroup* w = open.front();
        nettest::pump_until([&] { return w->CreateButton->isEnabled(); }, 10000);
        return w;
    }
    std::vector<std::string> asked;
    void Answer(int result) {
        SetModalHook([this, result](const ModalQuestion& q) {
            asked.push_back(q.text);
            ModalAnswer a;
            a.result = result;
            return a;
        });
    }
};

TEST_F(GroupEditorServer, ADiscussionIsSavedAndReadBackWithItsValues) {
    ASSERT_TRUE(Start());
    TCreateGroup* w = TMain::NewCreateGroupWindow(Hid(), -1, false);
    w->NewGroup();
    EXPECT_TRUE(w->DefaultPost->isChecked());
    EXPECT_EQ(StdStr(w->days->currentText()), "999999");
    EXPECT_FALSE(w->isratings->isEnabled()) << "until a load says the server lets groups choose";
    w->dtitle->setText("Garden Club");
    w->days->setEditText("30");
    w->ismoderated->setChecked(true);
    w->isprivate->setChecked(true);
    w->Introduction->setPlainText("Grow things");
    const int gid = Saved(w);
    ASSERT_GT(gid, 0) << GetStatus2Text(w->status2);
    EXPECT_EQ(GetStatus2Text(w->status2), "Group Details Saved");
    EXPECT_EQ(StdStr(w->windowTitle()), "Modifying Discussion Group");
    EXPECT_EQ(StdStr(w->CreateButton->text()), "Save Changes");
    EXPECT_FALSE(w->changed);
    EXPECT_FALSE(w->DeleteGroupButton->isHidden());
    EXPECT_EQ(StdStr(w->GroupID->text()), "Group ID: " + std::to_string(gid));

    // Asking for this group's editor again brings this one forward, unloaded.
    w->usenet->setText("typed");
    TMain::ModifyGroupWindow(Hid(), gid, false);
    ASSERT_EQ(TMain::CreateGroupWindows().size(), 1u);
    EXPECT_EQ(StdStr(w->usenet->text()), "typed");
    delete w;

    TCreateGroup* again = Loaded(gid, false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(StdStr(again->dtitle->text()), "Garden Club");
    EXPECT_EQ(StdStr(again->days->currentText()), "30");
    EXPECT_TRUE(again->ismoderated->isChecked());
    EXPECT_TRUE(again->isprivate->isChecked());
    EXPECT_TRUE(again->DefaultPost->isChecked());
    EXPECT_FALSE(again->issports->isChecked());
    EXPECT_EQ(StdStr(again->Introduction->toPlainText()), "Grow things");
    EXPECT_TRUE(again->isratings->isEnabled()) << "the server's default lets each group choose";
    EXPECT_FALSE(again->isratings->isChecked());
    EXPECT_FALSE(again->changed);
    EXPECT_EQ(again->hid, Hid());
}

// A group's settings carry the server's news choices, which the editor
// keeps as the ones it offers next.
TEST_F(GroupEditorServer, AGroupsSettingsBringTheServersNewsChoices) {
    ASSERT_TRUE(Start("pull_host 127.0.0.1:" + std::to_string(ktest::free_port()) + "\n"));
    const std::string made = PostAndWait("&cmd=r_newgroup&title=Garden+Club&days=30");
    const int gid = GetInt(made, "gid");
    ASSERT_GT(gid, 0) << made;
    TMain::capability_values& caps = TMain::Capabilities();
    caps.can_usenet = caps.can_pull = false;
    caps.can_nntp_listen = true;
    ASSERT_NE(Loaded(gid, false), nullptr);
    EXPECT_TRUE(caps.can_usenet);
    EXPECT_TRUE(caps.can_pull);
    EXPECT_FALSE(caps.can_nntp_listen);
}

TEST_F(GroupEditorServer, DaysThatAreNoPositiveNumberRefuseTheSave) {
    ASSERT_TRUE(Start());
    TCreateGroup* w = TMain::NewCreateGroupWindow(Hid(), -1, false);
    w->NewGroup();
    w->dtitle->setText("Refused");
    for (const char* text : {"abc", "", "0", "-4"}) {
        w->days->setEditText(text);
        w->CreateButton->click();
        EXPECT_TRUE(w->CreateButton->isEnabled()) << text << ": nothing went out";
        EXPECT_EQ(w->gid, -1) << text;
        EXPECT_EQ(GetStatus2Text(w->status2), "The number of days to store items must be a positive number")
            << text;
    }
    const std::string list = PostAndWait("&cmd=cmd_sub_data");
    EXPECT_EQ(list.find("Refused"), std::string::npos) << list;
}

TEST_F(GroupEditorServer, AChatRoomIsSavedReadBackAndDeletedAfterItsQuestion) {
    ASSERT_TRUE(Start());
    TCreateGroup* w = TMain::NewCreateGroupWindow(Hid(), -1, true);
    w->NewGroup();
    EXPECT_EQ(StdStr(w->CreateButton->text()), "Create Chat Room");
    w->ctitle->setText("Tea Room");
    w->c_moderated->setChecked(true);
    const int gid = Saved(w);
    ASSERT_GT(gid, 0) << GetStatus2Text(w->status2);
    EXPECT_EQ(StdStr(w->windowTitle()), "Modifying Chat Room");
    delete w;

    TCreateGroup* again = Loaded(gid, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(StdStr(again->ctitle->text()), "Tea Room");
    EXPECT_TRUE(again->c_moderated->isChecked());
    EXPECT_TRUE(again->c_default_post->isChecked());
    EXPECT_FALSE(again->c_private->isChecked());

    // The first button ("&No") keeps the room.
    Answer(0);
    again->DeleteGroupButton->click();
    ASSERT_EQ(asked, std::vector<std::string>{"Delete this group?"});
    EXPECT_TRUE(again->DeleteGroupButton->isEnabled());
    const std::string config = "&gid=" + std::to_string(gid) + "&cmd_chat_config=cmd_chat_config";
    EXPECT_TRUE(IsSuccess(PostAndWait(config)));

    QPointer<TCreateGroup> watch(again);
    Answer(1);
    again->DeleteGroupButton->click();
    ASSERT_TRUE(nettest::pump_until([&] { return !watch || !watch->isVisible(); }, 10000))
        << GetStatus2Text(again->status2);
    EXPECT_FALSE(IsSuccess(PostAndWait(config))) << "the room is gone";
}

TEST_F(GroupEditorServer, ClosingWithChangesAsksAndCancelKeepsTheWindow) {
    ASSERT_TRUE(Start());
    TCreateGroup* w = TMain::NewCreateGroupWindow(Hid(), -1, true);
    w->NewGroup();
    EXPECT_TRUE(TMain::CloseWindow(w)) << "nothing changed: no question";
    EXPECT_TRUE(asked.empty());

    TCreateGroup* typed = TMain::NewCreateGroupWindow(Hid(), -1, true);
    typed->NewGroup();
    typed->ctitle->setText("Half done");
    Answer(0);
    EXPECT_FALSE(TMain::CloseWindow(typed)) << "\"&Cancel Close\" is the first answer";
    ASSERT_EQ(asked, std::vector<std::string>{"Changes have not been saved"});
    EXPECT_TRUE(typed->isVisible());
    Answer(1);
    EXPECT_TRUE(TMain::CloseWindow(typed));
}

}  // namespace
