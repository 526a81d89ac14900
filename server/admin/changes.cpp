/*
 * Reads changes.txt into entries and version dates and presents them in two ways. For templates,
 * changes_init groups the non-server entries into blocks by version; changes_cb1 walks the blocks
 * and changes_cb2 and changes_cb3 list the block it has reached, all through the shared state S.
 * For the tool, changes_do skips the blocks and writes changes.htm straight from the entries, one
 * table row for each released version. Both ways fill the same lists, so changes_do empties them
 * before and after its run.
 */
#include "changes.h"

#include "common.h"
#include "dfile.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "parsedate.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// These values are also the indexes into AREA_TITLES.
enum { AREA_SERVER = 0, AREA_CLIENT_ONLY = 1, AREA_CLIENT_AND_WEB = 2 };

struct change_entry {
    std::string version;
    int area = 0;
    int fix = 0;
    std::string text;
};
struct change_date {
    std::string version;
    std::string date;
    // 1 for a line starting with d, 0 for one starting with x. Only released versions get a row in
    // changes_do, but date_of uses both kinds.
    int released = 0;
};
struct change_block {
    std::string version;
    int64_t date = 0;
    // Both lists point into S.entries, so that vector must not change while blocks exist.
    std::vector<const change_entry*> fixes;
    std::vector<const change_entry*> plain;
};

struct changes_state {
    std::vector<change_entry> entries;
    std::vector<change_date> dates;
    std::vector<change_block> change_list;
    int done_init = 0;
    int keep_texts = 0; // the tool mode shows the product name as written
    // The block being shown, shared by the callbacks. When it equals the size of change_list there
    // is no current block, and the lists show nothing.
    size_t cur_block = 0;
};
changes_state S;

// The next blank-ended word of *p, which moves past the blank; false when no blank follows.
bool next_word(const char** p, std::string* word) {
    // Two blanks in a row give an empty word, and the last field of a line is never returned
    // because no blank follows it.
    const char* b = strchr(*p, ' ');
    if (!b) return false;
    word->assign(*p, b - *p);
    *p = b + 1;
    return true;
}

// Splits one line into a date or an entry and drops lines with too few fields. "d 3.1 4 May 2001"
// gives version 3.1 with the date "4 May 2001"; "3.1 w f Menu fixed" gives a client-only fix with
// the text "Menu fixed".
void read_line(const char* line) {
    if (!line[0] || line[0] == '#') return;
    const char* p = line;
    if (line[0] == 'd' || line[0] == 'x') {
        change_date d;
        std::string word;
        if (!next_word(&p, &word) || !next_word(&p, &d.version)) return;
        d.date = p;
        d.released = line[0] == 'd';
        S.dates.push_back(std::move(d));
        return;
    }
    change_entry e;
    std::string area, cls;
    if (!next_word(&p, &e.version) || !next_word(&p, &area) || !next_word(&p, &cls)) return;
    e.area = area[0] == 's' ? AREA_SERVER : area[0] == 'w' ? AREA_CLIENT_ONLY : AREA_CLIENT_AND_WEB;
    e.fix = cls[0] == 'f' || cls[0] == 'F';
    // The name becomes a variable before the text is used as a translation key, so the key does
    // not depend on the product name. changes_get_text puts the current name in after translating.
    e.text = S.keep_texts ? std::string(p) : std::string(tpl_do_replace(p, "Kestrum", "||program_name||"));
    S.entries.push_back(std::move(e));
}

// The date text of the last date line of that version, null when none.
const char* date_of(const std::string& version) {
    // Points into S.dates, so it holds only until that list is changed.
    const char* d = nullptr;
    for (const change_date& x : S.dates)
        if (x.version == version) d = x.date.c_str();
    return d;
}

const char* changes_get_text(const change_entry* e) {
    return tpl_do_replace(xlang_get(e->text.c_str(), 0), "||program_name||", mivra_program_name());
}

void show_list(const std::vector<const change_entry*>& list) {
    if (S.cur_block >= S.change_list.size()) return;
    if (list.empty()) {
        tpl_set("text", lang_get("None"));
        tpl_show_cb();
        return;
    }
    for (const change_entry* e : list) {
        tpl_set("text", changes_get_text(e));
        tpl_show_cb();
    }
}

const char* const AREA_TITLES[] = {"Server / Web Browser", "Windows Client Only", "Windows Client & Web Browser"};
// The order of the headings on the page, which differs from the numeric order of the areas.
const int AREA_ORDER[] = {AREA_SERVER, AREA_CLIENT_AND_WEB, AREA_CLIENT_ONLY};

// Writes the entries of one area and kind whose version lies above since and up to and including
// upto. The heading and list are opened at the first hit, so a group without entries leaves no
// trace.
void changes_do_one(const char* title, MFILE* out, int since, int upto, int area, int fix) {
    int shown = 0;
    for (const change_entry& e : S.entries) {
        if (e.text.empty() || e.area != area || e.fix != fix) continue;
        int v = lib_version_to_int(e.version.c_str());
        // Versions that convert to zero or less are left out as well.
        if (v <= 0 || v <= since || v > upto) continue;
        if (!shown++) mem_fprintf(out, "%s:<br><ul>\n", title);
        mem_fprintf(out, "<li>%s</li>\n", e.text.c_str());
    }
    if (shown) mem_fprintf(out, "</ul>\n");
}

