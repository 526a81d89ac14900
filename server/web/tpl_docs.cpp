// Documentation for template writers: the table of template files with the
// usage lines at their head ("# -- "), and the table of template variables
// from vars.txt, the example user fields and the user preferences.
#include "tpl.h"

#include "common.h"
#include "dir.h"
#include "emsg.h"
#include "lib_file.h"
#include "mfile.h"
#include "user_prefs.h"
#include "wild.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int LINE = 4999;
constexpr int USAGE_ROOM = 5000;
constexpr int MAX_FILES = 999;
const char DOCS_FILE[] = "tpldocs.htm";
// Paths relative to the folder the server runs in.
const char DOCS_PATH[] = "./tpldocs.htm";
const char EXAMPLE_LINK[] = "kestrum?tok=8_3_950217394";

MFILE* var_docs = nullptr; // the variable document being written (for tpl_pref_do)

// Documents are written beside their final name and renamed over it when complete.
std::string temp_of(const char* path) { return std::string(path) + ".tmp"; }

bool finish(MFILE** f, const char* path) {
    std::string tmp = temp_of(path);
    if (mem_fclose(f) != 0 || mem_rename(tmp.c_str(), path, 0) != 0) {
        emsg("Can't write [%s]\n", path);
        mem_remove(tmp.c_str());
        return false;
    }
    return true;
}

enum kind { ADMIN, INVISIBLE, INCLUDED, NORMAL };

struct usage {
    std::string text;
    bool admin = false, invisible = false, included = false;
};

usage read_usage(const char* path) {
    usage u;
    MFILE* f = mem_fopen(path, "r");
    if (!f) return u;
    char line[LINE + 1];
    while (mem_fgets(line, LINE, f)) {
        // The usage lines stand before the document itself begins.
        if (!line[0] || strncmp(line, "<html>", 6) == 0 || !strncasecmp(line, "<!DOCTYPE", 9) ||
            !strncasecmp(line, "<html ", 6))
            break;
        if (strncmp(line, "# -- ", 5) == 0 && u.text.size() + strlen(line + 5) < USAGE_ROOM) u.text += line + 5;
        if (strstr(line, "Contains no content visible")) u.admin = true;
        if (strstr(line, "Contains no visible")) u.invisible = true;
        if (strstr(line, "included")) u.included = true;
    }
    mem_fclose(&f);
    return u;
}

bool listed(const char* path) {
    const char* name = lib_file_name(path);
    if (strstr(name, "pile.dat") || strstr(name, "cvsignore") || lib_is_dir(path)) return false;
    return strstr(name, ".htm") || strstr(name, ".js") || strstr(name, ".txt");
}

