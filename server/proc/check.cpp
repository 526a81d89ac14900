// Change check. The installer runs it over the previous and the new pristine
// copy of the shipped pages, so an administrator who edited the live pages
// can see what a new version changed and carry it over.
#include "check.h"

#include "dmalloc.h"
#include "emsg.h"
#include "lib_file.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "dlib.h"
#include "timer.h"
#include "wild.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int LINE_PIECE = 4998;
constexpr int MSG_LEN = 4996;
constexpr int MAX_PASSES = 999999;
constexpr int PATH_LEN = 4999;
const char* const RULE = "----------------------------------------\n";

struct {
    char* lines[CHECK_MAX_LINES];
    int count;
} msgs;

// A tracked array of line or name pointers, freed with everything in it.
class ptr_array {
public:
    explicit ptr_array(int n) : p_(static_cast<char**>(d_malloc(static_cast<int64_t>(n) * sizeof(char*)))) {}
    ~ptr_array() {
        wild_free(p_, used);
        d_free(p_);
    }
    ptr_array(const ptr_array&) = delete;
    ptr_array& operator=(const ptr_array&) = delete;
    char** get() const { return p_; }
    char*& operator[](int i) { return p_[i]; }
    int used = 0;
private:
    char** p_;
};

// Pair (p, q) resynchronises when match_lines lines from there are equal in both.
bool lines_match(const char* const* a, const char* const* b, int na, int nb, int p, int q, int m) {
    if (p + m - 1 >= na || q + m - 1 >= nb) return false;
    for (int k = 0; k < m; k++)
        if (strcmp(a[p + k], b[q + k]) != 0) return false;
    return true;
}

// The nearest pair from (i, j) where both files agree again; (na, nb) when none.
void resync(const char* const* a, const char* const* b, int na, int nb, int i, int j, int look, int m,
            int* p, int* q) {
    for (int d = 1; d < look; d++) {
        for (int e = 0; e <= d; e++) {
            if (lines_match(a, b, na, nb, i + d, j + e, m)) {
                *p = i + d;
                *q = j + e;
                return;
            }
            if (lines_match(a, b, na, nb, i + e, j + d, m)) {
                *p = i + e;
                *q = j + d;
                return;
            }
        }
    }
    *p = na;
    *q = nb;
}

// A folder stands for all its entries; anything else is a wildcard path already.
void pattern_of(const char* arg, char* pattern) {
    if (lib_is_dir(arg))
        nsprintf(pattern, PATH_LEN, "%s/*", arg);
    else
        ncpy(pattern, arg, PATH_LEN);
}

// The files of a listing that take part: no folders, no earlier reports.
void list_files(const char* pattern, ptr_array& out) {
    ptr_array found(CHECK_MAX_ENTRIES);
    found.used = wild_find(pattern, found.get(), CHECK_MAX_ENTRIES, nullptr);
    for (int k = 0; k < found.used; k++) {
        if (lib_is_dir(found[k]) || strstr(found[k], "changes.txt")) continue;
        out[out.used++] = found[k];
        found[k] = nullptr;
    }
}

int find_name(ptr_array& list, const char* name) {
    for (int k = 0; k < list.used; k++)
        if (strcmp(lib_file_name(list[k]), name) == 0) return k;
    return -1;
}

// A folder, a file, or a wildcard path whose folder exists.
bool names_something(const char* arg) {
    if (lib_is_dir(arg) || lib_is_file(arg)) return true;
    if (!strpbrk(arg, "*?[")) return false;
    const char* sep = strrchr(arg, '/');
    if (!sep) return true;
    if (sep == arg) return true;
    char folder[PATH_LEN + 1];
    int n = static_cast<int>(sep - arg);
    ncpy(folder, arg, n < PATH_LEN ? n : PATH_LEN);
    return lib_is_dir(folder);
}

} // namespace

int lib_read_file_lines(const char* path, char** lines, int capacity) {
    MFILE* f = mem_fopen(path, "rb");
    if (!f) return -1;
    char bf[LINE_PIECE + 1];
    int n = 0;
    while (n < capacity && fgets_line(bf, sizeof bf, f)) lines[n++] = d_strdup(bf);
    mem_fclose(&f);
    return n;
}

void lib_free_file_lines(char** lines, int count) { wild_free(lines, count); }