void changes_one_version_do(MFILE* out, const char* since, const char* version) {
    char today[100];
    const char* d = date_of(version);
    // A version without a date line gets today's date.
    std::string date = d ? d : lib_date_string2(today, time_now());
    pmsg("Do version %s (%s) since ver %s\n", version, date.c_str(), since);
    int lo = lib_version_to_int(since), hi = lib_version_to_int(version);
    mem_fprintf(out, "<!-- Version %s -->\n", version);
    mem_fprintf(out, "<tr><td ALIGN=\"LEFT\" VALIGN=\"TOP\"><small><b>%s<br>%s</b><br>\n", version, date.c_str());
    mem_fprintf(out, "New Settings:<br>\n\n");
    ini_make_changes2(out, since, version);
    mem_fprintf(out, "</small></td><td ALIGN=\"LEFT\" VALIGN=\"TOP\"><small>\n");
    for (int a : AREA_ORDER) changes_do_one(AREA_TITLES[a], out, lo, hi, a, 0);
    mem_fprintf(out, "&nbsp;</small></td><td ALIGN=\"LEFT\" VALIGN=\"TOP\"><small>\n");
    for (int a : AREA_ORDER) changes_do_one(AREA_TITLES[a], out, lo, hi, a, 1);
    mem_fprintf(out, "&nbsp;</small></td></tr>\n");
    mem_fprintf(out, "<!-- End of Version %s -->\n\n\n", version);
}

} // namespace

// The buffer must have room for 100 characters, the limit passed to snprintf.
char* lib_date_string2(char* bf, int64_t t) {
    const struct tm* tm = lib_localtime(&t);
    snprintf(bf, 100, "%d %s %d", tm->tm_mday, lib_month_name(tm->tm_mon + 1), tm->tm_year + 1900);
    return bf;
}

void changes_read() {
    S.entries.clear();
    S.dates.clear();
    MFILE* f = mem_fopen(file_root("changes.txt"), "r");
    // A missing file leaves both lists empty. changes_init still marks itself done and does not
    // try again until changes_free.
    if (!f) return;
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        read_line(line);
    }
    mem_fclose(&f);
}

void changes_init() {
    if (S.done_init) return;
    changes_read();
    S.change_list.clear();
    const change_entry* prev = nullptr;
    for (const change_entry& e : S.entries) {
        // A block starts wherever the version differs from the line before, so the lines of one
        // version must stand together; a version that comes back later gets a second block.
        if (!prev || prev->version != e.version) {
            change_block b;
            b.version = e.version;
            const char* d = date_of(e.version);
            b.date = d ? parsedate(d) : 0;
            if (b.date < 0) b.date = 0;
            S.change_list.push_back(std::move(b));
        }
        // Set before the skip below, so server entries and empty texts still count as the previous
        // line. A version with nothing else keeps an empty block, which changes_cb1 passes over.
        prev = &e;
        if (e.text.empty() || e.area == AREA_SERVER) continue;
        (e.fix ? S.change_list.back().fixes : S.change_list.back().plain).push_back(&e);
    }
    S.done_init = 1;
}

// Leaves keep_texts alone; changes_do resets that itself on each way out.
void changes_free() {
    S.change_list.clear();
    S.entries.clear();
    S.dates.clear();
    S.done_init = 0;
    S.cur_block = 0;
}

void changes_cb_begin() {
    changes_init();
    S.cur_block = 0;
}

void changes_cb1(const char*) {
    changes_init();
    // The loop counts in the shared state itself, so changes_cb2 and changes_cb3 see the current
    // version while tpl_show_cb runs. Afterwards it stands past the end, until changes_cb_begin or
    // another walk resets it.
    for (S.cur_block = 0; S.cur_block < S.change_list.size(); S.cur_block++) {
        const change_block& b = S.change_list[S.cur_block];
        if (b.fixes.empty() && b.plain.empty()) continue;
        tpl_set("version", b.version.c_str());
        tpl_set("version_date", lib_date_string(b.date));
        tpl_show_cb();
    }
}

void changes_cb2(const char*) {
    if (S.cur_block < S.change_list.size()) show_list(S.change_list[S.cur_block].plain);
}

void changes_cb3(const char*) {
    if (S.cur_block < S.change_list.size()) show_list(S.change_list[S.cur_block].fixes);
}

// Passes on the texts with the name variable still in them, the same form that changes_get_text
// looks up. Server entries are absent because changes_init never puts them in a block.
void changes_lang_do(void (*fn)(const char* text)) {
    changes_init();
    for (const change_block& b : S.change_list) {
        for (const change_entry* e : b.plain) fn(e->text.c_str());
        for (const change_entry* e : b.fixes) fn(e->text.c_str());
    }
}

int changes_do() {
    const char* name = "changes.htm";
    MFILE* out = mem_fopen(name, "w");
    // Drops entries whose product name was already replaced, along with the blocks pointing at
    // them, before reading again with the names kept.
    changes_free();
    S.keep_texts = 1;
    changes_read();
    pmsg("Creating changes file [%s] ...\n", name);
    if (!out) {
        pmsg("Can't create file [%s]\n", name);
        S.keep_texts = 0;
        return 0;
    }
    const change_date* prev = nullptr;
    for (const change_date& d : S.dates) {
        if (!d.released) continue;
        // Date lines are expected newest first, so a row can be written only once the next older
        // release is known. With releases 3.0 and 2.5 and an unreleased 2.8 between them, the row
        // for 3.0 covers everything after 2.5, including 2.8.
        if (prev) changes_one_version_do(out, d.version.c_str(), prev->version.c_str());
        prev = &d;
    }
    // The oldest release has no older line to start from, so its lower bound is fixed here.
    if (prev) changes_one_version_do(out, "2.0b", prev->version.c_str());
    // The result of closing decides success, so a failure reported there is not announced as a
    // created file.
    int ok = mem_fclose(&out) == 0;
    S.keep_texts = 0;
    changes_free();
    if (!ok) {
        pmsg("Can't create file [%s]\n", name);
        return 0;
    }
    pmsg("Created changes file [%s]\n", name);
    return 1;
}
