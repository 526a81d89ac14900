// A chat room made by user1 on a real kestrumsvr and its window, after the
// first users refresh (which enables sending), for the window's tests.
#pragma once

#include "controller_env.h"
#include "core/reply.h"
#include "forms/status.h"
#include "ui/groups/MivraChatExample.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <string>

namespace cltest {

class ChatRoomOnServer : public ControllerOnServer {
protected:
    // new_chat: the r_newchat arguments after "gid=".
    void OpenRoom(const std::string& title, const std::string& new_chat) {
        std::string failed = nettest::start_server_with_user1(server);
        ASSERT_TRUE(failed.empty()) << failed;
        ASSERT_TRUE(LogInUser1());
        gid = cl::GetInt(PostAndWait("&cmd=r_newchat&gid=&" + new_chat), "gid");
        ASSERT_GT(gid, 0);
        chat = new cl::TChatExample(nullptr);
        chat->hid = cl::TMain::GetMainHid();
        chat->gid = gid;
        chat->title = title;
        chat->CheckUsersBegin();
        chat->AddUser(cl::MakeUser(chat->hid, 1, "user1"));
        chat->CheckUsersEnd();
    }
    void TearDown() override {
        delete chat.data();
        ControllerOnServer::TearDown();
    }
    std::string Panel(std::size_t i) const {
        return chat->status->Panels().size() > i ? chat->status->Panels()[i].text : "";
    }
    std::string Panel0() const { return Panel(0); }
    std::string RoomData() { return PostAndWait("&cmd=cmd_chat_data&gid=" + std::to_string(gid) + "&first_time=1"); }
    int gid = 0;
    QPointer<cl::TChatExample> chat;
};

}  // namespace cltest
