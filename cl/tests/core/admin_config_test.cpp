// The administration window's reply readers and request builders.
#include "core/admin_config.h"

#include <gtest/gtest.h>
#include <string>

using namespace cl;

namespace {

// Feeds literal server replies to the readers of the settings and command listings, and checks the
// save request, log, title and search helpers of the same window. A reply is a run of lines, each
// a word and its value. An entry collects fields until its description line (settings) or help
// line (commands) closes it, and one closed without a name is only counted in skipped. Rows
// flattens a listing into one string, so a single comparison covers the order, the number and all
// fields of the groups. Only the search case carries state from call to call, so the order of its
// steps matters.
std::string Rows(const settings_listing& l) {
    std::string out;
    for (const ini_group& g : l.groups)
        out += g.name + "=" + g.value + ":" + std::to_string(g.type) + ":" + g.description + ";";
    return out;
}

// The digits are 1 for ini_text, 2 for ini_pass, 3 for ini_flag, 4 for ini_sep and 0 for a word
// that is not known. Group c shows that a description line without text still closes its group.
TEST(AdminSettings, TypesByWordAndAnUnknownWordIsTheRestartKind) {
    const settings_listing l = ParseSettings(
        "result success\r\nname a\r\nvalue x\r\ntype ini_text\r\ndescription A\r\n"
        "name b\r\nvalue checked\r\ntype ini_flag\r\ndescription B\r\n"
        "name c\r\ntype ini_sep\r\ndescription\r\n"
        "name d\r\nvalue *****\r\ntype ini_pass\r\ndescription D\r\n"
        "name e\r\nvalue 1\r\ntype ini_whatever\r\ndescription E\r\n");
    EXPECT_EQ(Rows(l), "a=x:1:A;b=checked:3:B;c=:4:;d=*****:2:D;e=1:0:E;");
}

// The orphan line closes a group that has no name, which makes skipped 1. Group b has neither
// value nor type line and must show an empty value and type 0, not the 5 and 3 of group a.
TEST(AdminSettings, FieldsDoNotCarryIntoTheNextGroupAndANamelessGroupIsLeftOut) {
    const settings_listing l = ParseSettings(
        "result success\r\nname a\r\nvalue 5\r\ntype ini_flag\r\ndescription A\r\n"
        "description orphan\r\n"
        "name b\r\ndescription B\r\n");
    EXPECT_EQ(Rows(l), "a=5:3:A;b=:0:B;");
    EXPECT_EQ(l.skipped, 1);
}

// Both message lines fill the same help text, so their order in the reply decides and not the
// number in their names.
TEST(AdminSettings, TheLaterWarningWins) {
    settings_listing l = ParseSettings("result success\r\nmessage2 slaves ignored\r\nmessage3 restart needed\r\n");
    EXPECT_TRUE(l.help_set);
    EXPECT_EQ(l.help, "restart needed");
    l = ParseSettings("result success\r\nmessage3 restart needed\r\nmessage2 slaves ignored\r\n");
    EXPECT_EQ(l.help, "slaves ignored");
    EXPECT_FALSE(ParseSettings("result success\r\n").help_set);
}

// A flag is sent from its checked mark and not from its text: on when set, an empty value when
// not, so the name goes out either way. Names and values are both encoded, which turns the blank
// in smtp pass into a plus sign and the & into %26.
TEST(AdminSettings, SaveSendsEveryRowButSeparatorsAndAFlagAsOnOrEmpty) {
    const std::vector<ini_value> rows = {{"port", ini_restart, "8132", false},
                                         {"Logging", ini_separator, "", false},
                                         {"log_actions", ini_flag, "", true},
                                         {"log_debug", ini_flag, "", false},
                                         {"smtp pass", ini_password, "a&b", false}};
    EXPECT_EQ(SettingsSaveArgs(rows),
              "&cmd_config_save=cmd_config_save&port=8132&log_actions=on&log_debug=&smtp+pass=a%26b");
}

// Type 1 is a cmd and type 2 a get_text, which is also what a command without a type line gets.
// The entry with cmd lost has no name and is the one skipped; its cmd must not turn up in Bare.
TEST(AdminCommands, ActionsAndReportsAndFieldsResetAfterEachHelp) {
    const command_listing l = ParseCommands(
        "result success\r\nname Clean\r\ncmd cmd_clean\r\ntype cmd\r\nparam x\r\nhelp Cleans\r\n"
        "name Users\r\ncmd users_report\r\ntype get_text\r\nhelp Lists\r\n"
        "cmd lost\r\nhelp no name\r\n"
        "name Bare\r\nhelp only a name\r\n");
    ASSERT_EQ(l.commands.size(), 3u);
    EXPECT_EQ(l.commands[0].name + "|" + l.commands[0].cmd + "|" + l.commands[0].help, "Clean|cmd_clean|Cleans");
    EXPECT_EQ(l.commands[0].type, 1);
    EXPECT_EQ(l.commands[1].type, 2);
    EXPECT_EQ(l.commands[2].cmd, "");
    EXPECT_EQ(l.commands[2].type, 2);  // no type word carried from the one before
    EXPECT_EQ(l.skipped, 1);
}

// Sizes are in kilobytes, so 3M is 3 * 1024 = 3072 and a number without a unit is taken as it is.
// Text without a leading number gives 0, and a huge number ends at 2000000.
TEST(AdminLogs, SizeTexts) {
    const std::pair<const char*, int> cases[] = {{"2K", 2},   {"2000K", 2000}, {"3M", 3072}, {"3m", 3072},
                                                 {"500", 500}, {"", 0},        {"K", 0},     {" 7 K", 7},
                                                 {"abc", 0},  {"99999999999M", 2000000}};
    for (const auto& [text, kb] : cases) EXPECT_EQ(LogSizeKilobytes(text), kb) << text;
}

TEST(AdminLogs, TheResultLineIsDroppedOnlyWhenItLeads) {
    EXPECT_EQ(LogBodyShown("result success\r\nline 1\r\n"), "line 1\r\n");
    EXPECT_EQ(LogBodyShown("line 1\r\nresult success\r\n"), "line 1\r\nresult success\r\n");
    // A first line ended by a bare line feed is not taken for the result line, so the text stays
    // whole.
    EXPECT_EQ(LogBodyShown("result success\nline"), "result success\nline");
}

// The header's file name is used only when it is not empty; otherwise the title is built from the
// command's name.
TEST(AdminCommands, ReportTitleFromTheHeaderFileName) {
    EXPECT_EQ(CommandReportTitle("HTTP/1.1 200 OK\r\n", "Users"), "Results of Command [Users]");
    EXPECT_EQ(CommandReportTitle("HTTP/1.1 200 OK\r\nxfilename: users.txt\r\n", "Users"), "users.txt");
    EXPECT_EQ(CommandReportTitle("HTTP/1.1 200 OK\r\nxfilename: \r\n", "Users"), "Results of Command [Users]");
}

// The third argument is the number of hits and the result the index of the one to show. The same
// text moves on by one modulo that number, so after index 2 of 3 comes 3 % 3 = 0.
TEST(AdminSearch, StepsWrapsRestartsAndKeepsItsPlaceOnNoHits) {
    search_state s;
    EXPECT_EQ(SearchStep(s, "log", 3), 0);
    EXPECT_EQ(SearchStep(s, "log", 3), 1);
    EXPECT_EQ(SearchStep(s, "log", 3), 2);
    EXPECT_EQ(SearchStep(s, "log", 3), 0);  // wrapped
    EXPECT_EQ(SearchStep(s, "log", 3), 1);
    EXPECT_EQ(SearchStep(s, "port", 2), 0);  // another text starts again
    // No hits gives -1 and leaves the state alone, so the remembered text is still port.
    EXPECT_EQ(SearchStep(s, "zzz", 0), -1);
    EXPECT_EQ(s.last_search, "port");
    EXPECT_EQ(SearchStep(s, "log", 2), 0);
    EXPECT_EQ(SearchStep(s, "log", 1), 0);  // fewer hits than the index: modulo
}

}  // namespace
