// The accounts the tray can switch to, their "Switch Account" group, and the
// languages list kept between runs.
#include "core/files.h"
#include "core/folders.h"
#include "core/login_switch.h"
#include "core/login_values.h"
#include "core/paths.h"
#include "testsupport.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace cl;

namespace {

// Sets the two fields by which the tests tell accounts apart, name and server address; the others
// keep their defaults.
saved_user account(const std::string& name, const std::string& address) {
    saved_user u;
    u.name = name;
    u.prefs.host_key = address;
    return u;
}

// "address name" of each entry, in order.
std::vector<std::string> listed(const std::vector<saved_user>& list) {
    std::vector<std::string> out;
    for (const saved_user& u : list) out.push_back(u.prefs.host_key + " " + u.name);
    return out;
}

TEST(SwitchList, MatchesSortsAndListsAPortMatchTwice) {
    std::vector<saved_user> users{account("zed", "a.org:8132"), account("Bob", "b.org:80"),
                                  account("amy", "a.org:8132"), account("nocolon", "a.org"),
                                  account("other", "c.org:80")};
    std::vector<std::string> servers{"https://a.org:8133", "b.org:80", "http://a.org:8132", "a.org"};
    auto list = TLogin::SortedSwitchList(users, servers, 8132, 8133);
    EXPECT_EQ(listed(list), (std::vector<std::string>{
                                "http://a.org nocolon",        // no ":" in the saved address: matched as it stands
                                "http://a.org:8132 amy",       // names without regard to letter case
                                "http://a.org:8132 zed",
                                "http://b.org:80 Bob",         // a configured address without scheme
                                "https://a.org:8133 amy",      // the port match again, over the secure port
                                "https://a.org:8133 zed",      // every "http://" before every "https://"
                            }));
    EXPECT_TRUE(TLogin::SortedSwitchList(users, {"d.org:1"}, 8132, 8133).empty());
    // With no port match the secure address lists nobody.
    EXPECT_EQ(TLogin::SortedSwitchList(users, {"https://a.org:8133"}, 0, 8133).size(), 0u);
    // The rewritten address is cut to 199 characters.
    std::string longhost(250, 'h');
    auto cut = TLogin::SortedSwitchList({account("x", longhost)}, {longhost}, 0, 0);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].prefs.host_key, ("http://" + longhost).substr(0, 199));
}

TEST(SwitchList, GroupLabelsAndTicks) {
    struct Case {
        const char* what;
        std::vector<saved_user> sorted;
        std::string current, session;
        // The layout is passed in and handed back unchanged in the menu. The row with layout 1 is
        // also the one with two servers, so its texts carry both the indent and the address.
        int layout;
        std::vector<std::string> texts;
        std::vector<bool> ticks;
    } cases[] = {
        {"one account: no group", {account("ann", "http://a:1")}, "http://a:1", "ann", 0, {}, {}},
        {"one server: names alone",
         {account("ann", "http://a:1"), account("Bob", "http://a:1")},
         "http://a:1",
         "Bob",
         0,
         {"ann", "Bob"},
         {false, true}},
        {"two servers: address and name, merged with the indent",
         {account("ann", "http://a:1"), account("ann", "https://b:2")},
         "https://b:2",
         "ann",
         1,
         {"  -  http://a:1 - ann", "  -  https://b:2 - ann"},
         {false, true}},
        {"a name differing in letter case is not ticked",
         {account("ann", "http://a:1"), account("bob", "http://a:1")},
         "http://a:1",
         "Ann",
         0,
         {"ann", "bob"},
         {false, false}},
        {"a current server without scheme ticks nothing",
         {account("ann", "http://a:1"), account("bob", "http://a:1")},
         "a:1",
         "ann",
         0,
         {"ann", "bob"},
         {false, false}},
    };
    for (const Case& c : cases) {
        TLogin::SwitchMenu m = TLogin::SwitchAccountItems(c.sorted, c.current, c.session, c.layout);
        std::vector<std::string> texts;
        std::vector<bool> ticks;
        for (size_t i = 0; i < m.items.size(); i++) {
            texts.push_back(m.items[i].text);
            ticks.push_back(m.items[i].checked);
            // The tag is the entry's position in the sorted list, which leads from a menu item
            // back to its account: tag 1 stands for sorted[1].
            EXPECT_EQ(m.items[i].tag, static_cast<int>(i)) << c.what;
        }
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(ticks, c.ticks) << c.what;
        // The caption and the layout are set even when a single account leaves the group without
        // items.
        EXPECT_EQ(m.caption, "Switch Account");
        EXPECT_EQ(m.layout, c.layout);
    }
}

TEST(LanguagesList, WindowsLineEndsEmptyLinesAndLongLines) {
    ASSERT_TRUE(platform::make_private_folder(GetPath()));
    std::string file = PathFile("languages.list");
    // A list left by an earlier run would hide the case of no file.
    std::remove(file.c_str());
    EXPECT_TRUE(TLogin::LanguagesRead().empty()) << "no file: no languages";
    // Each case of reading is in this text: "\r\n" is removed as a whole, the line holding nothing
    // else stays as an empty entry, and "last" counts without a line end. One read takes at most
    // 997 characters, so the 1000 x's become an entry of 997 and another of 3.
    ASSERT_TRUE(ktest::write_file(file, "English\r\n\r\nDeutsch\n" + std::string(1000, 'x') + "\nlast"));
    EXPECT_EQ(TLogin::LanguagesRead(), (std::vector<std::string>{"English", "", "Deutsch", std::string(997, 'x'),
                                                                 "xxx", "last"}));
    // Saving ends each entry with a plain "\n", and the empty entry survives the way to the file
    // and back.
    TLogin::LanguagesSave({"English", "", "Français"});
    EXPECT_EQ(ktest::read_file(file), "English\n\nFrançais\n");
    EXPECT_EQ(TLogin::LanguagesRead(), (std::vector<std::string>{"English", "", "Français"}));
}

}  // namespace
