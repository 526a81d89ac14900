/*
 * Keeps the server's settings as texts from the table's defaults, the settings file and the
 * command line, with a flag or number reading beside each. ini_load clears old values, feeds lines
 * through parse_line and take_line, fills gaps with defaults, lays switches and overrides on top,
 * then works out the readings and hands some to other modules. Getters find a setting by number,
 * row or name, and typed ones see defaults before a load. After the first load a restart-only text
 * keeps its running value while a changed one waits. The rest writes settings lines and HTML
 * pages.
 */
#include "ini.h"

#include "common.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"

#include <cerrno>
#include <climits>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <unistd.h>
#include <unordered_map>

namespace {

// Setting numbers index the arrays directly, so there is a slot for each number from 0 to
// INI_MAX_NUM.
constexpr int NUM_SLOTS = INI_MAX_NUM + 1;
constexpr int MAX_ROWS = 1000;
// The path, line, name and report lengths count characters only; the buffers declared from them
// are larger to leave room for the terminator.
constexpr int PATH_LEN = 4999;
constexpr int LINE_LEN = 4998;
constexpr int NAME_LEN = 100;
constexpr int MAX_UNKNOWN = 10;
constexpr int UNKNOWN_LEN = 99;
constexpr int MAX_BAD = 20;
constexpr int BAD_LEN = 999;
// ini_time_parse clamps to this on both sides of zero, so an interval fits a signed 32-bit
// integer.
constexpr int64_t TIME_LIMIT = 2147483646;

// What is known about one setting. The record owns val unless val_is_default is set, and it owns
// the list, override_text and pending. The truth and num readings are copies worked out from val,
// so they are stale after a change of val until ini_parse_flags_ints_times_and_bytes runs.
struct value_rec {
    char* val;            // value text in force
    bool val_is_default;  // val is the table's own default text, not a copy
    int truth;            // Boolean reading
    int64_t num;          // Integer, Byte Count or Time Interval reading
    char** vals;          // Multiple Values list
    int num_values;
    char* override_text;  // from the command line, laid over every load
    char* pending;        // restart-only value waiting for the next start
    bool seen;            // the file set it during the current load
};

// Two lookups lead through the table: ref goes from a setting number to its row, ref2 from a row
// back to its number. Settings are stored by number, while listings and documentation walk the
// rows.
struct ini_state {
    value_rec v[NUM_SLOTS];
    int ref[NUM_SLOTS];   // number -> row
    int ref2[MAX_ROWS];   // row -> number, -1 on section rows
    int named = 0;         // setting rows
    // Setting names (all lower case) to numbers, the first row of a name;
    // every line of a settings file and every template value looks one up.
    std::unordered_map<std::string_view, int>* numbers = nullptr;
    int rows = 0;
    int last_index = -1;
    bool table_ready = false;
    bool values_ready = false;
    bool load_first_time = true;
    int should_restart = 0;
    char inifile[PATH_LEN + 1] = "";
    char exe_path[PATH_LEN + 1] = "";
    char arg0[PATH_LEN + 1] = "";
    int do_generate = 0;
    int debug = 0;
    int test_value = -1;
    char unknown[MAX_UNKNOWN][UNKNOWN_LEN + 1] = {};
    int unknown_count = 0;
    char bad[MAX_BAD][BAD_LEN + 1] = {}; // bad-value reports waiting for the logs
    int bad_count = 0;
};
// The single instance behind the functions here. Texts returned by the getters point into it or
// into the table, so a later load or set may free them.
ini_state S;

// Names of settings that older servers wrote and this one no longer reads.
const char* const obsolete_names[] = {
    "tcp_logging",       "tcp_info_log_size", "tcp_info_num_logs", "tcp_info_log_flush",
    "tcp_data_log_size", "tcp_data_num_logs", "tcp_data_log_flush", "log_level",
    "log_flush",         "debug_log_flush",   "max_log_size",       "num_logs",
};

// Gives null for a number outside the slots or one without a row, which lets type_of answer -1
// instead of indexing the table with -1.
const ini* row_of(int n) {
    ini_init();
    if (n < 0 || n >= NUM_SLOTS || S.ref[n] < 0) return nullptr;
    return &ini_table[S.ref[n]];
}

int type_of(int n) {
    const ini* r = row_of(n);
    return r ? r->type : -1;
}

// The old text is freed before the new one is copied, so text must not point at the slot's own
// string. A null text empties the slot.
void replace_text(char** slot, const char* text) {
    if (*slot) d_free(*slot);
    *slot = text ? d_strdup(text) : nullptr;
}

void drop_value(value_rec& v) {
    if (v.val && !v.val_is_default) d_free(v.val);
    v.val = nullptr;
    v.val_is_default = false;
}

// Copies before dropping the old value, so text may be the value in force. Only the text changes:
// the caller must refresh the readings afterwards.
void set_value(int n, const char* text) {
    value_rec& v = S.v[n];
    char* copy = d_strdup(text ? text : "");
    drop_value(v);
    v.val = copy;
}

void free_multi(value_rec& v) {
    for (int i = 0; i < v.num_values; i++) d_free(v.vals[i]);
    if (v.vals) d_free(v.vals);
    v.vals = nullptr;
    v.num_values = 0;
}

// Values only; overrides and waiting restart-only values are the caller's.
void free_values(bool all) {
    for (int n = INI_MIN_NUM; n <= INI_MAX_NUM; n++) {
        value_rec& v = S.v[n];
        free_multi(v);
        // Restart-only texts survive a partial clear, because the running server goes on using
        // them and take_line compares the file's new text with them.
        if (all || type_of(n) != INI_T_START_TEXT) drop_value(v);
    }
}

// The defaults are the table's own texts, not copies: every load sets them all.
void set_defaults() {
    for (int n = INI_MIN_NUM; n <= INI_MAX_NUM; n++) {
        const ini* r = row_of(n);
        value_rec& v = S.v[n];
        // Only gaps are filled, so a value from the file stays. Running this after the lines are
        // read is what gives a default to settings that the file leaves out or gets wrong.
        if (r && !v.val) {
            v.val = const_cast<char*>(r->def); // never written through, never freed
            v.val_is_default = true;
        }
    }
}

// Callers may read settings before any load: they see the defaults.
void ensure_values() {
    if (S.values_ready) return;
    // Set before the work starts, so a getter reached from inside it would return here rather than
    // begin again.
    S.values_ready = true;
    ini_init();
    set_defaults();
    ini_parse_flags_ints_times_and_bytes();
}

[[noreturn]] void multi_misuse(const char* text) {
    // A programming fault: the caller asked a list of a setting that has none.
    emsg("%s", text);
    imsg_flush();
    exit(1);
}

void check_multi(int n, const char* op) {
    if (type_of(n) == INI_T_MULTI) return;
    multi_misuse(stringf("tried %s(%d) on a non-multi value\n", op, n));
}

// The search is case-sensitive and name must not be null. Lines of the settings file come through
// here, so a name with capitals in the file counts as unknown.
int find_exact(const char* name) {
    ini_init();
    const auto at = S.numbers->find(std::string_view(name));
    return at == S.numbers->end() ? -1 : at->second;
}

// The names are all lower case, so a name in any case is its lower-case form.
int find_nc(const char* name) {
    if (!name) return -1;
    char lower[NAME_LEN + 1];
    size_t n = 0;
    for (; name[n]; n++) {
        // The test comes after the loop has seen another character, so a name of exactly NAME_LEN
        // characters still fits and a longer one is refused before lower overflows.
        if (n == NAME_LEN) return -1; // longer than any name
        const char c = name[n];
        lower[n] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    lower[n] = 0;
    return find_exact(lower);
}

// A restart-only setting keeps the running value; the new one waits for the
// next start (and is what the settings file should hold meanwhile).
void hold_for_restart(int n, const char* text) {
    value_rec& v = S.v[n];
    // With no value in force there is nothing running to protect, so the text takes effect at
    // once.
    if (!v.val) {
        set_value(n, text);
        return;
    }
    // Going back to the running text cancels an earlier waiting change. If A is running and B
    // waits, setting A again leaves nothing pending.
    if (strcmp(v.val, text) == 0) {
        replace_text(&v.pending, nullptr);
        return;
    }
    emsg("ini value [%s] changed from [%s] to [%s] - Must restart server for changes to take effect\n",
         ini_table[S.ref[n]].name, v.val, text);
    replace_text(&v.pending, text);
    S.should_restart = 1;
}

void forget_unknown() {
    S.unknown_count = 0;
    S.bad_count = 0;
}

// A value the setting's type cannot read: reported now and once the logs are
// up; the caller keeps the value in force.
void report_bad(int n, const char* value, const char* fault, const char* source, const char* kept) {
    const ini& r = ini_table[S.ref[n]];
    const char* line = stringf("Setting %s %s has a bad value [%s] (%s) - using %s\n", r.name, source,
                               ini_masked(n, value), fault, kept);
    imsg("%s", line);
    if (S.bad_count < MAX_BAD) ncpy(S.bad[S.bad_count++], line, BAD_LEN);
}

// Obsolete names pass without a word, so an old settings file does not fill the log. Others are
// reported now and up to MAX_UNKNOWN of them are kept for ini_log_errors.
void remember_unknown(const char* name) {
    for (const char* o : obsolete_names)
        if (strcmp(o, name) == 0) return;
    imsg("Unknown setting in %s (%s) \n", S.inifile, name);
    if (S.unknown_count < MAX_UNKNOWN) ncpy(S.unknown[S.unknown_count++], name, UNKNOWN_LEN);
}

// Stores one value from the file. Multiple-value settings add to their list and may repeat; for
// the others the first line counts and later ones are refused. A bad value stores nothing, which
// leaves val null for set_defaults to fill.
void take_line(int n, const char* value) {
    const ini& r = ini_table[S.ref[n]];
    value_rec& v = S.v[n];
    if (r.type == INI_T_MULTI) {
        if (v.num_values >= INI_MAX_MULTI) {
            emsg("Too many occurrences (%d) of multiple ini setting (%s)\n", INI_MAX_MULTI + 1, r.name);
            return;
        }
        ini_add_multi(n, value);
        return;
    }
    if (v.seen) {
        // Names the text this setting will have after a restart when one is waiting, otherwise the
        // one in force.
        const char* kept = v.pending ? v.pending : (v.val ? v.val : "");
        emsg("Ini Symbol [%s] defined twice - ignoring and using value [%s]\n", r.name, ini_masked(n, kept));
        return;
    }
    // Marked before the value is checked, so a bad first line also uses up the setting's turn and
    // a second line cannot replace it.
    v.seen = true;
    if (const char* fault = ini_value_fault(n, value)) {
        report_bad(n, value, fault, stringf("in %s", S.inifile),
                   stringf("the default [%s]", ini_masked(n, r.def)));
        return;
    }
    if (r.type == INI_T_START_TEXT && !S.load_first_time) {
        // A command-line value decides this run; the file's line waits for no restart.
        if (!v.override_text) hold_for_restart(n, value);
        return;
    }
    set_value(n, value);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Splits a line at its first run of blanks: "port 80 \r\n" gives the name "port" and the value
// "80". Blanks inside the value stay, and so does a # after it, since a comment is recognised only
// at the start of the line. The line is changed in place.
void parse_line(char* line, bool* generate) {
    char* p = line + strspn(line, " \t");
    char* start = p;
    // Most lines of a saved file are comments: only one of them means anything.
    if (*start == '#') {
        static const char auto_values[] = "#halvex_auto_ini_values";
        const size_t n = sizeof auto_values - 1;
        // strnlen stops at the terminator of a shorter line, so this reads the character after the
        // marker or the NUL, and not beyond it. The check on it keeps a longer word that merely
        // begins like the marker from switching generation on.
        const char end = start[strnlen(start, n)];
        if (!strncmp(start, auto_values, n) && (!end || is_blank(end) || end == '\r' || end == '\n')) *generate = true;
        return;
    }
    p += strcspn(p, " \t\r\n");
    int len = static_cast<int>(p - start);
    // A blank line has no name and is not an unknown setting.
    if (len == 0) return;
    char name[NAME_LEN + 1];
    ncpy(name, start, len < NAME_LEN ? len : NAME_LEN);
    p += strspn(p, " \t");
    char* value = p;
    size_t vlen = strlen(value);
    while (vlen > 0 && (is_blank(value[vlen - 1]) || value[vlen - 1] == '\r' || value[vlen - 1] == '\n'))
        value[--vlen] = 0;
    int n = find_exact(name);
    if (n < 0)
        remember_unknown(name);
    else
        take_line(n, value);
}

void read_lines(MFILE* f, bool* generate) {
    char line[LINE_LEN + 2];
    // The last byte stays unless the read filled the buffer: a NUL inside a
    // shorter line must not make it look too long, or the next line would go.
    for (line[LINE_LEN + 1] = 'x'; mem_fgets(line, LINE_LEN + 2, f); line[LINE_LEN + 1] = 'x') {
        const bool filled = line[LINE_LEN + 1] == 0;
        // A full buffer that ends in a newline is a complete line of the greatest length. Only
        // without that newline is there a remainder to skip, and the part already read is still
        // parsed.
        if (filled && line[LINE_LEN] != '\n' && !mem_feof(f)) {
            // Too long: the rest of the line must not be read as a line of its own.
            char rest[LINE_LEN + 2];
            for (rest[LINE_LEN + 1] = 'x'; mem_fgets(rest, LINE_LEN + 2, f); rest[LINE_LEN + 1] = 'x')
                if (rest[LINE_LEN + 1] != 0 || rest[LINE_LEN] == '\n') break; // the line's end was read
        }
        parse_line(line, generate);
    }
}

// Fills in the path, domain and languages from the machine the server runs on. Each failure ends
// the function early, so values set before it stay and the remaining ones keep what they had.
void generate_values() {
    printf("Auto Generating Ini Values\n");
    char cwd[PATH_LEN + 1];
    if (!getcwd(cwd, sizeof cwd)) {
        printf("Can't get path\n");
        return;
    }
    printf("path=[%s]\n", cwd);
    // The path is taken directly only on the first load. Later a changed folder waits for a
    // restart like an edited line would.
    if (S.load_first_time)
        set_value(INI_path, cwd);
    else
        hold_for_restart(INI_path, cwd);
    char host[256];
    if (gethostname(host, sizeof host - 1) != 0) {
        printf("Can't get host\n");
        return;
    }
    // A host name cut to fit may arrive without a terminator, so one is put in the last byte.
    host[sizeof host - 1] = 0;
    printf("host=[%s]\n", host);
    set_value(INI_domain, host);
    set_value(INI_languages, "English,UPPERCASE");
}

// Works out the program's folder with its closing separator, so a file name can be appended
// directly. "/opt/app/server" gives "/opt/app/", while a bare "server" in "/opt/app" has an empty
// folder part and becomes the current directory plus "/".
void save_exe_path(const char* arg0) {
    char folder[PATH_LEN + 1];
    ncpy(folder, arg0, PATH_LEN);
    char* cut = nullptr;
    for (char* p = folder; *p; p++)
        if (*p == '/' || *p == '\\') cut = p;
    if (cut)
        cut[1] = 0;
    else
        folder[0] = 0;
    // A leading separator or a drive such as "C:" marks an absolute path. Setting bit 0x20 folds
    // capital letters to small ones, so one range test covers both cases.
    bool absolute = folder[0] == '/' || folder[0] == '\\' ||
                    (((folder[0] | 0x20) >= 'a' && (folder[0] | 0x20) <= 'z') && folder[1] == ':');
    if (absolute) {
        ncpy(S.exe_path, folder, PATH_LEN);
        return;
    }
    char cwd[PATH_LEN + 1];
    if (!getcwd(cwd, sizeof cwd)) {
        ncpy(S.exe_path, folder[0] ? folder : "./", PATH_LEN);
        return;
    }
    size_t n = strlen(cwd);
    bool has_sep = n > 0 && (cwd[n - 1] == '/' || cwd[n - 1] == '\\');
    nsprintf(S.exe_path, PATH_LEN, "%s%s%s", cwd, has_sep ? "" : "/", folder);
}

// The opening text may carry attributes, so the bare closing name is passed apart from it. An
// empty cell gets a non-breaking space.
void doc_cell(MFILE* f, const char* open, const char* close, const char* text) {
    mem_fprintf(f, "    <%s>%s</%s>\n", open, text && text[0] ? text : "&nbsp;", close);
}

} // namespace

// ---- Table ----

int ini_check_table(const ini* rows) {
    int owner[NUM_SLOTS];
    for (int& o : owner) o = -1;
    int faults = 0;
    for (int i = 0; rows[i].name; i++) {
        if (rows[i].type == INI_T_SEPARATOR) continue;
        int n = rows[i].num;
        if (n < INI_MIN_NUM || n > INI_MAX_NUM) {
            emsg("Ini name [%s] has no valid symbol (%d)\n", rows[i].name, n);
            faults++;
        } else if (owner[n] >= 0) {
            emsg("Ini name [%s] is re-using symbol %d\n", rows[i].name, n);
            faults++;
        } else {
            owner[n] = i;
        }
    }
    for (int n = INI_MIN_NUM; n <= INI_MAX_NUM; n++) {
        if (owner[n] < 0) {
            emsg("Ini index %d is not used\n", n);
            faults++;
        }
    }
    return faults;
}

// Builds the lookups on first use and ends the program if the table is unusable. Functions that
// need a row call it first, so no separate start-up call is required.
void ini_init() {
    if (S.table_ready) return;
    // Set at once, so a call that comes back here during the set-up returns instead of building
    // twice.
    S.table_ready = true;
    for (int& r : S.ref) r = -1;
    int i = 0;
    for (; ini_table[i].name && i < MAX_ROWS; i++) {
        const ini& r = ini_table[i];
        S.ref2[i] = -1;
        if (r.type == INI_T_SEPARATOR) continue;
        S.ref2[i] = r.num;
        S.named++;
        // The range test keeps a bad number from writing outside ref before ini_check_table has
        // had the chance to report it. For a repeated number the first row stays.
        if (r.num >= 0 && r.num < NUM_SLOTS && S.ref[r.num] < 0) S.ref[r.num] = i;
        S.last_index = i;
    }
    S.rows = i;
    S.numbers = new std::unordered_map<std::string_view, int>(static_cast<size_t>(S.named) * 2);
    bool lower_case = true;
    for (int k = 0; k < i; k++) {
        const ini& r = ini_table[k];
        if (r.type == INI_T_SEPARATOR) continue;
        // The keys are views of the table's own strings, not copies, so the table must outlive the
        // map.
        S.numbers->emplace(r.name, r.num); // equal names: the first row
        for (const char* c = r.name; *c; c++) lower_case = lower_case && !(*c >= 'A' && *c <= 'Z');
        lower_case = lower_case && strlen(r.name) <= static_cast<size_t>(NAME_LEN);
    }
    if (!lower_case) emsg("Ini table names must be lower case\n");
    // A name still present at row i means the loop stopped at MAX_ROWS and later rows would be
    // unreachable, so that ends the program as well.
    if (ini_check_table(ini_table) > 0 || ini_table[i].name || !lower_case) {
        imsg_flush();
        exit(-1);
    }
}

// ---- Typed access ----

namespace {
// Whether slot n is a setting; only once the values are ready, which the
// table then is too.
bool known_slot(int n) { return n >= 0 && n < NUM_SLOTS && S.ref[n] >= 0; }
} // namespace

// Gives the text in force, or an empty one for a number that is no setting, so the result is not
// null. A waiting restart-only text is not shown here; ini_get_by_index shows that.
const char* ini_get(int n) {
    ensure_values();
    if (!known_slot(n)) return "";
    const char* v = S.v[n].val;
    return v ? v : "";
}

int ini_true(int n) {
    ensure_values();
    return known_slot(n) ? S.v[n].truth : 0;
}

// Returns the stored reading when the type fits. Otherwise the mismatch is reported and the text
// is read afresh, because num holds some other kind of reading or 0 for that type. The byte and
// time getters follow the same pattern.
int64_t ini_get_int(int n) {
    ensure_values();
    if (type_of(n) == INI_T_INT) return S.v[n].num;
    emsg("Tried ini_get_int(%d) on non-int value\n", n);
    return strtoll(ini_get(n), nullptr, 10);
}

int64_t ini_get_bytes(int n) {
    ensure_values();
    if (type_of(n) == INI_T_BYTES) return S.v[n].num;
    emsg("Tried ini_get_bytes(%d) on non-byte value\n", n);
    return lib_bytes_parse(ini_get(n));
}

int64_t ini_get_time(int n) {
    ensure_values();
    if (type_of(n) == INI_T_TIME) return S.v[n].num;
    emsg("Tried ini_get_time(%d) on non-time value\n", n);
    return ini_time_parse(ini_get(n));
}

int ini_is_time(int n) { return type_of(n) == INI_T_TIME; }

// Tests for a non-empty text, so a setting whose default is not empty counts as defined even when
// the file does not mention it.
int ini_def(int n) { return ini_get(n)[0] != 0; }

// The fallback replaces only an empty text. A text that does not begin with a number gives 0, not
// the fallback.
int64_t ini_getd(int n, int64_t fallback) {
    const char* v = ini_get(n);
    return v[0] ? strtoll(v, nullptr, 10) : fallback;
}

const char* ini_get_default(int n) {
    const ini* r = row_of(n);
    return r ? r->def : "";
}

const char* ini_name(int n) {
    const ini* r = row_of(n);
    return r ? r->name : nullptr;
}

// Counts list entries only. The table's default text goes into val and not into the list, so the
// count is 0 until a line or ini_add_multi adds one.
int ini_multi_count(int n) {
    check_multi(n, "ini_multi_count");
    return S.v[n].num_values;
}

// Asking a setting of another type ends the program, but an index outside the list gives an empty
// text, so a loop may run past the last value.
const char* ini_get_multi(int n, int i) {
    if (type_of(n) != INI_T_MULTI)
        multi_misuse(stringf("tried ini_get_multi(%d,%d) on a non-multi value\n", n, i));
    const value_rec& v = S.v[n];
    if (i < 0 || i >= v.num_values) return "";
    return v.vals[i];
}

void ini_add_multi(int n, const char* text) {
    check_multi(n, "ini_add_multi");
    value_rec& v = S.v[n];
    if (v.num_values >= INI_MAX_MULTI) {
        emsg("too many ini multi values for %d=%d", n, v.num_values);
        return;
    }
    // The array is allocated at full size the first time, so adding needs no regrowth and earlier
    // entries keep their place until the list is cleared.
    if (!v.vals) v.vals = static_cast<char**>(d_malloc(static_cast<int64_t>(sizeof(char*)) * INI_MAX_MULTI));
    v.vals[v.num_values++] = d_strdup(text ? text : "");
}

void ini_clear_multi(int n) {
    check_multi(n, "ini_clear_multi");
    free_multi(S.v[n]);
}

int ini_max_multi_values() { return INI_MAX_MULTI; }

int ini_should_restart() { return S.should_restart; }

int ini_test_value() {
    ensure_values();
    return static_cast<int>(S.v[INI_test_value].num);
}

// Reads a number and a unit into whole seconds: "1.5 h" is 1.5 times 3600, so 5400. Only the
// unit's first letter counts, except that "mo" is a month of 30 days: "2m" is 120 and "2mo" is
// 5184000. With no known unit the number is seconds.
int64_t ini_time_parse(const char* text) {
    if (!text) return 0;
    // Leading decimal value: blanks, a sign, digits and a fraction.
    const char* p = text;
    while (*p == ' ' || *p == '\t') p++;
    double sign = 1;
    if (*p == '-' || *p == '+') {
        if (*p == '-') sign = -1;
        p++;
    }
    double value = 0;
    for (; *p >= '0' && *p <= '9'; p++) value = value * 10 + (*p - '0');
    if (*p == '.') {
        double scale = 0.1;
        // Each further digit weighs a tenth of the one before: for "2.25" the additions are 2
        // times 0.1 and 5 times 0.01.
        for (p++; *p >= '0' && *p <= '9'; p++, scale /= 10) value += (*p - '0') * scale;
    }
    value *= sign;
    // The unit is the first character after the leading digits, blanks and
    // dots, so a signed text has none.
    const char* u = text;
    while ((*u >= '0' && *u <= '9') || *u == ' ' || *u == '.') u++;
    double mult = 1;
    switch (*u) {
    case 'm':
    case 'M': mult = (u[1] == 'o' || u[1] == 'O') ? 30.0 * 86400 : 60; break;
    case 'h':
    case 'H': mult = 3600; break;
    case 'd':
    case 'D': mult = 86400; break;
    case 'w':
    case 'W': mult = 7.0 * 86400; break;
    case 'y':
    case 'Y': mult = 365.0 * 86400; break;
    default: break;
    }
    double secs = value * mult;
    // Clamped while still a double, because converting one outside the integer's range is
    // undefined. Fractions of a second are then cut off.
    if (secs > TIME_LIMIT) return TIME_LIMIT;
    if (secs < -TIME_LIMIT) return -TIME_LIMIT;
    return static_cast<int64_t>(secs);
}

// Replaces a password by as many stars as it has characters, limited by the buffer. Other values
// come back as the same pointer, so the result must not be freed or written to.
const char* ini_masked(int n, const char* value) {
    if (!value) return "";
    if (type_of(n) != INI_T_PASSWORD) return value;
    char* bf = get_tmp_bf();
    int len = static_cast<int>(strlen(value));
    if (len > TMP_BF_SIZE - 1) len = TMP_BF_SIZE - 1;
    memset(bf, '*', static_cast<size_t>(len));
    bf[len] = 0;
    return bf;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Leading blanks, a sign, digits and a fraction; the rest after them.
const char* skip_number(const char* p, bool sign, bool fraction) {
    while (*p == ' ' || *p == '\t') p++;
    if (sign && (*p == '-' || *p == '+')) p++;
    const char* digits = p;
    while (is_digit(*p)) p++;
    // At least one digit is needed on either side of the point: ".5" and "5." both pass when a
    // fraction is allowed, a lone "." does not and gives null.
    bool any = p > digits;
    if (fraction && *p == '.') {
        const char* f = ++p;
        while (is_digit(*p)) p++;
        any = any || p > f;
    }
    return any ? p : nullptr;
}

// Blanks, then nothing or one of the unit words (any case), then blanks.
bool unit_ok(const char* p, const char* const* units) {
    while (*p == ' ' || *p == '\t') p++;
    const char* w = p;
    while (isalpha(static_cast<unsigned char>(*p))) p++;
    size_t n = static_cast<size_t>(p - w);
    while (*p == ' ' || *p == '\t') p++;
    // Something after the unit word means the text was not understood as a whole, as with "5 days
    // ago".
    if (*p) return false;
    if (n == 0) return true;
    // The whole word must match, not just its beginning: "d" and "days" are listed, but "dozen" is
    // refused although ini_time_parse would read its first letter as days.
    for (; *units; units++)
        if (strlen(*units) == n && strncasecmp(w, *units, n) == 0) return true;
    return false;
}

const char* const byte_units[] = {"b", "byte", "bytes", "k", "kb", "kilobytes", "m", "mb", "megabytes",
                                  "g", "gb", "gigabytes", nullptr};
const char* const time_units[] = {"s",   "sec",    "secs",   "second", "seconds", "m",    "min",   "mins",
                                  "minute", "minutes", "mo",  "month",  "months", "h",    "hr",    "hrs",
                                  "hour", "hours",  "d",      "day",    "days",   "w",    "wk",    "wks",
                                  "week", "weeks",  "y",      "yr",     "yrs",    "year", "years", nullptr};

// Only these integer settings get the narrower range of 0 to 65535 in ini_value_fault.
bool is_port_setting(int n) {
    switch (n) {
    case INI_port:
    case INI_ssl_port:
    case INI_port_tell:
    case INI_ssl_port_tell:
    case INI_nntp_port:
    case INI_smtp_port:
    case INI_jabber_server_port: return true;
    default: return false;
    }
}

} // namespace

// Returns null for a usable text and otherwise a short reason for the report. It is asked before a
// value from the file or the command line is stored, so the later readings work on texts of the
// right form.
const char* ini_value_fault(int n, const char* text) {
    if (!text || !text[0]) return nullptr; // the empty value is every type's "none"
    switch (type_of(n)) {
    case INI_T_BOOL: {
        // Read as true only from t, T or 1: a word that means yes otherwise
        // would silently turn the feature off.
        if (strchr("tTfF10", text[0])) return nullptr;
        // These two words read as false later, which is what they say, so they need no report.
        if (!strcasecmp(text, "no") || !strcasecmp(text, "off")) return nullptr;
        return "not true or false";
    }
    case INI_T_INT: {
        if (!skip_number(text, true, false)) return "not a whole number";
        // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
        // make a good number look too large.
        errno = 0;
        long long v = strtoll(text, nullptr, 10);
        // A port of 70000 is refused with the range 0 to 65535, although it is within the limits
        // of other integers.
        long long lo = is_port_setting(n) ? 0 : INT_MIN, hi = is_port_setting(n) ? 65535 : INT_MAX;
        if (errno == ERANGE || v < lo || v > hi) return stringf("out of range %lld to %lld", lo, hi);
        return nullptr;
    }
    case INI_T_BYTES: {
        // Thousands may be grouped with commas: 1,000,000.
        const char* p = text;
        while (*p == ' ' || *p == '\t') p++;
        bool any = false;
        // A comma is accepted only after a digit, so "1,000" passes and ",5" ends the loop with no
        // digit seen and is refused.
        for (; is_digit(*p) || (*p == ',' && any); p++) any = any || is_digit(*p);
        if (*p == '.')
            for (p++; is_digit(*p); p++) any = true;
        if (!any || !unit_ok(p, byte_units)) return "not a number of bytes";
        // The largest 64-bit value is taken as the sign of a size that did not fit.
        if (lib_bytes_parse(text) == INT64_MAX) return "too large";
        return nullptr;
    }
    case INI_T_TIME: {
        // No sign: a signed text's unit would not be read.
        const char* p = skip_number(text, false, true);
        if (!p || !unit_ok(p, time_units)) return "not a time interval";
        return nullptr;
    }
    default: return nullptr;
    }
}

// ---- By row ----

const char* ini_get_by_index(int row) {
    ensure_values();
    int n = ini_index_to_iname(row);
    if (n < 0) return "";
    const value_rec& v = S.v[n];
    if (v.pending) return v.pending;
    return v.val ? v.val : "";
}

int ini_true_by_index(int row) {
    ensure_values();
    int n = ini_index_to_iname(row);
    return n < 0 ? 0 : S.v[n].truth;
}

int ini_index_to_iname(int row) {
    ini_init();
    if (row < 0 || row >= S.rows) return -1;
    return S.ref2[row];
}

int ini_last_index() {
    ini_init();
    return S.last_index;
}

// ---- By name ----

const char* ini_get_by_name(const char* name) {
    int n = find_nc(name);
    if (n < 0) return "";
    if (type_of(n) == INI_T_BOOL) return ini_true(n) ? "checked" : "";
    return ini_get(n);
}

int ini_is_password_name(const char* name) {
    // The settings writer asks for every line with the table's own spelling: the ordered search first.
    const int n = name ? find_exact(name) : -1;
    return type_of(n >= 0 ? n : find_nc(name)) == INI_T_PASSWORD;
}

int ini_is_multi_name(const char* name) { return name && type_of(find_nc(name)) == INI_T_MULTI; }

const char* ini_get_help_by_name(const char* name) {
    int n = find_nc(name);
    return n < 0 ? "" : row_of(n)->help;
}

// Does no type check: settings that are not integers, byte counts or intervals have a reading of
// 0, the same answer as an unknown name.
int64_t ini_get_int_by_name(const char* name) {
    int n = find_nc(name);
    if (n < 0) return 0;
    ensure_values();
    return S.v[n].num;
}

// Answers by a fixed index instead of a setting number: some indexes map to settings, some have
// constant answers, and those without a case, such as 3 and 5, give an empty text.
const char* ini_fts_lookup(int index) {
    switch (index) {
    case 0: return ini_get(INI_fts_index_headers);
    case 1: return ini_get(INI_fts_item_words);
    case 2: return ini_get(INI_fts_word_max);
    case 4: return "true";
    case 6: return ini_get(INI_fts_index_numbers);
    case 7: return ini_get(INI_fts_index_high_bytes);
    case 8: return "false";
    // Debug logging is asked first and wins when both levels are on.
    case 9: return log_debug() ? "2" : (log_info() ? "1" : "0");
    case 10: return ini_get(INI_fts_min_substring_length);
    default: return "";
    }
}

namespace {
// The reading of a text as setting n's type.
int64_t reading_of(int n, const char* t) {
    switch (type_of(n)) {
    case INI_T_INT: return strtoll(t, nullptr, 10);
    case INI_T_TIME: return ini_time_parse(t);
    case INI_T_BYTES: return lib_bytes_parse(t);
    default: return 0;
    }
}
} // namespace

// Brings truth and num into line with the texts. It has to run after the last change of a value
// and before typed getters are used; ini_load and ini_set_by_name both end their changes with it.
void ini_parse_flags_ints_times_and_bytes() {
    ini_init();
    // The defaults' readings never change: worked out once.
    static int64_t default_num[NUM_SLOTS];
    static bool defaults_read = false;
    if (!defaults_read) {
        for (int n = INI_MIN_NUM; n <= INI_MAX_NUM; n++) default_num[n] = reading_of(n, ini_get_default(n));
        defaults_read = true;
    }
    for (int n = INI_MIN_NUM; n <= INI_MAX_NUM; n++) {
        value_rec& v = S.v[n];
        const char* t = v.val ? v.val : "";
        v.truth = t[0] == 't' || t[0] == 'T' || t[0] == '1';
        // The flag decides whether the cached reading may stand in, so set_value must clear it
        // when it replaces a default by a copy.
        v.num = v.val_is_default ? default_num[n] : reading_of(n, t);
    }
}

// ---- Program path and settings file ----

void set_arg0(const char* path) {
    ncpy(S.arg0, path ? path : "", PATH_LEN);
    save_exe_path(S.arg0);
}

const char* get_exe_path() { return S.exe_path; }

const char* get_arg0() { return S.arg0; }

// Chooses the settings file only when none has been named. A file beside the program wins;
// otherwise the path under /etc is taken without checking that it exists, and ini_load reports it
// if it cannot be opened.
void ini_set_ini_default(const char* name) {
    if (S.inifile[0] || !name) return;
    char local[PATH_LEN + 1];
    nsprintf(local, PATH_LEN, "%s%s", S.exe_path, name);
    if (lib_exists(local))
        ncpy(S.inifile, local, PATH_LEN);
    else
        nsprintf(S.inifile, PATH_LEN, "/etc/%s", name);
}

void ini_setini(const char* path) { ncpy(S.inifile, path ? path : "", PATH_LEN); }

const char* ini_file() { return S.inifile; }

// ---- Command line ----

int ini_set_override(const char* name, const char* value) {
    int n = find_nc(name);
    if (n < 0) {
        pmsg("Invalid setting [%s]\n", name ? name : "");
        return 0;
    }
    replace_text(&S.v[n].override_text, value ? value : "");
    pmsg("Overriding setting [%s]=[%s]\n", ini_table[S.ref[n]].name, ini_masked(n, S.v[n].override_text));
    return 1;
}

void ini_set_generate(int on) { S.do_generate = on; }

void ini_set_debug(int on) { S.debug = on; }

// A negative number means no test value, so 0 can be used as one.
void ini_set_test_value(int value) { S.test_value = value; }

// ---- Load ----

int ini_load() {
    ini_init();
    forget_unknown();
    // Nothing is in force before the first load, restart-only values included.
    free_values(S.load_first_time);
    S.values_ready = true;
    S.should_restart = 0;
    // A new load decides anew what is seen and what waits, so the old marks go. Overrides stay,
    // because the command line applies to reloads as well.
    for (value_rec& v : S.v) {
        v.seen = false;
        replace_text(&v.pending, nullptr);
    }
    bool generate = S.do_generate != 0;
    int read = 0;
    if (!generate) {
        MFILE* f = mem_fopen(S.inifile, "r");
        // Saved at once, before another call can change errno.
        int err = errno;
        if (!f) {
            printf("Couldn't find %s %s\n", S.inifile, strerror(err));
        } else {
            read = 1;
            read_lines(f, &generate);
            mem_fclose(&f);
        }
    }
    // Has to follow the file, since it skips settings that already have a value, and come before
    // generated values, which compare the path with the one in force on a reload.
    set_defaults();
    if (generate) generate_values();
    if (S.debug) set_value(INI_debug, "true");
    if (S.test_value >= 0) set_value(INI_test_value, stringf("%d", S.test_value));
    // Overrides go straight into force, restart-only settings included. A bad one is reported and
    // skipped, leaving the value from the file or the default.
    for (int n = INI_MIN_NUM; n <= INI_MAX_NUM; n++) {
        const value_rec& v = S.v[n];
        if (!v.override_text) continue;
        if (const char* fault = ini_value_fault(n, v.override_text)) {
            report_bad(n, v.override_text, fault, "on the command line",
                       stringf("[%s]", ini_masked(n, v.val ? v.val : "")));
            continue;
        }
        pmsg("overriding setting [%s] = [%s]\n", ini_table[S.ref[n]].name, ini_masked(n, v.override_text));
        set_value(n, v.override_text);
    }
    ini_parse_flags_ints_times_and_bytes();
    ini_apply();
    // Changed only at the end, because the steps above use it to tell whether restart-only values
    // may still be set directly.
    S.load_first_time = false;
    return read;
}

// Repeats the faults kept by the last load and then forgets them, so a second call writes nothing.
void ini_log_errors() {
    for (int i = 0; i < S.unknown_count; i++) emsg("Unknown setting in %s (%s) \n", S.inifile, S.unknown[i]);
    // Passed as an argument, not as the format, because the line contains text from the settings
    // file that may hold percent signs.
    for (int i = 0; i < S.bad_count; i++) emsg("%s", S.bad[i]);
    forget_unknown();
}

void ini_log_values(printf_fn pr) {
    ensure_values();
    pr("Ini values:[index][index2][name]=[value]=[value_interpretation]\n");
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        if (r.type == INI_T_SEPARATOR) {
            pr("%s:\n", r.name);
            continue;
        }
        const value_rec& v = S.v[r.num];
        if (r.type == INI_T_MULTI) {
            for (int k = 0; k < v.num_values; k++) pr("[%d][%d][%s]=[%s]\n", i, r.num, r.name, v.vals[k]);
            continue;
        }
        const char* shown = ini_masked(r.num, v.val ? v.val : "");
        switch (r.type) {
        case INI_T_BOOL:
            pr("[%d][%d][%s]=[%s]=[%s]\n", i, r.num, r.name, shown, v.truth ? "true" : "false");
            break;
        case INI_T_INT: pr("[%d][%d][%s]=[%s]=[%s]\n", i, r.num, r.name, shown, lib_comma(v.num)); break;
        case INI_T_BYTES:
            pr("[%d][%d][%s]=[%s]=[%s bytes]\n", i, r.num, r.name, shown, lib_comma(v.num));
            break;
        case INI_T_TIME:
            pr("[%d][%d][%s]=[%s]=[%s seconds]\n", i, r.num, r.name, shown, lib_comma(v.num));
            break;
        default: pr("[%d][%d][%s]=[%s]\n", i, r.num, r.name, shown); break;
        }
    }
}

// Returns 0 only for an unknown name. A restart-only setting also gives 1 once a load has been
// done, though its new text may just be waiting.
int ini_set_by_name(const char* name, const char* value) {
    ensure_values();
    int n = find_nc(name);
    if (n < 0) return 0;
    const char* text = value ? value : "";
    if (type_of(n) == INI_T_START_TEXT && !S.load_first_time)
        hold_for_restart(n, text);
    else
        set_value(n, text);
    ini_parse_flags_ints_times_and_bytes();
    return 1;
}

// Without all, restart-only texts, overrides and waiting values remain, so a running server can go
// on with them.
void ini_free(int all) {
    ini_init();
    free_values(all != 0);
    if (!all) return;
    for (value_rec& v : S.v) {
        replace_text(&v.override_text, nullptr);
        replace_text(&v.pending, nullptr);
    }
}

// Goes back to the state before the first load, so the next one sets restart-only values directly
// again. The settings file name and the program's folder are kept.
void ini_reset_defaults() {
    ini_free(1);
    forget_unknown();
    S.should_restart = 0;
    S.do_generate = 0;
    S.debug = 0;
    S.test_value = -1;
    S.load_first_time = true;
    // The defaults come with the next read or load, which sets them anyway.
    S.values_ready = false;
}

// Hands settings on to the modules that keep their own copy or limit. The typed getters return
// stored readings, so these must be up to date before the call.
void ini_apply() {
    set_host_id(static_cast<int>(strtol(ini_get(INI_hid), nullptr, 10)));
    imsg_ini_reload();
    dmalloc_use_list(ini_true(INI_malloc_listing));
    dmalloc_log_calls(ini_true(INI_malloc_logging));
    dmalloc_set_max_allow_allocated(ini_get_bytes(INI_max_memory_allocation));
    mem_set_max_files(static_cast<int>(ini_get_int(INI_memory_files)));
}

int ini_file_replace(const char* path, const char* text, int64_t len) {
    // The file holds the federation, relay and news passwords: owner only.
    lib_file_new out(path, 0600);
    MFILE* h = out.handle();
    if (!h) {
        emsg("Can't create file [%s]\n", path);
        return 0;
    }
    // A zero length skips the write and produces an empty file. A short write goes to abort, so
    // commit is reached only after all the bytes were accepted.
    if (len > 0 && mem_fwrite(text, 1, static_cast<size_t>(len), h) != static_cast<size_t>(len)) {
        emsg("Can't write file [%s]\n", path);
        out.abort();
        return 0;
    }
    if (!out.commit()) {
        emsg("Can't replace file [%s]\n", path);
        return 0;
    }
    return 1;
}

// Counts the newline: this is the most that read_lines takes in as a single line, so writer and
// reader agree on the limit.
int ini_line_max() { return LINE_LEN + 1; }

// Refuses a line the reader would cut, and writes nothing then. The blank and the newline take two
// of the 4999 bytes, so a name of 4 characters leaves 4993 for the value. The bytes go out in one
// write, so success means the whole line was taken.
int ini_write_line(MFILE* f, const char* name, const char* value) {
    const size_t n = strlen(name), v = strlen(value);
    if (n + 1 + v + 1 > static_cast<size_t>(ini_line_max())) return 0;
    char line[LINE_LEN + 2];
    memcpy(line, name, n);
    line[n] = ' ';
    memcpy(line + n + 1, value, v);
    line[n + 1 + v] = '\n';
    return mem_fwrite(line, 1, n + v + 2, f) == n + v + 2;
}

// ---- Documentation ----

int ini_make_docs() {
    ini_init();
    imsg_set_install(1);
    const char* name = "inidocs.htm";
    pmsg("Creating ini doc file [%s] ...\n", name);
    MFILE* f = mem_fopen(name, "w");
    if (!f) {
        pmsg("Can't create file [%s]\n", name);
        return 0;
    }
    // A whole page, so that a browser reads it in the right character set.
    mem_fprintf(f, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                   "<title>%s settings</title>\n</head>\n<body>\n",
                mivra_program_name());
    mem_fprintf(f, "Settings are separated into the following sections:<br>\n");
    for (int i = 0; ini_table[i].name; i++) {
        if (ini_table[i].type != INI_T_SEPARATOR) continue;
        int count = 0;
        // Counts rows up to the next section or the end of the table. A section without settings
        // gets no link in the list.
        for (int k = i + 1; ini_table[k].name && ini_table[k].type != INI_T_SEPARATOR; k++) count++;
        if (count > 0)
            mem_fprintf(f, "<a href=\"#section_%.3s\">%s</a> (%d settings)<br>\n", ini_table[i].name,
                        ini_table[i].name, count);
    }
    mem_fprintf(f, "<table CELLPADDING=\"1\" CELLSPACING=\"0\" BORDER=\"1\" width=\"100%%\" "
                   "style=\"font-size:13px\">\n");
    mem_fprintf(f, "  <tr BGCOLOR=\"#77AADD\">\n");
    doc_cell(f, "th", "th", "Name");
    doc_cell(f, "th", "th", "Type");
    doc_cell(f, "th", "th", "Default");
    doc_cell(f, "th", "th", "Example");
    doc_cell(f, "th WIDTH=\"100%\"", "th", "Description");
    doc_cell(f, "th", "th", "Version Added");
    mem_fprintf(f, "  </tr>\n");
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        if (r.type == INI_T_SEPARATOR) {
            mem_fprintf(f, "  <tr BGCOLOR=\"#77AADD\">\n");
            // The anchor uses the first three characters of the section name, as the link above
            // does. The two must be built alike, and section names must differ within those
            // characters.
            doc_cell(f, "td", "td", stringf("<a name=\"section_%.3s\">%s</a>", r.name, r.name));
            // The title cell and five blanks match the six column headings.
            for (int k = 0; k < 5; k++) doc_cell(f, "td", "td", "");
            mem_fprintf(f, "  </tr>\n");
            continue;
        }
        mem_fprintf(f, "  <tr>\n");
        doc_cell(f, "td", "td", r.name);
        doc_cell(f, "td", "td", ini_type_names[r.type]);
        doc_cell(f, "td", "td", r.def);
        doc_cell(f, "td", "td", r.example);
        doc_cell(f, "td", "td", stringf("<a name=\"i_%s\">%s</a>", r.name, r.help));
        doc_cell(f, "td", "td", r.version);
        mem_fprintf(f, "  </tr>\n");
    }
    mem_fprintf(f, "</table>\n</body>\n</html>\n");
    // Buffered text may only reach the disk on closing, so the result of the close decides whether
    // the page was made.
    if (mem_fclose(&f) != 0) {
        pmsg("Can't create file [%s]\n", name);
        return 0;
    }
    pmsg("Create file [%s]\n", name);
    return 1;
}

