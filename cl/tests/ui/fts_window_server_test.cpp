// The full-text search window on a real kestrumsvr with its index writer:
// opened for a group with words it searches at once in the advanced mode,
// pages through the results with "More Results", keeps its results and the
// state of "More Results" when a request fails, is found again by its group
// text, and saves its place and column widths when it closes.
#include "../net/net_support.h"
#include "controller_env.h"
#include "core/controller.h"
#include "core/fts.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "forms/qtext.h"
#include "forms/status.h"
#include "../core/lang_table.h"
#include "forms/control.h"
#include "net/deferred.h"
#include "testsupport.h"
#include "ui/main/MivraMain.h"
#include "ui/search/mivrafts.h"

#include <QPointer>
#include <filesystem>
#include <iostream>
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace cl;

namespace {

std::vector<TFTS*> SearchWindows(ui::TMainForm* main) {
    std::vector<TFTS*> out;
    for (const ui::window& w : main->windows)
        if (w.wind_type == ui::kWindowFullTextSearch)
            if (auto* f = qobject_cast<TFTS*>(w.form)) out.push_back(f);
    return out;
}

// Waits for the outstanding search's reply (the controls come back).
bool Answered(TFTS* w) { return nettest::pump_until([&] { return w->SearchButton->isEnabled(); }, 15000); }

class FtsWindowServer : public cltest::ControllerOnServer {
protected:
    void SetUp() override {
        ControllerOnServer::SetUp();
        TLogin::PendingCallsInit();
        TMain_Menu::SetLocalPrefsBlock(&block);
    }
    void TearDown() override {
        TMain_Menu::SetLocalPrefsBlock(nullptr);
        ControllerOnServer::TearDown();
        TLogin::PendingCallsDestroy();
    }
    // user1 logged in; "Garden Club" with two zucchini articles, one hit a page.
    int GardenClub() {
        if (symlink(ktest::bin_path("kestrumfts").c_str(), server.dir.file("kestrumfts").c_str()) != 0) return 0;
        if (!server.start("fts_page_size 1\nmax_daily_posts_per_user 1000\n")) return 0;
        auto made = ktest::run_program(
            {ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-set_user", "user1", "pw1"});
        if (made.status != 0 || !LogInUser1()) return 0;
        const int gid = GetInt(PostAndWait("&cmd=r_newgroup&gid=&title=Garden+Club&days=999"), "gid");
        const std::string in = "&cmd=r_post&gid=" + std::to_string(gid) + "&item=0";
        PostAndWait(in + "&subject=Zucchini+harvest&message=zucchini+everywhere");
        PostAndWait(in + "&subject=Zucchini%3A+a+recipe&message=zucchini+bread");
        // The index writer takes the articles within a few seconds.
        const bool indexed = ktest::wait_until(
            [&] { return GetInt(PostAndWait("&cmd=ft_search&from=0&search_string=zucchini"), "total") == 2; },
            std::chrono::seconds(30));
        return indexed ? gid : 0;
    }
    local_prefs block;
};

TEST_F(FtsWindowServer, SearchesPagesAndKeepsItsStateWhenARequestFails) {
    const int gid = GardenClub();
    ASSERT_GT(gid, 0) << server.logs();
    TMain::FTSWindow("Garden Club", "zucchini");
    ASSERT_EQ(SearchWindows(main.get()).size(), 1u);
    TFTS* w = SearchWindows(main.get())[0];
    ASSERT_TRUE(Answered(w));
    // Opened for a group with words: the advanced mode, the group exact, searched at once.
    EXPECT_TRUE(w->advanced);
    EXPECT_EQ(StdStr(w->AdvancedButton->text()), "Simple Options <<");
    EXPECT_EQ(StdStr(w->match_groups->text()), "Garden Club");
    EXPECT_TRUE(w->MatchGroupsExact->isChecked());
    EXPECT_EQ(w->start_group, "Garden Club");
    ASSERT_EQ(w->results.size(), 1u) << GetStatus2Text(w->status);
    EXPECT_EQ(Caption(w->ResultsBox), "Results 1 to 1 of approximately 2 in total");
    EXPECT_TRUE(w->MoreButton->isEnabled()) << "a next page is there";
    EXPECT_EQ(w->result_list->count(), 1);
    EXPECT_EQ(w->results[0].gid, gid);
    EXPECT_EQ(w->results[0].group_name, "Garden Club");
    EXPECT_EQ(w->results[0].from, "User1");

    w->MoreButton->click();
    ASSERT_TRUE(Answered(w));
    ASSERT_EQ(w->results.size(), 2u) << "the next page is appended";
    EXPECT_EQ(Caption(w->ResultsBox), "Results 1 to 2 of approximately 2 in total");
    EXPECT_FALSE(w->MoreButton->isEnabled()) << "no page after the last";
    // The window as drawn, for a person to look at.
    const std::string shots = ktest::bin_dir() + "/../e2e-shots/FtsWindowServer";
    std::filesystem::create_directories(shots);
    w->resize(760, 520);
    EXPECT_TRUE(w->grab().save(QString::fromStdString(shots + "/fts_results.png")));
    std::cout << "screenshot: " << shots << "/fts_results.png\n";
    std::vector<std::string> subjects = {w->results[0].subject, w->results[1].subject};
    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<std::string>{"Zucchini harvest", "Zucchini: a recipe"}));

