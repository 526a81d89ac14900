// The File menu's variants and the Windows menu's short-cuts, as entry lists.
#include "core/startconfig.h"
#include "core/window_menus.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl::TMain;

namespace {

// Each entry as "caption|shortcut", an extra as "extra N".
std::vector<std::string> Texts(const std::vector<menu_entry>& entries) {
    std::vector<std::string> out;
    // An extra is reduced to its tag, so its caption and shortcut are not compared. The bar
    // appears only with a shortcut, which keeps a separator as a bare "-".
    for (const menu_entry& e : entries)
        out.push_back(e.action == menu_action::extra ? "extra " + std::to_string(e.tag)
                                                     : e.caption + (e.shortcut.empty() ? "" : "|" + e.shortcut));
    return out;
}

}  // namespace

TEST(WindowMenus, FileMenuVariants) {
    // The captions contain the program name, so the expected texts are built from it instead of
    // being spelled out.
    const std::string p = cl::CProgramName();
    const std::vector<std::string> tail = {"-", "&Logout|Ctrl+L", "E&xit " + p + "|Ctrl+Q"};
    // Both lists are taken by value, so appending to head leaves the shared tail unchanged for the
    // next case.
    auto with = [&](std::vector<std::string> head, std::vector<std::string> rest) {
        head.insert(head.end(), rest.begin(), rest.end());
        return head;
    };
    const std::string close = "&Close Window|Alt+F1", minimize = "&Minimize " + p + "|Ctrl+Shift+M";
    // The facts are filled by position: minimised, upgrade offered, logged in, new version. The
    // upgrade rows spell out their whole list because the new entry sits between the tail's
    // separator and Logout, where with() cannot insert it.
    struct Case {
        const char* what;
        // These are slot numbers, not positions: {1} alone must give "extra 1", and a separator
        // follows the group only when it has an entry.
        std::vector<int> extras;
        file_menu_facts facts;
        std::vector<std::string> expected;
    } const cases[] = {
        {"standard", {}, {}, with({close, minimize}, tail)},
        {"a message window in chat mode", {0}, {}, with({"extra 0", "-", close, minimize}, tail)},
        {"only the second slot", {1}, {}, with({"extra 1", "-", close, minimize}, tail)},
        {"both slots", {0, 1}, {}, with({"extra 0", "extra 1", "-", close, minimize}, tail)},
        {"minimised", {}, {true, false, true, ""}, with({close, "&Restore " + p + "|Ctrl+Shift+R"}, tail)},
        {"upgrade while logged in",
         {},
         {false, true, true, "2.7"},
         {close, minimize, "-", "&Upgrade to " + p + " 2.7", "&Logout|Ctrl+L", "E&xit " + p + "|Ctrl+Q"}},
        {"upgrade while logged out",
         {},
         {false, true, false, "2.7"},
         {close, minimize, "-", "&Upgrade to Version 2.7", "&Logout|Ctrl+L", "E&xit " + p + "|Ctrl+Q"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<menu_entry> entries = FileMenuEntries(c.extras, c.facts);
        EXPECT_EQ(Texts(entries), c.expected);
        // No separator first, last or twice in a row.
        ASSERT_FALSE(entries.empty());
        // front() and back() are undefined on an empty vector, hence the fatal check before them.
        EXPECT_NE(entries.front().caption, "-");
        EXPECT_NE(entries.back().caption, "-");
        // Starts at 1 because each entry is compared with the one before it.
        for (std::size_t i = 1; i < entries.size(); i++)
            EXPECT_FALSE(entries[i].caption == "-" && entries[i - 1].caption == "-") << i;
    }
}

TEST(WindowMenus, TheFirstTenWindowsGetCtrlAndTheirDigit) {
    std::vector<std::string> captions;
    // Twelve windows put two past the limit: index 9 gets "Ctrl+9", while 10 and 11 get an empty
    // shortcut but keep their caption and tag.
    for (int i = 0; i < 12; i++) captions.push_back("Window " + std::to_string(i));
    const std::vector<menu_entry> entries = WinMenuEntries(captions);
    // Fatal on a wrong size, since the loop below indexes all twelve entries.
    ASSERT_EQ(entries.size(), 12u);
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].caption, captions[static_cast<std::size_t>(i)]);
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].tag, i);
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].shortcut, i < 10 ? "Ctrl+" + std::to_string(i) : "");
    }
    EXPECT_TRUE(WinMenuEntries({}).empty());
}
