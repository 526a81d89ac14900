// The administration window against a real kestrumsvr: every press of Find
// on the settings page brings its next match into view, the list kept at
// its left edge, whether the match is a name, a value or a description; a
// close keeps the window's place.
#include "admin_support.h"
#include "admin_server.h"
#include "forms/qtext.h"
#include "core/local_prefs.h"
#include "core/main_calls.h"
#include "forms/status.h"
#include "ui/admin/MivraMainConfig.h"

#include <QScrollBar>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

using cl::ui::TMainConfig;

class AdminSettingsServer : public cltest::AdminOnServer {
protected:
    void TearDown() override {
        cl::TMain_Menu::SetLocalPrefsBlock(nullptr);
        AdminOnServer::TearDown();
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
    // The search goes on where the program's last search of the same text
    // stopped: the first press shows some match k of all of them.
    int k = 0, hits = 0;
    ASSERT_EQ(std::sscanf(admintest::PanelText(w->status).c_str(), "Match %d of %d", &k, &hits), 2)
        << admintest::PanelText(w->status);
    ASSERT_GE(hits, 4);
    QScrollArea* box = w->IniSettingsScrollBox;
    for (int i = 1; i <= hits + 1; i++) {
        if (i > 1) w->DoFindSetting();
        const int shown = (k - 1 + i - 1) % hits + 1;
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

// Closed through its close box, the window keeps its place for the next
// opening, though the controller takes that close over.
TEST_F(AdminSettingsServer, ClosingKeepsThePlacement) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-admin", "user1"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    ASSERT_TRUE(LogInUser1());
    // The account's local preferences, as the main window holds them.
    cl::local_prefs block;
    cl::TMain_Menu::SetLocalPrefsBlock(&block);
    TMainConfig* w = cl::ui::OpenMainConfig();
    ASSERT_TRUE(Await(w, [&] { w->repaint(); }));
    w->setGeometry(123, 77, 700, 500);
    const QRect placed = w->frameGeometry();
    w->close();
    ASSERT_TRUE(nettest::pump_until([&] { return !w->isVisible(); }, 5000));
    const cl::window_placement& kept = block.admin_window;
    EXPECT_EQ(kept.left, placed.x());
    EXPECT_EQ(kept.top, placed.y());
    EXPECT_EQ(kept.width, 700);
    EXPECT_EQ(kept.height, 500);
}

}  // namespace
