// The preferences window's set-up rules: the tree's width, the page shown
// first, and this computer's online message at login.
#include "core/prefs.h"
#include "core/prefs_window.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {

TEST(PrefsWindowRules, TreeWidthAndTheDefaultPage) {
    for (auto [widest, w] : {std::pair{0, 100}, {99, 100}, {100, 100}, {150, 150}, {200, 200}, {201, 200}, {900, 200}})
        EXPECT_EQ(TreeWidthBound(widest), w) << widest;
    // The splitter right of the panel: the tree's client area grows by what it lacks.
    EXPECT_EQ(TreePanelWidth(137, 150, 120, 137), 167);
    EXPECT_EQ(TreePanelWidth(137, 100, 133, 137), 104);

    struct Case {
        int pages, stored_count, stored_index, shown;
    } cases[] = {
        {30, 0, 0, -1},    // a new account on this computer
        {30, 30, 5, 5},    {30, 30, 0, 0}, {30, 30, 29, 29},
        {30, 30, 30, -1},  // an index equal to the count
        {30, 30, -1, -1},  {30, 29, 5, -1},  // a page list changed between versions
        {30, 31, 5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DefaultPageIndex(c.pages, c.stored_count, c.stored_index), c.shown)
            << c.stored_count << " " << c.stored_index;
}

TEST(PrefsWindowRules, ThisComputersOnlineMessageAtLogin) {
    struct Case {
        const char* what;
        int client_wide;
        const char *pc, *server;
        const char *msg, *m1, *m2, *m3;
    } cases[] = {
        {"a new text goes first", 0, "here", "there", "here", "here", "a", "b"},
        {"an empty text empties the message only", 0, "", "there", "", "a", "b", "c"},
        {"the same text changes nothing", 0, "there", "there", "there", "a", "b", "c"},
        {"already first", 0, "a", "there", "a", "a", "b", "c"},
        {"second swaps with first", 0, "b", "there", "b", "b", "a", "c"},
        {"the server's message stands", 1, "here", "there", "there", "a", "b", "c"},
    };
    for (const Case& c : cases) {
        TPreferences p;
        p.client_wide_online_msg = c.client_wide;
        p.online_msg = c.server;
        p.online_msg1 = "a";
        p.online_msg2 = "b";
        p.online_msg3 = "c";
        InitLocalPrefs(p, c.pc);
        EXPECT_EQ(p.online_msg, c.msg) << c.what;
        EXPECT_EQ(p.online_msg1, c.m1) << c.what;
        EXPECT_EQ(p.online_msg2, c.m2) << c.what;
        EXPECT_EQ(p.online_msg3, c.m3) << c.what;
    }
    TPreferences p;
    InitLocalPrefs(p, std::string(300, 'x'));
    EXPECT_EQ(p.online_msg.size(), 199U);
}

}  // namespace
