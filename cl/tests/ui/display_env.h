// A main window with the display's window hooks and a logged-in state,
// the read requests it sends kept; for the tests of readers and request
// dialogs.
#pragma once

#include "../net/net_support.h"
#include "app.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "core/message_display.h"
#include "core/message_list.h"
#include "core/message_view.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "ui/login/MivraLogin.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainMenu.h"
#include "ui/main/MivraMainOpen.h"
#include "ui/messages/MivraMessage.h"
#include "../reset.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace cltest {

class DisplayWindowTest : public testing::Test {
protected:
    void SetUp() override {
        using namespace cl;
        using namespace cl::TMain_Menu;
        cltest::TestApp();
        cltest::ResetClient();
        TLogin::self() = TLogin::Members{};
        PrefsReset();
        MessagesClear();
        ClearNotices();
        ClearDisplayState();
        context = std::make_unique<ui::ClientContext>(ui::CurrentContext());
        main = std::make_unique<ui::TMainForm>(*context);
        Main_Menu();  // the readers' header lines come from it
        MessagesClear();
        MessageViewHooks().send_read = [this](const std::string& args) { reads.push_back(args); };
        InstallDisplayHooks();
        TLogin::self().LoggedIn = true;
    }
    void TearDown() override {
        using namespace cl;
        using namespace cl::TMain_Menu;
        RemoveDisplayHooks();
        MessageViewHooks().send_read = nullptr;
        for (TMivraMessageForm* r : OpenReaders()) delete r;
        FreeMain_Menu();
        main.reset();
        QApplication::processEvents();
        ClearNotices();
        ClearDisplayState();
        MessagesClear();
        PrefsReset();
        TLogin::self() = TLogin::Members{};
        cltest::ResetClient();
    }
    // A window freed later (the registry's release) is gone after the loop turns.
    static void Settle() {
        nettest::pump_for(1);
        QApplication::processEvents();
    }
    std::unique_ptr<cl::ui::ClientContext> context;
    std::unique_ptr<cl::ui::TMainForm> main;
    std::vector<std::string> reads;
};

}  // namespace cltest