    // A new first page; any change of the words or options disables the next page.
    w->SearchButton->click();
    ASSERT_TRUE(Answered(w));
    EXPECT_EQ(w->results.size(), 1u);
    EXPECT_TRUE(w->MoreButton->isEnabled());
    w->MatchAll->click();
    EXPECT_FALSE(w->MoreButton->isEnabled());
    w->MatchAll->click();
    w->SearchButton->click();
    ASSERT_TRUE(Answered(w));
    ASSERT_TRUE(w->MoreButton->isEnabled());

    // No answer: the results and "More Results" stay as they were.
    server.stop();
    w->MoreButton->click();
    ASSERT_TRUE(Answered(w));
    EXPECT_EQ(w->results.size(), 1u);
    EXPECT_TRUE(w->MoreButton->isEnabled());
    EXPECT_EQ(Caption(w->ResultsBox), "Results 1 to 1 of approximately 2 in total");
    EXPECT_FALSE(GetStatus2Text(w->status).empty());
    w->search_for->setText("pumpkin");
    ASSERT_FALSE(w->MoreButton->isEnabled());
    w->SearchButton->click();
    ASSERT_TRUE(Answered(w));
    EXPECT_FALSE(w->MoreButton->isEnabled()) << "nor enabled by a failure";
    EXPECT_EQ(w->results.size(), 1u);
}

TEST_F(FtsWindowServer, NoResultsAndTheSimpleModeSendsOnlyTheWords) {
    ASSERT_GT(GardenClub(), 0) << server.logs();
    TMain::FTSWindow("", "");
    ASSERT_EQ(SearchWindows(main.get()).size(), 1u);
    TFTS* w = SearchWindows(main.get())[0];
    EXPECT_FALSE(w->advanced) << "all groups: the simple mode";
    EXPECT_EQ(StdStr(w->AdvancedButton->text()), "Advanced Options >>");
    EXPECT_TRUE(w->results.empty()) << "nothing is searched without words";
    // Hidden options do not count: a group that does not exist would find nothing.
    w->match_groups->setText("No Such Group");
    w->MatchGroupsExact->setChecked(true);
    w->search_for->setText("zucchini");
    const fts_options o = w->Options();
    EXPECT_EQ(FtsSearchArgs(o, 0), "&cmd=ft_search&from=0&search_string=zucchini");
    w->SearchButton->click();
    ASSERT_TRUE(Answered(w));
    EXPECT_EQ(w->results.size(), 1u);
    // The advanced mode sends them: no such group, no results.
    w->AdvancedButton->click();
    EXPECT_TRUE(w->advanced);
    w->SearchButton->click();
    ASSERT_TRUE(Answered(w));
    EXPECT_TRUE(w->results.empty());
    EXPECT_EQ(Caption(w->ResultsBox), "There are no results matching your search");
    EXPECT_EQ(GetStatus2Text(w->status), "There are no results matching your search");
    EXPECT_EQ(w->result_list->count(), 0);
}

TEST_F(FtsWindowServer, OneWindowPerGroupTextAndItsSavedPlaceAndWidths) {
    // Without a server: the searches fail at once, the windows are what counts.
    block.search_headers = {250, 90, 120, 100, 60};
    TMain::FTSWindow("Garden Club", "first");
    TMain::FTSWindow("Garden Club", "second");
    ASSERT_EQ(SearchWindows(main.get()).size(), 1u) << "the same group text: the same window";
    TFTS* garden = SearchWindows(main.get())[0];
    EXPECT_EQ(StdStr(garden->search_for->text()), "second");
    TMain::FTSWindow("", "x");
    ASSERT_EQ(SearchWindows(main.get()).size(), 2u);
    TFTS* all = SearchWindows(main.get())[1];
    EXPECT_EQ(all->start_group, "");
    // The window for all groups is found again though its group field was typed into.
    all->match_groups->setText("Other");
    TMain::FTSWindow("", "y");
    ASSERT_EQ(SearchWindows(main.get()).size(), 2u);
    EXPECT_EQ(StdStr(all->search_for->text()), "y");
    // ... and by that group text too; no words leave its words alone.
    TMain::FTSWindow("Other", "");
    ASSERT_EQ(SearchWindows(main.get()).size(), 2u);
    EXPECT_EQ(StdStr(all->search_for->text()), "y");
    EXPECT_EQ(StdStr(garden->search_for->text()), "second");

    // The first activation takes the saved widths; closing saves place and widths.
    garden->resize(1200, 500);
    garden->OnActivate();
    ASSERT_TRUE(garden->header && garden->header->IsInitDone());
    // The header shares the list's width out in the saved proportions.
    const std::vector<int> shared = garden->header->GetCurrentWidths();
    ASSERT_GT(shared[1], 0);
    EXPECT_NEAR(shared[0] * 90.0 / shared[1], 250.0, 4.0);
    EXPECT_NEAR(shared[2] * 90.0 / shared[1], 120.0, 4.0);
    garden->setGeometry(-20, 30, 640, 480);
    garden->ArticleHeaderControl->Sections[1].width = 140;
    const std::vector<int> widths = garden->header->GetCurrentWidths();
    QPointer<TFTS> closing(garden);
    ASSERT_TRUE(main->CloseWindow(garden));
    nettest::pump_until([&] { return closing.isNull(); }, 5000);
    EXPECT_TRUE(closing.isNull()) << "released at closing";
    EXPECT_EQ(block.search_window.width, 640);
    EXPECT_EQ(block.search_window.height, 480);
    EXPECT_EQ(block.search_window.left, 0);
    for (std::size_t i = 0; i < 5; i++) EXPECT_EQ(block.search_headers[i], widths[i]) << i;
    EXPECT_EQ(block.search_headers[1], 140);
    // The five widths round the accounts file.
    EXPECT_EQ(ReadLocalPrefs(WriteLocalPrefs(block)).search_headers, block.search_headers);
    EXPECT_EQ(SearchWindows(main.get()).size(), 1u);
}

TEST_F(FtsWindowServer, MonthNamesAndYearsFollowTheLanguage) {
    TFTS w;
    EXPECT_EQ(StdStr(w.f_mon->itemText(0)), "Jan");
    EXPECT_EQ(StdStr(w.t_mon->itemText(11)), "Dec");
    EXPECT_EQ(StdStr(w.f_year->itemText(0)), "1995");
    const int years = w.f_year->count();
    LoadTranslations({{"Jan", "Januar"}, {"Dec", "Dezember"}, {"Sort by Relevance", "Nach Relevanz"}});
    w.DoLang(false);
    EXPECT_EQ(StdStr(w.f_mon->itemText(0)), "Januar");
    EXPECT_EQ(StdStr(w.t_mon->itemText(11)), "Dezember");
    EXPECT_EQ(StdStr(w.sort_by->itemText(0)), "Nach Relevanz");
    EXPECT_EQ(w.f_year->count(), years) << "each year once after the language is applied again";
    EXPECT_EQ(w.t_year->currentIndex(), w.t_year->count() - 1);
    QComboBox other;
    other.addItems({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"});
    MonthOptions(&other);
    EXPECT_EQ(StdStr(other.itemText(0)), "Januar");
    EXPECT_EQ(StdStr(other.itemText(12)), "m") << "only the first twelve";
    LoadTranslations({});
}

}  // namespace
