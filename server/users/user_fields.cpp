#include "user_fields.h"

#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "timer.h"
#include "uinfo.h"
#include "user_pgroups.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int LINE_BYTES = 5000; // lines of up to 4999 characters
constexpr int LIST_SIZE = USER_MAX_OPTIONS + 2; // options, the empty entry, the end marker

// Translated lists of one language; the first entries are owned, the empty
// entry and the end marker are not.
struct lang_lists {
    int built;
    const char* gender[5];
    const char* visibility[7];
    const char* fallback[3];
};

struct {
    const char** string_options[UINFO_NSTRS]; // null: no options yet
    int field_orders[USER_MAX_FIELD_ORDERS];
    int num_field_orders;
    lang_lists langs[LANG_MAX];
    char from[5000];
} S;

const char* const empty_list[2] = {"", nullptr};

bool is_delim(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The row of that name, case-blind: text fields, integers, flags, further flags.
uinfo_field* find_row(const char* name, int* table, int* n) {
    if (!name) return nullptr;
    for (int t = 0; t < 4; t++)
        for (int i = 0; uinfo_field* r = user_field_row(t, i); i++)
            if (!stricmp(r->name, name)) {
                if (table) *table = t;
                if (n) *n = i;
                return r;
            }
    return nullptr;
}

// The copy comes first: the text may be the one it replaces.
void set_text(const char** slot, const char* text) {
    char* copy = d_strdup(text ? text : "");
    d_free(const_cast<char*>(*slot));
    *slot = copy;
}

void free_text(const char** slot) {
    d_free(const_cast<char*>(*slot));
    *slot = nullptr;
}

void free_list(const char** list) {
    if (!list) return;
    for (int i = 0; list[i] && list[i][0]; i++) d_free(const_cast<char*>(list[i]));
    d_free(list);
}

int clamp_order(int order) { return order < 0 ? 0 : (order > 999 ? 999 : order); }

// The form groups are those of every definition in effect that forms may
// show, so a file that names only some fields keeps the others' groups.
void rebuild_field_orders() {
    bool used[USER_MAX_FIELD_ORDERS] = {};
    for (int t = 0; t < 4; t++)
        for (int i = 0; uinfo_field* r = user_field_row(t, i); i++)
            if (r->change != 4) used[clamp_order(r->order)] = true;
    S.num_field_orders = 0;
    for (int o = 0; o < USER_MAX_FIELD_ORDERS; o++)
        if (used[o]) S.field_orders[S.num_field_orders++] = o;
}

bool read_int(char** p, int* v) {
    while (**p == ' ' || **p == '\t') (*p)++;
    char* e = nullptr;
    long x = strtol(*p, &e, 10);
    if (e == *p) return false;
    *v = static_cast<int>(x);
    *p = e;
    return true;
}

void apply_line(char* line) {
    char* word = line;
    while (is_delim(*word)) word++;
    if (!*word) return;
    char* end = word + strcspn(word, " \t\r\n");
    // The rest of the line begins after the one blank that ends the word.
    char* rest = (*end == ' ' || *end == '\t') ? end + 1 : end + strlen(end);
    *end = 0;
    rest[strcspn(rest, "\r\n")] = 0;
    char* cut = strstr(word, "_name");
    bool is_help = false;
    if (!cut && (cut = strstr(word, "_help"))) is_help = true;
    if (cut) {
        *cut = 0;
        // A label or help line without text keeps the earlier one.
        if (!*rest) return;
        if (is_help) user_field_set_help(word, rest);
        else user_field_set_name(word, rest);
        return;
    }
    int usage, change, type, order;
    char* q = rest;
    if (!read_int(&q, &usage) || !read_int(&q, &change) || !read_int(&q, &type) || !read_int(&q, &order)) return;
    if (*q == ' ' || *q == '\t') q++;
    user_field_set(word, usage, change, type, clamp_order(order), q);
}

// Writes text up to the first of the stop characters; false on a failed write.
bool put_text(MFILE* h, const char* text, const char* stops) {
    size_t n = strcspn(text, stops);
    return n == 0 || mem_fwrite(text, 1, n, h) == n;
}

bool put_row(MFILE* h, int table, const uinfo_field* r, const char* const* options) {
    char head[200];
    bool ok = mem_fprintf(h, "%s_name ", r->name) > 0 && put_text(h, r->label ? r->label : "", "\r\n") &&
              mem_fprintf(h, "\n%s_help ", r->name) > 0 && put_text(h, r->help ? r->help : "", "\r\n");
    nsprintf(head, sizeof head - 1, "\n%s %d %d %d %d", r->name, r->usage, r->change, r->type, r->order);
    ok = ok && put_text(h, head, "");
    const char* def = r->def ? r->def : "";
    bool select = table == 0 && r->type == 1;
    bool has_options = select && options && options[0] && options[0][0];
    if (*def || has_options) {
        // A select field's default ends at its first comma when read back.
        ok = ok && put_text(h, " ", "") && put_text(h, def, select ? ",\r\n" : "\r\n");
        if (select) {
            for (int i = 0; options && options[i] && options[i][0]; i++)
                ok = ok && put_text(h, ",", "") && put_text(h, options[i], "");
            ok = ok && put_text(h, ",", "");
        }
    }
    return ok && put_text(h, "\n\n\n", "");
}

const char* entry(const char* const* list, int index) {
    if (!list || index < 0) return "";
    for (int i = 0; list[i] && list[i][0]; i++)
        if (i == index) return list[i];
    return "";
}

lang_lists* current_lists() {
    int l = lang_current_num();
    if (l < 0 || l >= LANG_MAX) l = 0;
    if (!S.langs[l].built) user_create_option_values2(l);
    return &S.langs[l];
}

const char* own(const char* text) { return d_strdup(text); }

// The lists of language l, in the current language.
void build_lists(int l) {
    if (l < 0 || l >= LANG_MAX) return;
    user_free_option_values2(l);
    lang_lists& s = S.langs[l];
    s.gender[0] = own(lang_get("Not Specified"));
    s.gender[1] = own(lang_get("Male"));
    s.gender[2] = own(lang_get("Female"));
    s.gender[3] = "";
    s.gender[4] = nullptr;
    const char* local = mivra_local_name();
    char bf[1000];
    s.visibility[0] = own(lang_get("Everyone"));
    lang_nsprintf(bf, sizeof bf - 1, "%s Users and Friends", local);
    s.visibility[1] = own(bf);
    s.visibility[2] = own(lang_get("Friends"));
    lang_nsprintf(bf, sizeof bf - 1, "%s Users", local);
    s.visibility[3] = own(bf);
    s.visibility[4] = own(lang_get("Nobody"));
    s.visibility[5] = "";
    s.visibility[6] = nullptr;
    s.fallback[0] = own(lang_get("Not Specified"));
    s.fallback[1] = "";
    s.fallback[2] = nullptr;
    s.built = 1;
}

} // namespace

