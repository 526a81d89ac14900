// The administration window's replies and requests without widgets: the
// settings listing, the manager command list, the log size text and the log
// body, the settings save, and the stepping of a search over hits.
#pragma once

#include <string>
#include <vector>

namespace cl {

// Kinds of a server setting by the word of its "type" line.
enum ini_type { ini_restart = 0, ini_text = 1, ini_password = 2, ini_flag = 3, ini_separator = 4 };
// "ini_text" 1, "ini_pass" 2, "ini_flag" 3, "ini_sep" 4; any other word 0.
int IniTypeCode(const std::string& word);

struct ini_group {
    std::string name, value, description;
    int type = ini_restart;
};

struct settings_listing {
    std::vector<ini_group> groups;
    std::string help;       // the last "message2"/"message3" text
    bool help_set = false;  // whether one came
    int skipped = 0;        // groups closed without a name
};

// The groups of a listing body, each closed by its "description" line. The
// name, value and type of one group never carry into the next: a group
// closed without a name is left out (and counted), a missing value is empty,
// a missing type is the restart kind.
settings_listing ParseSettings(const std::string& body);

// One value of a row at save time.
struct ini_value {
    std::string name;
    int type = ini_restart;
    std::string text;    // the edit's text
    bool checked = false;
};
// "&cmd_config_save=cmd_config_save" then every row but separators, a flag
// as "on" or empty.
std::string SettingsSaveArgs(const std::vector<ini_value>& rows);

struct admin_command {
    std::string name, cmd, help;
    int type = 2;  // 1 an action ("cmd"), 2 a report
};
struct command_listing {
    std::vector<admin_command> commands;
    int skipped = 0;  // closed by "help" without a name
};
// Commands closed by their "help" line; fields reset after each.
command_listing ParseCommands(const std::string& body);

// The log size in kilobytes from the size box's text: "2K" 2, "3M" 3072,
// "500" 500, "" 0.
int LogSizeKilobytes(const std::string& text);
// The body without its leading "result success" CR LF line.
std::string LogBodyShown(const std::string& body);
// A report's title: the header's file name, else "Results of Command [name]".
std::string CommandReportTitle(const std::string& header, const std::string& name);

// The setting search's program-wide state: the same text again steps to the
// next hit and wraps; another text starts at the first.
struct search_state {
    std::string last_search;
    int match_index = 0;
};
// The hit to show (0-based) or -1 for none; the state moves on only on a hit.
int SearchStep(search_state& s, const std::string& text, int hits);

}  // namespace cl
