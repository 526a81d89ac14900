// Rewrites the settings file with new values while keeping the
// administrator's own lines, comments and order.
#pragma once

#include <string>

struct MFILE;

// Rewrites the settings file in use: from the submitted settings form
// (from_form 1; a non-empty form field is_must_exist restricts the save to
// the settings the page marks with is_NAME / is_NAME_K) or from the current
// values (0). 1 when the new file is in place and copied to the backup
// kestrumsvr.ini.backup in the data root; else 0 with the reason in msg
// (4999 characters) and the old file untouched.
int cmd_ini_save(char* msg, int from_form);
// Writes the line "NAME VALUE\n" whole and logs it (a password as asterisks);
// 1 when written, 0 when not or when the line is too long to be read back.
int set_value(MFILE* f, const char* name, const char* value);
// Why the setting line could not be saved (a line break in the value, or too
// long to be read back whole); empty when it can.
std::string cmd_ini_line_fault(const char* name, const char* value);
// The line begins with name (exact case), followed by the end, a blank, tab, CR or LF.
bool cmd_ini_starts_with(const char* line, const char* name);