void user_init() {
    for (auto& list : S.string_options) {
        free_list(list);
        list = nullptr;
    }
    rebuild_field_orders();
}

int user_fields_read() {
    if (lang_is_building()) return user_fields_read_file("user_fields.eg");
    user_fields_read_file(file_root("user_fields.default"));
    return user_fields_read_file(file_root("user_fields.dat"));
}

int user_fields_read_file(const char* path) {
    MFILE* h = mem_fopen(path, "r");
    if (!h) {
        user_fields_check_not_null();
        return 0;
    }
    char* line = static_cast<char*>(d_malloc(LINE_BYTES));
    while (mem_fgets(line, LINE_BYTES, h)) {
        if (line[0] == '#') continue;
        apply_line(line);
    }
    d_free(line);
    mem_fclose(&h);
    rebuild_field_orders();
    user_fields_check_not_null();
    return 1;
}

int user_fields_save() {
    const char* path = file_root("user_fields.dat");
    lib_file_new out(path);
    MFILE* h = out.handle();
    if (!h) {
        emsg("Cannot write to [%s](%s)\n", path, strerror(errno));
        return 0;
    }
    bool ok = true;
    for (int t = 0; t < 4 && ok; t++)
        for (int i = 0; uinfo_field* r = user_field_row(t, i); i++) {
            if (r->change == 4) continue;
            if (!put_row(h, t, r, t == 0 ? user_string_options(i) : nullptr)) {
                ok = false;
                break;
            }
        }
    if (!ok) {
        emsg("Cannot write to [%s](%s)\n", path, strerror(errno));
        out.abort();
        return 0;
    }
    if (!out.commit()) {
        emsg("Cannot replace [%s](%s)\n", path, strerror(errno));
        return 0;
    }
    return 1;
}