void ini_make_changes2(MFILE* f, const char* from, const char* to) {
    ini_init();
    int lo = lib_version_to_int(from);
    int hi = lib_version_to_int(to);
    int count = 0;
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        if (r.type == INI_T_SEPARATOR) continue;
        int v = lib_version_to_int(r.version);
        // Takes versions above from and up to and including to, so consecutive ranges neither
        // repeat a setting nor miss one.
        if (v <= lo || v > hi) continue;
        // The count doubles as the test for a first entry, which gets no comma before it. The link
        // uses the i_ anchors that ini_make_docs writes.
        mem_fprintf(f, "%s<a href=\"configs.htm#i_%s\">%s</a>\n", count ? ", " : "", r.name, r.name);
        count++;
    }
    if (count == 0) mem_fprintf(f, "None\n");
}

// Lists the settings added after the given version up to the running program's own.
int ini_make_changes(const char* previous_version) {
    const char* name = "inichanges.htm";
    pmsg("Creating ini changes file [%s] ...\n", name);
    MFILE* f = mem_fopen(name, "w");
    if (!f) {
        pmsg("Can't create file [%s]\n", name);
        return 0;
    }
    ini_make_changes2(f, previous_version, mivra_program_version());
    if (mem_fclose(&f) != 0) {
        pmsg("Can't create file [%s]\n", name);
        return 0;
    }
    pmsg("Create file [%s]\n", name);
    return 1;
}
