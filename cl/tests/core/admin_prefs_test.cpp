// The default-preference listing and its save request.
#include "core/admin_prefs.h"

#include <gtest/gtest.h>
#include <string>

using namespace cl;

namespace {

// Checks how a default-preference reply is read, how its entries are titled and numbered, what the
// save request holds and when a search text matches. One builds the five lines of a single
// preference with the fixed name k and help H, so the cases can string several together or set
// broken ones between them. The phelp line stands last because it is the line that adds the
// preference to the listing. The cases share no state.
std::string One(const std::string& ptype, const std::string& ztype, const std::string& value) {
    return "ptype " + ptype + "\r\nztype " + ztype + "\r\npname k\r\npvalue " + value + "\r\nphelp H\r\n";
}

// Type 0 is the on/off kind, and a ptype that is no number, such as abc, reads as 0 too. Such a
// value ends up in checked with the text left empty. The other types do the opposite, so a 0 of
// type 3 stays the text 0. In texts \n becomes a line break and \c a colon.
TEST(AdminPrefs, AnOnOffValueIsCheckedUnlessEmptyOrZeroAndAnyOtherTypeKeepsItsText) {
    const struct {
        std::string ptype, value;
        int type, checked;
        std::string text;
    } cases[] = {
        {"0", "0", 0, 0, ""},      {"0", "", 0, 0, ""},     {"0", "1", 0, 1, ""},   {"0", "yes", 0, 1, ""},
        {"0", "checked", 0, 1, ""}, {"abc", "1", 0, 1, ""}, {"3", "0", 3, 0, "0"},  {"4", "a\\nb\\c", 4, 0, "a\nb:"},
        {"2", "", 2, 0, ""},
    };
    for (const auto& c : cases) {
        default_prefs_listing l = ParseDefaultPrefs("result success\r\n" + One(c.ptype, "1", c.value));
        ASSERT_EQ(l.prefs.size(), 1u) << c.ptype << " " << c.value;
        EXPECT_EQ(l.prefs[0].type, c.type) << c.ptype;
        EXPECT_EQ(l.prefs[0].checked, c.checked) << c.ptype << " " << c.value;
        EXPECT_EQ(l.prefs[0].text_value, c.text) << c.ptype << " " << c.value;
    }
}

// Scopes 1 to 3 each have a title prefix; scope 5 has none, which leaves the bare dash before odd,
// and a ztype that is no number reads as 0. The unknown line in the middle of a preference does
// not disturb it.
TEST(AdminPrefs, ScopesTitlesItemsAndLinesOutsideAPreference) {
    default_prefs_listing l = ParseDefaultPrefs(
        "result success\r\ntop_help Line\\none\r\nmessage ignored\r\n" + One("0", "1", "1") + One("2", "2", "x") +
        One("2", "3", "y") + "ptype 2\r\nztype 5\r\npname odd\r\nunknown line\r\npvalue z\r\nphelp Odd one\r\n" +
        One("2", "zz", "w"));
    EXPECT_EQ(l.top_help, "Line\none");
    ASSERT_EQ(l.prefs.size(), 5u);
    EXPECT_EQ(l.prefs[0].title, "Windows Client Only - k");
    EXPECT_EQ(l.prefs[1].title, "Windows Client & Web Browser - k");
    EXPECT_EQ(l.prefs[2].title, "Web Browser Only - k");
    EXPECT_EQ(l.prefs[3].title, " - odd");
    // The index counts from 0 but the shown number from 1, so index 3 gives 4). The item shows the
    // help text where the title has the name.
    EXPECT_EQ(PrefItemText(3, l.prefs[3]), "4)  - Odd one");
    EXPECT_EQ(l.prefs[4].scope, 0);
    EXPECT_EQ(PrefItemText(0, l.prefs[0]), "1) Windows Client Only - H");
}

// Two are skipped: lost, cut off by the next ptype line, and tail, cut off by the end of the
// reply.
TEST(AdminPrefs, APreferenceWithoutItsHelpLineIsNotAdded) {
    default_prefs_listing l = ParseDefaultPrefs("result success\r\nptype 0\r\nztype 1\r\npname lost\r\npvalue 1\r\n" +
                                                One("2", "1", "kept") + "ptype 2\r\npname tail\r\n");
    ASSERT_EQ(l.prefs.size(), 1u);
    EXPECT_EQ(l.prefs[0].text_value, "kept");
    EXPECT_EQ(l.skipped, 2);
    // A help line that no type line began is no preference either.
    l = ParseDefaultPrefs("result success\r\n" + One("2", "1", "a") + "phelp again\r\n");
    EXPECT_EQ(l.prefs.size(), 1u);
}

// The first two entries leave their type unset and are handled as flags, so the default type must
// be the on/off kind. Every entry sends its is_ key, so an unchecked flag shows up as that key
// without a value, while an empty text is still sent as empty=. The select_ key goes out only
// where update_all is set.
TEST(AdminPrefs, TheSaveSendsEveryKeyAValueUnlessAnUncheckedFlagAndSelectWhenPushed) {
    std::vector<DPrefType> prefs(4);
    prefs[0].name = "on";
    prefs[0].checked = 1;
    prefs[1].name = "off";
    prefs[1].update_all = 1;
    prefs[2].name = "empty";
    prefs[2].type = 2;
    prefs[3].name = "sig";
    prefs[3].type = 4;
    prefs[3].text_value = "a&b c";
    EXPECT_EQ(DefaultPrefsSaveArgs(prefs),
              "&cmd=cmd_save_default_prefs&is_for_all=true&is_on=true&on=checked&is_off=true&select_off=true"
              "&is_empty=true&empty=&is_sig=true&sig=a%26b+c");
    EXPECT_EQ(DefaultPrefsSaveArgs({}), "&cmd=cmd_save_default_prefs&is_for_all=true");
}

TEST(AdminPrefs, AMatchIsInAnyOfFourFieldsCaseIgnoredAndAnEmptyTextMatchesAll) {
    DPrefType p;
    p.name = "idle_on";
    p.title = "Web Browser Only - idle_on";
    p.text_value = "Seven";
    p.help = "Show as idle";
    // The word browser occurs only in the title, seven only in the value and show as only in the
    // help, so each proves its own field is searched.
    for (const char* hit : {"", "IDLE", "browser", "seven", "show as"}) EXPECT_TRUE(MatchPref(p, hit)) << hit;
    EXPECT_FALSE(MatchPref(p, "nowhere"));
}

}  // namespace
