// The administration window's manager commands against a real kestrumsvr:
// the list the server gives fills the choice in its order with each
// command's description, a report opens a viewer of what the server wrote,
// and an action shows the server's answer in the status bar.
#include "admin_support.h"
#include "admin_server.h"
#include "core/admin_config.h"
#include "forms/qtext.h"
#include "ui/admin/MivraMainConfig.h"
#include "ui/main/MivraDataView.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cl::ui::TMainConfig;

class AdminCommandsServer : public cltest::AdminOnServer {
protected:
    std::vector<cl::TDataView*> Viewers() const {
        std::vector<cl::TDataView*> out;
        for (const cl::ui::window& w : main->windows)
            if (w.wind_type == cl::ui::kWindowDataView)
                if (auto* v = qobject_cast<cl::TDataView*>(w.form)) out.push_back(v);
        return out;
    }
    static int Find(TMainConfig* w, const std::string& name) {
        for (int i = 0; i < w->CommandsBox->count(); i++)
            if (cl::StdStr(w->CommandsBox->itemText(i)) == name) return i;
        return -1;
    }
};

TEST_F(AdminCommandsServer, TheServersCommandsAreListedAndDone) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program(
        {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-admin", "user1"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(LogInUser1());
    TMainConfig* w = cl::ui::OpenMainConfig();
    ASSERT_TRUE(Await(w, [&] { w->repaint(); }));
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->ManagerTab); }));

    // The server's table, in its order, each entry closed by its description.
    ASSERT_GE(w->CommandsBox->count(), 10);
    ASSERT_EQ(static_cast<int>(w->commands.size()), w->CommandsBox->count());
    EXPECT_EQ(cl::StdStr(w->CommandsBox->itemText(0)), "Kestrum Status");
    EXPECT_EQ(w->commands[0].cmd, "cmd_status");
    EXPECT_EQ(w->commands[0].type, 2) << "a report";
    EXPECT_EQ(cl::StdStr(w->CommandMemo->toPlainText()), "Check out the status of the server.");
    EXPECT_EQ(cl::StdStr(w->CommandButton->text()), "Kestrum Status");
    const int reload = Find(w, "Reload");
    ASSERT_GE(reload, 0);
    EXPECT_EQ(w->commands[static_cast<size_t>(reload)].cmd, "cmd_ini_reload2");
    EXPECT_EQ(w->commands[static_cast<size_t>(reload)].type, 1) << "an action";
    for (const cl::admin_command& c : w->commands) {
        EXPECT_FALSE(c.cmd.empty()) << c.name;
        EXPECT_FALSE(c.help.empty()) << c.name;
    }

    // A report: what the server wrote, in a viewer named after the file the server names.
    const int users = Find(w, "User Status");
    ASSERT_GE(users, 0);
    w->CommandsBox->setCurrentIndex(users);
    ASSERT_TRUE(Await(w, [&] { w->CommandButton->click(); }));
    ASSERT_EQ(Viewers().size(), 1u);
    cl::TDataView* report = Viewers()[0];
    EXPECT_EQ(cl::StdStr(report->windowTitle()), "user_status.txt");
    EXPECT_NE(report->data.find("user1"), std::string::npos) << report->data;
    EXPECT_TRUE(w->CommandButton->isEnabled());

    // An action: the server's answer in the status bar.
    w->CommandsBox->setCurrentIndex(reload);
    EXPECT_EQ(cl::StdStr(w->CommandButton->text()), "Reload");
    ASSERT_TRUE(Await(w, [&] { w->CommandButton->click(); }));
    EXPECT_EQ(admintest::PanelText(w->status), "Kestrum config file kestrumsvr.ini reloaded OK");
    EXPECT_EQ(Viewers().size(), 1u) << "no viewer for an action";
    EXPECT_TRUE(w->CommandsBox->isEnabled());
}

}  // namespace
