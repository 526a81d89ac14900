// The settings page of the administration window against a real kestrumsvr:
// every press of Find brings its next match into view, the list kept at its
// left edge, whether the match is a name, a value or a description.
#include "admin_support.h"
#include "controller_env.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "ui/admin/MivraMainConfig.h"

#include <QScrollBar>
#include <gtest/gtest.h>
#include <string>

namespace {

using cl::ui::TMainConfig;

class AdminSettingsServer : public cltest::ControllerOnServer {
protected:
    void TearDown() override {
        cl::ui::FreeMainConfig();
        ControllerOnServer::TearDown();
    }
    bool Await(TMainConfig* w, const std::function<void()>& ask) {
        int before = w->replies;
        ask();
        return nettest::pump_until([&] { return w->replies > before; }, 20000);
    }
};

TEST_F(AdminSettingsServer, EveryFindShowsItsMatchAtTheListsLeftEdge) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-admin", "user1"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(LogInUser1());
    TMainConfig* w = cl::ui::OpenMainConfig();
    w->resize(800, 600);
    ASSERT_TRUE(Await(w, [&] { w->repaint(); }));
    ASSERT_TRUE(Await(w, [&] { w->Tabs->setCurrentWidget(w->IniTab); }));
    ASSERT_GT(w->settings.size(), 20u);
    // "port" names settings and stands in their descriptions: matches of
    // every kind, the first ones far down the list.
    w->FindSetting->setText("port");
    w->DoFindSetting();
    const std::string first = admintest::PanelText(w->status);
    ASSERT_EQ(first.rfind("Match 1 of ", 0), 0u) << first;
    const int hits = std::stoi(first.substr(11));
    ASSERT_GE(hits, 4);
    QScrollArea* box = w->IniSettingsScrollBox;
    for (int i = 1; i <= hits + 1; i++) {
        if (i > 1) w->DoFindSetting();
        const int shown = (i - 1) % hits + 1;
        EXPECT_EQ(admintest::PanelText(w->status), "Match " + std::to_string(shown) + " of " + std::to_string(hits));
        EXPECT_EQ(box->horizontalScrollBar()->value(), 0) << "press " << i;
        // Some row stands in the viewport: the list is not scrolled off its rows.
        const int top = box->verticalScrollBar()->value();
        bool row_in_view = false;
        for (const auto& s : w->settings)
            if (s.row_panel->y() + s.row_panel->height() > top && s.row_panel->y() < top + box->viewport()->height())
                row_in_view = true;
        EXPECT_TRUE(row_in_view) << "press " << i;
    }
}

}  // namespace