// One blank before and one after the separator removed.
std::string trim_one(std::string s) {
    if (!s.empty() && s.front() == ' ') s.erase(0, 1);
    if (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string chomp(const char* line) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

void copy_file(MFILE* out, const char* path) {
    MFILE* f = mem_fopen(path, "r");
    if (!f) return;
    char line[LINE + 1];
    while (mem_fgets(line, LINE, f) && line[0]) mem_fprintf(out, "%s", line);
    mem_fclose(&f);
}

void vars_txt(MFILE* out, MFILE* in) {
    char line[LINE + 1];
    while (mem_fgets(line, LINE, in) && line[0]) {
        std::string s = chomp(line);
        if (s.empty() || s[0] == '#') continue;
        if (s[0] == '*') {
            tpl_var_head(out, s.c_str() + 1);
            continue;
        }
        size_t a = s.find('*');
        size_t b = a == std::string::npos ? a : s.find('*', a + 1);
        if (b == std::string::npos) continue;
        std::string name = trim_one(s.substr(0, a)), use = trim_one(s.substr(a + 1, b - a - 1));
        std::string desc = trim_one(s.substr(b + 1));
        if (use == "x") use = "||ifdef||" + name + "||...||endif||";
        tpl_var_line(out, name.c_str(), use.c_str(), desc.c_str());
    }
}

void user_fields_eg(MFILE* out) {
    MFILE* f = mem_fopen("./user_fields.eg", "r");
    if (!f) return;
    tpl_var_head(out, "User Detail and Permission Values (from the Kestrum server user_fields.dat file.)");
    char line[LINE + 1];
    std::string name, display;
    while (mem_fgets(line, LINE, f) && line[0]) {
        std::string s = chomp(line);
        if (s.empty() || s[0] == '#') continue;
        size_t at;
        if ((at = s.find("_name")) != std::string::npos) {
            name = "user_" + s.substr(0, at);
            display = s.substr(at + 5);
            if (!display.empty() && display[0] == ' ') display.erase(0, 1);
        } else if ((at = s.find("_help")) != std::string::npos && !name.empty()) {
            std::string help = s.substr(at + 5);
            if (!help.empty() && help[0] == ' ') help.erase(0, 1);
            std::string use = name.rfind("user_f_", 0) == 0 ? "||ifdef||" + name + "||..." : "value";
            tpl_var_line(out, name.c_str(), use.c_str(), (display + " - " + help).c_str());
            name.clear();
        }
    }
    mem_fclose(&f);
    tpl_var_line(out, "user_f_is_guest", "||ifdef||user_f_is_guest||...", "If this user using a guest login");
}

} // namespace

void tpl_make_docs(int full_page) {
    imsg_set_install(1);
    MFILE* f = mem_fopen(temp_of(DOCS_PATH).c_str(), "w");
    if (!f) {
        emsg("Can't open [%s]\n", DOCS_FILE);
        return;
    }
    if (full_page) {
        mem_fprintf(f, "<html><body BGCOLOR=\"#000033\" TEXT=\"#FFFFFF\" LINK=\"#FFff00\" VLINK=\"#ff8000\" "
                       "ALINK=\"#FFFFFF\" style=\"font-family: Verdana\">\n");
        mem_fprintf(f, "<table CELLPADDING=\"2\" CELLSPACING=\"0\" BORDER=\"1\">\n");
        mem_fprintf(f, "<tr>\n");
        for (const char* h : {"Filename", "Usage"})
            mem_fprintf(f,
                        "<th ALIGN=\"LEFT\" VALIGN=\"TOP\" BGCOLOR=\"#666666\" width=\"20%%\" height=\"13\"><small>"
                        "<font face=\"Verdana, Arial\">%s</font></small></th>\n",
                        h);
        mem_fprintf(f, "</tr>\n");
    }
    char* names[MAX_FILES] = {};
    int n = wild_find("./tpl/*.*", names, MAX_FILES, nullptr);
    std::sort(names, names + n, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    int counts[4] = {};
    for (int i = 0; i < n; i++) {
        if (!listed(names[i])) continue;
        usage u = read_usage(names[i]);
        kind k = u.admin ? ADMIN : u.invisible ? INVISIBLE : u.included ? INCLUDED : NORMAL;
        static const char* const colours[] = {"<font color=\"purple\">", "<font color=\"green\">",
                                              "<font color=\"black\">", "<font color=\"black\"><b>"};
        counts[k]++;
        mem_fprintf(f, "<tr><td align=\"left\" valign=\"top\"><small>%s%s%s</font></small></td>\n", colours[k],
                    lib_file_name(names[i]), k == NORMAL ? "</b>" : "");
        mem_fprintf(f, "<td align=\"left\" valign=\"top\"><small>\n");
        if (u.text.empty()) mem_fprintf(f, "&nbsp;\n");
        else mem_fwrite(u.text.data(), 1, u.text.size(), f), mem_fprintf(f, "\n");
        mem_fprintf(f, "</small></td></tr>\n");
    }
    wild_free(names, n);
    mem_fprintf(f, "</table><p>\n");
    mem_fprintf(f, "There are %d administrator pages<br>\n", counts[ADMIN]);
    mem_fprintf(f, "There are %d non visible pages<br>\n", counts[INVISIBLE]);
    mem_fprintf(f, "There are %d included pages<br>\n", counts[INCLUDED]);
    mem_fprintf(f, "There are %d normal pages<br>\n", counts[NORMAL]);
    if (full_page) mem_fprintf(f, "</body></html>\n");
    if (!finish(&f, DOCS_PATH)) return;
    pmsg("Created template docs in [%s]\n", DOCS_FILE);
}

void tpl_var_head(MFILE* f, const char* heading) {
    mem_fprintf(f, "<tr><th colspan=3 align=\"left\" valign=\"top\">");
    mem_fprintf(f, "%s\n", heading ? heading : "");
    mem_fprintf(f, "</th></tr>\n");
}

void tpl_var_line(MFILE* f, const char* name, const char* use, const char* description) {
    use = use ? use : "";
    mem_fprintf(f, "<tr><td align=\"left\" valign=\"top\"><small>");
    mem_fprintf(f, "<font color=\"purple\">");
    mem_fprintf(f, "%s", name ? name : "");
    mem_fprintf(f, "</font>");
    mem_fprintf(f, "</small></td>\n");
    mem_fprintf(f, "<td align=\"left\" valign=\"top\"><small>\n");
    if (use[0] == '&') mem_fprintf(f, "%s", EXAMPLE_LINK);
    mem_fprintf(f, "%s\n", use);
    mem_fprintf(f, "</small></td>\n");
    mem_fprintf(f, "<td align=\"left\" valign=\"top\"><small>\n");
    mem_fprintf(f, "%s\n", description ? description : "");
    mem_fprintf(f, "</small></td></tr>\n");
}

void tpl_pref_do(const char* name, const char* help, int type, const char* def) {
    if (!var_docs) return;
    std::string n = std::string("pref_value_") + (name ? name : "");
    std::string use = type == 0 ? "||ifdef||" + n + "||..." : (def && def[0] ? def : " &nbsp;");
    tpl_var_line(var_docs, n.c_str(), use.c_str(), help);
}

int tpl_make_var_docs() {
    // A vars.txt of one's own comes first; the one shipped with the templates serves otherwise.
    const char* source = lib_exists("./vars.txt") ? "./vars.txt" : "./tpl/vars.txt";
    MFILE* in = mem_fopen(source, "r");
    if (!in) return 0;
    const char* path = "./docs/tplvars.htm";
    lib_mkdir(path);
    MFILE* out = mem_fopen(temp_of(path).c_str(), "w");
    if (!out) {
        mem_fclose(&in);
        return 0;
    }
    copy_file(out, "./docs/tplvars1.htm");
    vars_txt(out, in);
    mem_fclose(&in);
    user_fields_eg(out);
    tpl_var_head(out, "User Preference Values (versions 1.4k and later only)");
    var_docs = out;
    user_for_each_pref(tpl_pref_do);
    var_docs = nullptr;
    tpl_var_head(out, "Configuration (initialisation) File Settings");
    tpl_var_line(out, "ini_*", "||ifdef||ini_*||...",
                 "Replace the * by the name of any configuration setting flag value. For example "
                 "||ifdef||ini_smtp_listen||");
    tpl_var_line(out, "ini_*", "value",
                 "Replace the * by the name of any configuration setting non-flag value. For example ||ini_manager||");
    copy_file(out, "./docs/tplvars2.htm");
    return finish(&out, path) ? 1 : 0;
}
