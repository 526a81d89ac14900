#include "cmd_ini_save.h"

#include "cgilib.h"
#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

bool cmd_ini_starts_with(const char* line, const char* name) {
    size_t n = strlen(name);
    if (strncmp(line, name, n) != 0) return false;
    char c = line[n];
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

namespace {

// The first table row of a setting (not a section) whose name is the text's
// first word, as cmd_ini_starts_with takes it; -1 when none. A search of the
// names in order, since every line of the old file asks.
int row_named(const char* text) {
    static const std::vector<std::pair<std::string_view, int>> rows = [] {
        std::vector<std::pair<std::string_view, int>> r;
        for (int i = 0; ini_table[i].name; i++)
            if (ini_table[i].type != INI_T_SEPARATOR && ini_table[i].type != INI_T_TEXT2)
                r.emplace_back(ini_table[i].name, i);
        std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return r;
    }();
    const std::string_view word(text, strcspn(text, " \t\r\n"));
    auto at = std::lower_bound(rows.begin(), rows.end(), word, [](const auto& e, std::string_view w) { return e.first < w; });
    return at != rows.end() && at->first == word ? at->second : -1;
}

bool edge_blank(const char* v) {
    const size_t n = strlen(v);
    return n && (strchr(" \t", v[0]) || strchr(" \t", v[n - 1]));
}

int write_setting(MFILE* f, const char* name, bool password, const char* value) {
    if (password) imsg("Set ini-value %s to [%s]\n", name, std::string(strlen(value), '*').c_str());
    else imsg("Set ini-value %s to [%s]\n", name, value);
    return ini_write_line(f, name, value);
}

// Booleans of the current values and of appended settings: false only for
// an empty value or one beginning 0, f or F.
const char* bool_text(const char* v) { return v[0] && !strchr("0fF", v[0]) ? "true" : "false"; }

struct writer {
    MFILE* f;
    int from_form;
    bool restricted;
    std::vector<char> written;
    std::vector<char> kept_comment; // a commented line of the setting was copied as it stood
    std::string fault; // the first problem; nothing more is written after it

    // Which settings the form sets: on a restricted page those its is_ fields
    // name, else those it holds at all. A setting the form leaves out keeps
    // its value (the full page holds every one, an unticked box as its empty twin).
    bool marked(const ini& r) const {
        if (!from_form) return true;
        return restricted ? form_find(stringf("is_%s", r.name))[0] != 0 : form_value_specified(r.name) != 0;
    }
    bool marked_k(const ini& r, int k) const {
        if (!from_form) return true;
        return restricted ? form_find(stringf("is_%s_%d", r.name, k))[0] != 0
                          : form_value_specified(stringf("%s_%d", r.name, k)) != 0;
    }

    bool line(const ini& r, const char* value) {
        if (!fault.empty()) return false;
        // The reader drops blanks around a value: a default that has them
        // stays in force only while its line is a comment.
        if (edge_blank(value) && !strcmp(r.def, value)) raw("#");
        fault = cmd_ini_line_fault(r.name, value);
        if (fault.empty() && !write_setting(f, r.name, r.type == INI_T_PASSWORD, value))
            fault = "Can't save ini file settings - failed to write to new config file";
        return fault.empty();
    }
    // Copied byte for byte: a NUL inside a line must not cut off its line end.
    void raw(std::string_view text) {
        if (fault.empty() && !text.empty() && mem_fwrite(text.data(), 1, text.size(), f) != text.size())
            fault = "Can't save ini file settings - failed to write to new config file";
    }
    // "#" before each line of the help, after an empty line.
    void help(const ini& r) {
        raw("\n#");
        char last = '#';
        for (const char* s = r.help; *s;) {
            const char* nl = strchr(s, '\n');
            const char* end = nl ? nl + 1 : s + strlen(s);
            raw(std::string_view(s, static_cast<size_t>(end - s)));
            last = end[-1];
            s = end;
            if (nl && *s) {
                raw("#");
                last = '#';
            }
        }
        if (last != '\n') raw("\n");
    }
    // The value a single-value setting gets from the chosen source.
    std::string value(int row, const ini& r) {
        if (from_form) {
            const char* v = form_find(r.name);
            if (r.type == INI_T_BOOL) return v[0] ? "true" : "false";
            return v;
        }
        return ini_get_by_index(row);
    }
    void multi_from_form(const ini& r) {
        for (int k = 1; k <= INI_MAX_MULTI + 1; k++) {
            if (restricted && !marked_k(r, k)) break;
            const char* v = form_findi(r.name, k);
            if (v[0]) line(r, v);
        }
    }

    // From the current values the multi-value settings go to the end again,
    // behind their help: their old help comment (and the empty line before
    // it) is dropped, so that repeated saves do not pile up comments.
    bool held_empty = false;
    bool old_multi_help(const char* text) const {
        if (from_form || text[0] != '#') return false;
        for (int i = 0; ini_table[i].name; i++) {
            const ini& r = ini_table[i];
            if (r.type == INI_T_MULTI && is_help(text, r)) return true;
        }
        return false;
    }
    void next_line(const std::string& line) {
        if (held_empty) {
            held_empty = false;
            if (old_multi_help(line.c_str())) return;
            raw("\n");
        }
        if (line == "\n" && !from_form) {
            held_empty = true;
            return;
        }
        first_pass_line(line);
    }
    void end_of_old_file() {
        if (held_empty) raw("\n");
        held_empty = false;
    }

    static bool is_help(const char* text, const ini& r) {
        size_t n = strlen(r.help);
        return !strncmp(text + 1, r.help, n) && (!text[n + 1] || !strcmp(text + n + 1, "\n"));
    }

    void first_pass_line(const std::string& old) {
        const char* text = old.c_str();
        // The reader skips blanks before a name, so an indented line is that setting's line too.
        const char* named = text + strspn(text, " \t");
        // No setting's name begins with '#', so a line is either a setting's
        // line or a commented one, named by its first word.
        bool commented = text[0] == '#';
        int row = row_named(commented ? text + 1 : named);
        // A help comment may begin with its setting's name ("#master server ..."): it stays a comment.
        if (row >= 0 && commented && (ini_table[row].type == INI_T_MULTI || is_help(text, ini_table[row]))) row = -1;
        if (row < 0) return raw(old);
        const ini& r = ini_table[row];
        if (commented) {
            if (written[row] || !marked(r)) {
                kept_comment[row] = 1;
                return raw(old);
            }
            written[row] = 1;
            std::string v = value(row, r);
            if (r.type == INI_T_BOOL && !from_form) v = bool_text(v.c_str());
            line(r, v.c_str());
            return;
        }
        if (r.type == INI_T_MULTI) {
            if (!from_form || written[row]) return; // written whole later, or already
            if (!marked_k(r, 1)) return raw(old);
            written[row] = 1;
            return multi_from_form(r);
        }
        if (written[row]) {
            raw("#");
            return raw(old);
        }
        written[row] = 1;
        if (!marked(r)) return raw(old);
        line(r, value(row, r).c_str());
    }

    void second_pass() {
        for (int i = 0; ini_table[i].name; i++) {
            const ini& r = ini_table[i];
            if (r.type == INI_T_SEPARATOR || r.type == INI_T_TEXT2 || r.type == INI_T_MULTI || written[i]) continue;
            // A setting the form leaves out keeps its current value.
            const char* v = from_form && marked(r) ? form_find(r.name) : ini_get_by_index(i);
            if (r.type == INI_T_BOOL) v = bool_text(v);
            // A default that is written as a comment is there already as the comment kept.
            if (kept_comment[i] && edge_blank(v) && !strcmp(r.def, v)) continue;
            help(r);
            line(r, v);
            written[i] = 1;
        }
        // The multi-value settings last, so that the file ends with them.
        for (int i = 0; ini_table[i].name && !from_form; i++) {
            const ini& r = ini_table[i];
            if (r.type != INI_T_MULTI) continue;
            help(r);
            int n = ini_index_to_iname(i);
            for (int k = 0; k < ini_multi_count(n); k++) line(r, ini_get_multi(n, k));
        }
    }
};

} // namespace

std::string cmd_ini_line_fault(const char* name, const char* value) {
    // A line break in a value would make lines the reader takes for other settings.
    if (strpbrk(value, "\r\n")) return stringf("Can't save ini file settings - the value of %s holds a line break", name);
    // A longer line would be cut when read back, and its rest lost.
    if (strlen(name) + strlen(value) + 2 > static_cast<size_t>(ini_line_max()))
        return stringf("Can't save ini file settings - the value of %s is too long (a setting's line holds at most %d "
                       "characters)",
                       name, ini_line_max() - 1);
    return "";
}

int set_value(MFILE* f, const char* name, const char* value) {
    return write_setting(f, name, ini_is_password_name(name), value);
}

int cmd_ini_save(char* msg, int from_form) {
    msg[0] = 0;
    std::string path = ini_file();
    char* old = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path.c_str(), &old, &len)) {
        nsprintf(msg, 4999, "Could not open ini file %s", file_shown(path.c_str()));
        return 0;
    }
    // Beside the old file, owner only (it holds passwords), synced and renamed over it.
    lib_file_new out(path.c_str(), 0600);
    if (!out.handle()) {
        d_free(old);
        nsprintf(msg, 4999, "Could not create temp ini file %s", file_shown(path.c_str()));
        return 0;
    }
    int rows = 0;
    while (ini_table[rows].name) rows++;
    writer w{out.handle(), from_form, from_form && form_find("is_must_exist")[0], std::vector<char>(rows, 0),
             std::vector<char>(rows, 0), {}};
    // Each line with its own end; the last may have none.
    for (int64_t at = 0; at < len && w.fault.empty();) {
        const char* nl = static_cast<const char*>(memchr(old + at, '\n', static_cast<size_t>(len - at)));
        int64_t end = nl ? nl - old + 1 : len;
        std::string text(old + at, static_cast<size_t>(end - at));
        at = end;
        w.next_line(text);
    }
    w.end_of_old_file();
    d_free(old);
    if (w.fault.empty()) w.second_pass();
    if (!w.fault.empty()) {
        out.abort();
        ncpy(msg, w.fault.c_str(), 4999);
        return 0;
    }
    imsg("renaming new settings to %s\n", path.c_str());
    if (!out.commit()) {
        nsprintf(msg, 4999, "Can't save ini file settings - failed to write to new config file");
        return 0;
    }
    char backup[5000];
    file_root2(backup, "kestrumsvr.ini.backup");
    // The backup holds the passwords too: owner only.
    char* data = nullptr;
    if (!lib_file_read(path.c_str(), &data, &len) || !ini_file_replace(backup, data, len))
        emsg("Could not copy %s to %s\n", path.c_str(), backup);
    if (data) d_free(data);
    return 1;
}