int check_msg(const char* fmt, ...) {
    if (msgs.count >= CHECK_MAX_LINES) return 0;
    char bf[MSG_LEN + 2];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(bf, MSG_LEN + 1, fmt, ap); // keeps MSG_LEN characters
    va_end(ap);
    msgs.lines[msgs.count++] = d_strdup(bf);
    return 1;
}

void check_msg_free() {
    wild_free(msgs.lines, msgs.count);
    msgs.count = 0;
}

int check_msg_count() { return msgs.count; }

const char* check_msg_line(int n) { return n >= 0 && n < msgs.count ? msgs.lines[n] : ""; }

int check_file_changes(const char* const* a, const char* const* b, int na, int nb, int look_ahead,
                       int match_lines) {
    int look = look_ahead < 1 ? CHECK_LOOK_AHEAD : look_ahead;
    int m = match_lines < 1 ? CHECK_MATCH_LINES : match_lines;
    int i = 0, j = 0, changes = 0;
    for (int pass = 0; (i < na || j < nb) && pass < MAX_PASSES; pass++) {
        if (i < na && j < nb) {
            if (strcmp(a[i], b[j]) == 0) {
                i++;
                j++;
                continue;
            }
            int p, q;
            resync(a, b, na, nb, i, j, look, m, &p, &q);
            int r = p - i, s = q - j;
            changes += r > s ? r : s;
            bool single = r == 1 && s == 1;
            if (r > 0 && s > 0) {
                if (!single) check_msg("Lines %d to %d replaced with lines %d to %d\n", i + 1, p, j + 1, q);
                for (int k = i; k < p; k++) check_msg("Was %d:%s\n", k + 1, a[k]);
                if (!single) check_msg("\n");
                for (int k = j; k < q; k++) check_msg("Now %d:%s\n", k + 1, b[k]);
            } else if (r > 0) {
                for (int k = i; k < p; k++) check_msg("Removed %d:%s\n", k + 1, a[k]);
            } else {
                for (int k = j; k < q; k++) check_msg("Added %d:%s\n", k + 1, b[k]);
            }
            check_msg("\n");
            i = p;
            j = q;
        } else if (i < na) {
            for (; i < na; i++, changes++) check_msg("Removed %d:%s\n", i + 1, a[i]);
            check_msg("\n");
        } else {
            for (; j < nb; j++, changes++) check_msg("Appended %d:%s\n", j + 1, b[j]);
            check_msg("\n");
        }
    }
    return changes;
}

int check_file_changes2(const char* old_file, const char* new_file, int look_ahead, int match_lines) {
    ptr_array a(CHECK_MAX_LINES), b(CHECK_MAX_LINES);
    int na = lib_read_file_lines(old_file, a.get(), CHECK_MAX_LINES);
    int nb = lib_read_file_lines(new_file, b.get(), CHECK_MAX_LINES);
    a.used = na > 0 ? na : 0;
    b.used = nb > 0 ? nb : 0;
    if (na < 0 || nb < 0) return 0;
    return check_file_changes(a.get(), b.get(), na, nb, look_ahead, match_lines);
}