int user_field_set(const char* name, int usage, int change, int type, int order, const char* text) {
    if (!text) text = "";
    imsg("user_field_set(%s,%d,%d,%d,%s)\n", name ? name : "", usage, change, type, text);
    int table = 0, n = 0;
    uinfo_field* r = find_row(name, &table, &n);
    if (!r) {
        emsg("Invalid field name [%s] in [%s]\n", name ? name : "", file_root("user_fields.dat"));
        return 0;
    }
    r->usage = usage;
    r->change = change;
    r->type = type;
    r->order = clamp_order(order);
    if (table != 0) {
        set_text(&r->def, text);
        return 1;
    }
    // Passwords are mailed to new users, who then must give an address.
    if (n == field_email && ini_true(INI_email_password) && usage == 1) r->usage = 2;
    const bool is_language = n == field_language;
    if (is_language) r->type = 1;
    char* work = d_strdup(text);
    const char* def = work;
    if (type == 1 && is_language) {
        def = lang_current();
        if (lang_num_languages() < 2) {
            r->usage = 0;
        } else {
            r->usage = 1;
            user_parse_options(n, ini_get(INI_languages));
        }
    } else if (char* comma = type == 1 ? strchr(work, ',') : nullptr) {
        *comma = 0;
        user_parse_options(n, comma + 1);
    }
    set_text(&r->def, def);
    d_free(work);
    return 1;
}

int user_field_set_name(const char* name, const char* label) {
    uinfo_field* r = find_row(name, nullptr, nullptr);
    if (!r) return 0;
    set_text(&r->label, label);
    return 1;
}

int user_field_set_help(const char* name, const char* help) {
    uinfo_field* r = find_row(name, nullptr, nullptr);
    if (!r) return 0;
    set_text(&r->help, help);
    return 1;
}

void user_fields_check_not_null() {
    for (int t = 0; t < 4; t++)
        for (int i = 0; uinfo_field* r = user_field_row(t, i); i++) {
            if (!r->label) r->label = d_strdup("");
            if (!r->help) r->help = d_strdup("");
            if (!r->def) r->def = d_strdup("");
        }
}

void user_fields_free() {
    for (int t = 0; t < 4; t++)
        for (int i = 0; uinfo_field* r = user_field_row(t, i); i++) {
            free_text(&r->label);
            free_text(&r->help);
            free_text(&r->def);
        }
    for (auto& list : S.string_options) {
        free_list(list);
        list = nullptr;
    }
}

const int* user_field_orders() { return S.field_orders; }
int user_num_field_orders() { return S.num_field_orders; }

void user_parse_options(int n, const char* text) {
    if (n < 0 || n >= UINFO_NSTRS) return;
    const char** list = static_cast<const char**>(d_malloc(sizeof(const char*) * LIST_SIZE));
    int count = 0;
    for (const char* p = text ? text : ""; *p && count < USER_MAX_OPTIONS;) {
        size_t len = strcspn(p, ",\r\n");
        if (len) {
            char* item = static_cast<char*>(d_malloc(static_cast<int64_t>(len) + 1));
            memcpy(item, p, len);
            item[len] = 0;
            list[count++] = item;
        }
        p += len;
        if (*p) p++;
    }
    list[count] = "";
    list[count + 1] = nullptr;
    // Freed only now: the text may have come from the old list.
    free_list(S.string_options[n]);
    S.string_options[n] = list;
}

