// A main window on its Messages tab for tests that act on listed messages:
// fresh controller values, preferences and message list, a logged-in user
// (notices wait in the queue), and modal questions answered by Answer.
#pragma once

#include "app.h"
#include "core/controller.h"
#include "core/login_items.h"
#include "core/login_state.h"
#include "core/message_list.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "forms/modal.h"
#include "ui/common/MivraConfirm.h"
#include "ui/main/MivraMainMenu.h"
#include "../reset.h"

#include <gtest/gtest.h>

namespace cltest {

class MessagesWindowTest : public testing::Test {
protected:
    cl::ui::TMain_MenuForm* m = nullptr;
    std::vector<std::string> asked;  // "kind text" of each question
    void SetUp() override {
        TestApp();
        cltest::ResetClient();
        cl::TMain_Menu::LoginItemsState() = cl::TMain_Menu::login_items_state{};
        cl::MessagesClear();
        cl::TLogin::self().LoggedIn = true;
        cl::TMain_Menu::ok_messages1().clear();
        cl::SetModalHook([this](const cl::ModalQuestion& q) {
            asked.push_back(q.kind + " " + q.text);
            return Answer(q);
        });
        m = cl::Main_Menu();
        m->Tabs->setCurrentWidget(m->MessagesTab);
    }
    void TearDown() override {
        cl::SetModalHook(nullptr);
        // A notice a test raised leaves the question box showing, and a
        // showing box answers the next question unasked.
        cl::FreeConfirm();
        cl::showing_modal = false;  // the freed box does not end it
        if (m) cl::FreeMain_Menu();
        cl::MessagesClear();
        cl::TMain_Menu::ClearNotices();
        cl::TLogin::self().LoggedIn = false;
        cltest::ResetClient();
    }
    virtual cl::ModalAnswer Answer(const cl::ModalQuestion&) { return cl::ModalAnswer{1, ""}; }
    void ListAll() { m->MessageListType->setCurrentIndex(9); }  // "All"
};

}  // namespace cltest
