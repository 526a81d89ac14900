// The State section against a real kestrumsvr: "Online Message" ▸ "Busy"
// clicked in the tray menu is sent, and the next login gives it back; the
// online-support entries come only from a server that lets guests in.
#include "controller_env.h"
#include "core/idle.h"
#include "core/prefs.h"
#include "popup_captions.h"
#include "ui/tray/TrayCommands.h"
#include "ui/tray/TrayMenu.h"

#include <sstream>

namespace {

// The reply's line that starts with name and a blank, without them ("-" for none).
std::string ReplyLine(const std::string& reply, const std::string& name) {
    std::istringstream in(reply);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    }
    return "-";
}

class TrayStateServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        cl::TLogin::TrayFreePopup();
        cl::TMain_Menu::IdleReset();
        ControllerOnServer::TearDown();
        cl::PrefsReset();
    }
    // The State section's entry of that caption, at any depth (none: null).
    static cl::MMenuItem* Find(const std::string& caption) {
        std::vector<cl::MMenuItem*> todo = cl::MenuItems(cl::TrayPopupMenu());
        while (!todo.empty()) {
            cl::MMenuItem* item = todo.back();
            todo.pop_back();
            if (item->Caption() == caption) return item;
            for (cl::MMenuItem* inner : item->Items()) todo.push_back(inner);
        }
        return nullptr;
    }
    static void BuildState() {
        cl::TLogin::self().LoggedIn = cl::TLogin::self().TrayCommandsEnabled = true;
        cl::TLogin::TrayFreePopup();
        cl::TLogin::AddTrayState();
    }
    // The old client version's login lists the preferences as p_ lines.
    std::string OnlineMessageAtLogin(const std::string& curl) {
        return ReplyLine(CurlServer(curl, {"-d", "r_login=1&user=user1&pass=pw1&v1=1.6c"}).out, "p_online_msg");
    }
};

TEST_F(TrayStateServer, BusyChosenInTheMenuComesBackAtTheNextLogin) {
    const std::string curl = nettest::which("curl");
    if (curl.empty()) GTEST_FAIL() << ktest::missing_tools({"curl"});
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    EXPECT_EQ(OnlineMessageAtLogin(curl), "") << "a new account has no online message";
    ASSERT_TRUE(LogInUser1());
    BuildState();
    EXPECT_EQ(Find("Online support"), nullptr) << "this server lets no guests in";
    cl::MMenuItem* busy = Find("Busy");
    ASSERT_TRUE(busy) << "State ▸ Online Message ▸ Busy";
    busy->OnClick(busy);
    EXPECT_EQ(cl::Prefs().online_msg, "Busy");

    // The save goes out through the client's own connection.
    std::string seen;
    for (int i = 0; i < 40 && seen != "Busy"; i++) {
        nettest::pump_for(250);
        seen = OnlineMessageAtLogin(curl);
    }
    EXPECT_EQ(seen, "Busy");
}

TEST_F(TrayStateServer, OnlineSupportEntriesFromAServerThatLetsGuestsIn) {
    ASSERT_EQ(nettest::start_server_with_user1(server, "guest_logins 5\n"), "");
    ASSERT_TRUE(LogInUser1());
    BuildState();
    EXPECT_NE(Find("Online support"), nullptr);
    EXPECT_NE(Find("Online support setup"), nullptr);
}

}  // namespace