const char* const* user_string_options(int n) {
    if (n < 0 || n >= UINFO_NSTRS || !S.string_options[n]) return empty_list;
    return S.string_options[n];
}

const char* const* user_options(int n) {
    if (n < 0 || n >= UINFO_NINTS) return empty_list;
    if (n == field_permissions) return user_permission_options();
    lang_lists* l = current_lists();
    if (n == field_gender) return l->gender;
    if (n == field_details_visible || n == field_messages_from) return l->visibility;
    return l->fallback;
}

const char* user_option(int n, int index) { return entry(user_options(n), index); }

const char* user_string_option(int n, int index) { return entry(user_string_options(n), index); }

int user_string_option_index(int n, const char* text) {
    const char* const* list = user_string_options(n);
    if (!text) return 0;
    for (int i = 0; list[i] && list[i][0]; i++)
        if (!strcmp(list[i], text)) return i;
    return 0;
}

const char* user_general_options_list(const char* const* items, int selected, int winclient) {
    return lib_make_options_list(items, selected, winclient ? 1 : 0, 1);
}

const char* user_options_list(int n, int selected, int winclient) {
    return user_general_options_list(user_options(n), selected, winclient);
}

const char* user_string_options_list(int n, int selected, int winclient) {
    return user_general_options_list(user_string_options(n), selected, winclient);
}

void user_create_option_values() {
    user_free_option_values();
    if (lang_num_languages() < 1) build_lists(0);
    else lang_for_each(build_lists);
}

void user_free_option_values() {
    for (int l = 0; l < LANG_MAX; l++) user_free_option_values2(l);
}

void user_create_option_values2(int l) {
    if (l < 0 || l >= LANG_MAX) return;
    if (l == lang_current_num() || lang_num_languages() < 1) {
        build_lists(l);
        return;
    }
    // The walk makes each language current and puts the request's back.
    static int wanted;
    wanted = l;
    lang_for_each([](int n) {
        if (n == wanted) build_lists(n);
    });
}

void user_free_option_values2(int l) {
    if (l < 0 || l >= LANG_MAX || !S.langs[l].built) return;
    lang_lists& s = S.langs[l];
    // By count: a translation may be empty, which would end a walk early.
    for (int i = 0; i < 3; i++) d_free(const_cast<char*>(s.gender[i]));
    for (int i = 0; i < 5; i++) d_free(const_cast<char*>(s.visibility[i]));
    d_free(const_cast<char*>(s.fallback[0]));
    s = lang_lists{};
}

const char* user_from(const uinfo* u, int kind) {
    switch (kind) {
    case 1: return uinfo_get_num(u, field_display);
    case 2: return uinfo_get_num(u, field_user);
    case 3: {
        const char* name = uinfo_get_num(u, field_name);
        return *name ? name : uinfo_get_num(u, field_display);
    }
    case 4: return uinfo_get_num(u, field_email);
    default: return "";
    }
}

const char* user_posts_from(const uinfo* u, const char* fallback) {
    if (!fallback) fallback = "";
    if (!u) return fallback;
    const int extra_kind = static_cast<int>(ini_get_int(INI_user_posts_from2));
    const char* main = user_from(u, static_cast<int>(ini_get_int(INI_user_posts_from)));
    const char* extra = user_from(u, extra_kind);
    if (!*main) return fallback;
    if (!*extra || !strcmp(extra, main)) {
        ncpy(S.from, main, sizeof S.from - 1);
        return S.from;
    }
    const bool mail = extra_kind == 4;
    nsprintf(S.from, sizeof S.from - 1, "%s %c%s%c", main, mail ? '<' : '(', extra, mail ? '>' : ')');
    return S.from;
}