int check_dir_changes(const char* old_dir, const char* new_dir, const char* report, int look_ahead,
                      int match_lines, int verbose) {
    char old_pat[PATH_LEN + 1], new_pat[PATH_LEN + 1];
    pattern_of(old_dir, old_pat);
    pattern_of(new_dir, new_pat);
    imsg("Comparing [%s] to [%s]\n", old_pat, new_pat);
    imsg("Saving changes to [%s] (%d,%d)\n", report, look_ahead, match_lines);
    ptr_array olds(CHECK_MAX_ENTRIES), news(CHECK_MAX_ENTRIES);
    list_files(old_pat, olds);
    list_files(new_pat, news);

    lib_file_new out(report);
    MFILE* rep = out.handle();
    if (!rep) {
        emsg("Can't write to [%s]\n", report);
        return 0;
    }
    char detail_path[PATH_LEN + 1];
    nsprintf(detail_path, PATH_LEN, "%s.tmp", report);
    MFILE* detail = mem_fopen(detail_path, "wb");
    if (!detail) {
        emsg("Can't write to [%s]\n", detail_path);
        return 0;
    }

    mem_fprintf(rep, "Changes between %s and %s\n", old_pat, new_pat);
    mem_fprintf(rep, "Generated at %s by %s\n\n", get_time(time_now()), mivra_server_info());
    mem_fprintf(rep, "Summary Of Changes:\n\n");

    int files = 0, changes = 0, changed_files = 0;
    for (int k = 0; k < olds.used; k++) {
        const char* name = lib_file_name(olds[k]);
        if (find_name(news, name) >= 0) continue;
        mem_fprintf(rep, "Removed:[%s]\n", name);
        if (verbose) printf("Removed:[%s]\n", name);
        files++;
        changes++;
    }
    for (int k = 0; k < news.used; k++) {
        const char* name = lib_file_name(news[k]);
        if (find_name(olds, name) >= 0) continue;
        mem_fprintf(rep, "Added:[%s]\n", name);
        if (verbose) printf("Added:[%s]\n", name);
        files++;
        changes++;
    }

    // Old entries with a namesake that showed no change, listed after the total.
    ptr_array unchanged(CHECK_MAX_ENTRIES);
    for (int k = 0; k < olds.used; k++) {
        const char* name = lib_file_name(olds[k]);
        int other = find_name(news, name);
        if (other < 0) continue;
        check_msg_free();
        if (verbose) printf("Checking [%s]...", name);
        int n = check_file_changes2(olds[k], news[other], look_ahead, match_lines);
        if (verbose) printf(" %d changes\n", n);
        if (n <= 0) {
            unchanged[unchanged.used++] = d_strdup(name);
            continue;
        }
        mem_fprintf(rep, "%d Changes:[%s]\n", n, name);
        mem_fprintf(detail, "%s", RULE);
        mem_fprintf(detail, "------------  %s   -----------\n", name);
        mem_fprintf(detail, "%s", RULE);
        mem_fprintf(detail, "%d Changes:\n\n", n);
        for (int l = 0; l < msgs.count; l++) mem_fprintf(detail, "%s", msgs.lines[l]);
        mem_fprintf(detail, "%s\n\n", RULE);
        files++;
        changes += n;
        changed_files++;
    }
    check_msg_free();

    mem_fprintf(rep, "Total: %d changes over %d files\n", changes, files);
    imsg("Total: %d changes over %d files\n", changes, files);
    for (int k = 0; k < unchanged.used; k++) mem_fprintf(rep, "No Changes:[%s]\n", unchanged[k]);
    mem_fprintf(rep, "\nEnd Of Summary Of Changes\n\n\n");
    if (changed_files > 0) {
        mem_fprintf(rep, "The following contains a list of individual changes.\n");
        mem_fprintf(rep, "Each line begins with the line number within the file.\n\n\n");
    }

    bool detail_ok = mem_fclose(&detail) == 0;
    char* data = nullptr;
    int64_t length = 0;
    if (detail_ok && lib_file_read(detail_path, &data, &length) && data) {
        mem_fwrite(data, 1, static_cast<size_t>(length), rep);
        d_free(data);
    } else {
        detail_ok = false;
    }
    mem_remove(detail_path);
    if (!detail_ok) {
        emsg("Can't write to [%s]\n", detail_path);
        return 0;
    }
    if (!out.commit()) {
        emsg("Can't write to [%s]\n", report);
        return 0;
    }
    if (verbose) printf("Changes saved to %s\n", report);
    return 1;
}

int check_changes_mode(int argc_left, char** args) {
    if (argc_left < 3 || !args) {
        printf("changes usage:\n -changes orignal_dir new_dir changes_file [match_lines [look_ahead]]\n");
        printf("Accepts 2 directories to compares, and creates a file with a list of changes.\n");
        printf("match_lines is how many consecutive lines must be identical before the are considered "
               "unchanged (default 2)\n");
        printf("look_ahead is how far ahead scanning is done to find matching lines. Should be larger than\n");
        printf(" the largest deleted or inserted changes, but large values slow it down (default 200)\n");
        return 0;
    }
    imsg_set_install(1);
    // A mistyped folder would otherwise give a report with every file added or removed.
    for (int k = 0; k < 2; k++) {
        if (!names_something(args[k])) {
            fprintf(stderr, "kestrumsvr: -changes: there is no folder or file [%s]\n", args[k]);
            return 1;
        }
    }
    int match_lines = argc_left >= 4 ? atoi(args[3]) : 0;
    int look_ahead = argc_left >= 5 ? atoi(args[4]) : 0;
    if (!check_dir_changes(args[0], args[1], args[2], look_ahead, match_lines, 1)) {
        fprintf(stderr, "kestrumsvr: -changes: can't write the report [%s]\n", args[2]);
        return 1;
    }
    return 0;
}
