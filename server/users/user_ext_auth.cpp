// Account writes to the external authentication processes and name translation.
#include "user_ext_auth.h"

#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ex_auth.h"
#include "friends.h"
#include "member.h"
#include "ini.h"
#include "mfile.h"
#include "mivra.h"
#include "pair.h"
#include "popauth.h"
#include "safe.h"
#include "ugroup_rights.h"
#include "uinfo.h"
#include "user.h"

#include <cctype>
#include <cstdlib>
#include <openssl/crypto.h>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

constexpr int NAME_ROOM = 4900;  // of a user name copied for translation
constexpr int APPEND_ROOM = 98;  // of the appended domain text
constexpr int SET_LINE = 5000;

// A returned pair that auth_groups.txt replaces by others.
struct translation {
    char* name;
    char* value;
    pair* pairs; // in the reverse of their order on the line
    translation* next;
};

struct {
    pair* map;    // user field name -> process name, in the setting's order
    pair* write;  // the same for each field written back
    char* true_text;
    char* false_text;
    char at_char;   // stands for '@' in the processes' names
    char dash_char; // stands for '-'
    translation* translations; // newest first, across readings too
} X = {nullptr, nullptr, nullptr, nullptr, '@', '-', nullptr};

// Copies the blank-separated words of text into a list, in order.
pair* words_of(const char* text, bool need_equals) {
    pair* list = nullptr;
    char bf[5000];
    ncpy(bf, text, 4999);
    for (char* save = nullptr, *w = strtok_r(bf, " \t", &save); w; w = strtok_r(nullptr, " \t", &save)) {
        char* eq = strchr(w, '=');
        if (need_equals) {
            if (!eq) continue;
            *eq = 0;
            pair_add(&list, w, eq + 1);
        } else {
            pair_add(&list, w, w);
        }
    }
    pair_reverse(&list);
    return list;
}

const char* find_by_name(const pair* list, const char* name) {
    for (const pair* p = list; p; p = p->next)
        if (!strcmp(p->name, name)) return p->value;
    return nullptr;
}

const char* find_by_value(const pair* list, const char* value) {
    for (const pair* p = list; p; p = p->next)
        if (!strcmp(p->value, value)) return p->name;
    return nullptr;
}

// A field's value as sent: text, decimal integer, or the flag texts; "" when no field has the name.
// Which table holds it is found by name in the order text, integer, flag, second flag.
const char* field_value(const uinfo* u, const char* name, char* bf) {
    int n;
    if ((n = uinfo_index(name)) >= 0) return uinfo_get_num(u, n);
    if ((n = uinfo_indexi(name)) >= 0) {
        nsprintf(bf, 99, "%d", uinfo_geti_num(u, n));
        return bf;
    }
    if ((n = uinfo_indexf(name)) >= 0) return uinfo_getf_num(u, n) ? X.true_text : X.false_text;
    if ((n = uinfo_indexf2(name)) >= 0) return uinfo_getf2_num(u, n) ? X.true_text : X.false_text;
    return "";
}

bool field_differs(const uinfo* a, const uinfo* b, const char* name) {
    int n;
    if ((n = uinfo_index(name)) >= 0) return strcmp(uinfo_get_num(a, n), uinfo_get_num(b, n)) != 0;
    if ((n = uinfo_indexi(name)) >= 0) return uinfo_geti_num(a, n) != uinfo_geti_num(b, n);
    if ((n = uinfo_indexf(name)) >= 0) return uinfo_getf_num(a, n) != uinfo_getf_num(b, n);
    if ((n = uinfo_indexf2(name)) >= 0) return uinfo_getf2_num(a, n) != uinfo_getf2_num(b, n);
    return false;
}

// The processes read one request a line and split its name and password at blanks.
bool word_ok(const char* text) { return !strpbrk(text, " \t\r\n"); }
bool value_ok(const char* text) { return !strpbrk(text, "\r\n"); }

bool skipped_line(const char* line) { return !line[0] || line[0] == '#' || line[0] == ' ' || line[0] == '\t'; }

// The pairs of a translation line: name=value or name="value with blanks", one blank apart.
void translation_pairs(translation* t, char* text) {
    for (char* p = text; char* eq = strchr(p, '=');) {
        *eq = 0;
        const char* name = p;
        char* value = eq + 1;
        if (*value == '"') {
            char* close = strchr(++value, '"');
            if (!close) return; // unterminated: the pair is dropped
            *close = 0;
            p = close + 1;
            if (*p == ' ') p++;
        } else {
            char* end = strchr(value, ' ');
            if (end) *end = 0;
            p = end ? end + 1 : value + strlen(value);
        }
        dmsg("set [%s]=[%s]\n", name, value);
        pair_add(&t->pairs, name, value);
    }
}


} // namespace

void uinfo_ext_auth_fields_free() {
    pair_free(X.map);
    pair_free(X.write);
    if (X.true_text) d_free(X.true_text);
    if (X.false_text) d_free(X.false_text);
    X.map = X.write = nullptr;
    X.true_text = X.false_text = nullptr;
    X.at_char = '@';
    X.dash_char = '-';
    auth_set_name_translation(nullptr);
}

void uinfo_ext_auth_fields_init() {
    uinfo_ext_auth_fields_free();
    X.map = words_of(ini_get(INI_authent_translate_fields), true);
    for (const pair* p = X.map; p; p = p->next) imsg("adding [%s]=[%s]\n", p->name, p->value);
    pair* names = words_of(ini_get(INI_authent_write_fields), false);
    for (const pair* p = names; p; p = p->next) {
        const char* ext = find_by_name(X.map, p->name);
        pair_add(&X.write, p->name, ext ? ext : p->name);
        imsg("adding write [%s]=[%s]\n", p->name, ext ? ext : p->name);
    }
    pair_free(names);
    pair_reverse(&X.write);
    pair* v = words_of(ini_get(INI_authent_translate_values), false);
    const pair* w[4] = {};
    int n = 0;
    for (const pair* p = v; p && n < 4; p = p->next) w[n++] = p;
    if (w[0]) X.at_char = w[0]->name[0];
    if (w[1]) X.dash_char = w[1]->name[0];
    X.true_text = d_strdup(w[2] ? w[2]->name : "true");
    X.false_text = d_strdup(w[3] ? w[3]->name : "false");
    pair_free(v);
    auth_set_name_translation(ext_auth_translate_name);
}

void user_auth_translate_init() {
    // A reload replaces the list, so an entry taken out of the file no longer catches.
    user_auth_translate_free();
    const char* path = file_root("auth_groups.txt");
    MFILE* h = mem_fopen(path, "r");
    if (!h) return;
    char* line = static_cast<char*>(d_malloc(5000));
    char* next = static_cast<char*>(d_malloc(5000));
    while (mem_fgets(line, 5000, h)) {
        line[strcspn(line, "\r\n")] = 0;
        if (skipped_line(line)) continue;
        if (!mem_fgets(next, 5000, h)) {
            emsg("No valid translation line following [%s] in %s\n", line, path);
            break;
        }
        next[strcspn(next, "\r\n")] = 0;
        if (skipped_line(next)) {
            emsg("No valid translation line following [%s] in %s\n", line, path);
            continue;
        }
        char* eq = strchr(line, '=');
        if (!eq) {
            emsg("No '=' sign in line [%s] in %s\n", line, path);
            continue;
        }
        *eq = 0;
        auto* t = static_cast<translation*>(d_malloc(sizeof(translation)));
        *t = translation{d_strdup(line), d_strdup(eq + 1), nullptr, X.translations};
        X.translations = t;
        translation_pairs(t, next);
    }
    d_free(line);
    d_free(next);
    mem_fclose(&h);
    for (const translation* t = X.translations; t; t = t->next) {
        imsg("Translation for \"%s=%s\"\n", t->name, t->value);
        for (const pair* p = t->pairs; p; p = p->next) imsg("\"%s\"=\"%s\"\n", p->name, p->value);
    }
}

void user_auth_translate_free() {
    while (X.translations) {
        translation* t = X.translations;
        X.translations = t->next;
        d_free(t->name);
        d_free(t->value);
        pair_free(t->pairs);
        d_free(t);
    }
}

const pair* user_auth_translate_find(const char* name, const char* value, int* caught) {
    for (const translation* t = X.translations; t; t = t->next) {
        if (!strcmp(t->name, name) && !strcmp(t->value, value)) {
            *caught = 1;
            return t->pairs;
        }
    }
    *caught = 0;
    return nullptr;
}

const char* uinfo_ext_auth_translate_ext_name(const char* name) {
    const char* k = find_by_value(X.map, name);
    return k ? k : name;
}

const char* uinfo_ext_auth_translate_kestrum_name(const char* name) {
    const char* e = find_by_name(X.map, name);
    return e ? e : name;
}

const char* uinfo_ext_auth_true_text() { return X.true_text ? X.true_text : "true"; }
const char* uinfo_ext_auth_false_text() { return X.false_text ? X.false_text : "false"; }

char* ext_auth_translate_name(const char* name, char* out, int to_process) {
    ncpy(out, name ? name : "", NAME_ROOM);
    char append[APPEND_ROOM + 1];
    ncpy(append, ini_get(INI_auth_append), APPEND_ROOM);
    const size_t alen = strlen(append);
    if (!to_process && alen) {
        size_t len = strlen(out);
        if (len >= alen && !strcmp(out + len - alen, append)) out[len - alen] = 0;
    }
    for (char* p = out; *p; p++) {
        if (to_process) {
            if (*p == X.at_char) *p = '@';
            else if (*p == X.dash_char) *p = '-';
        } else {
            if (*p == '@') *p = X.at_char;
            else if (*p == '-') *p = X.dash_char;
        }
    }
    if (to_process && alen) nstrcat(out, append, 4999);
    return out;
}

int uinfo_save_to_external_process(const uinfo* prev, uinfo* rec) {
    if (!rec || !auth_pool_active() || main_is_exiting()) return 0;
    bool needed = false;
    if (!prev) {
        if (!ini_true(INI_external_authent_create_accounts)) return 0;
        needed = true;
    } else {
        imsg("*** uinfo_save_to_external_process(%d-%s)\n", rec->uid, uinfo_get_num(rec, field_user));
        for (const pair* p = X.write; p && !needed; p = p->next) needed = field_differs(prev, rec, p->name);
    }
    const char* pass = uinfo_get_num(rec, field_pass);
    const bool send_pass = (ini_true(INI_external_authent_write_password) || !prev) && *pass &&
                           strcasecmp(pass, UINFO_OUTSIDE_PASS) && rec->pass_changed;
    if (send_pass) needed = true;
    if (!needed) return 0;

    char name[5000];
    ext_auth_translate_name(uinfo_get_num(rec, field_user), name, 1);
    if (!word_ok(name) || (send_pass && !word_ok(pass))) {
        imsg("Account write for %s not sent: a blank or line break in the name or password\n",
             uinfo_get_num(rec, field_user));
        return 0;
    }
    char line[SET_LINE];
    nsprintf(line, SET_LINE - 1, "set %s %s", name, send_pass ? pass : "(NULL)");
    for (const pair* p = X.write; p; p = p->next) {
        char num[100], value[5000];
        ncpy(value, field_value(rec, p->name, num), 4999);
        if (!value_ok(value)) {
            imsg("Account write for %s not sent: a line break in %s\n", uinfo_get_num(rec, field_user), p->name);
            OPENSSL_cleanse(line, sizeof line);
            return 0;
        }
        for (char* q = value; *q; q++)
            if (*q == '"') *q = '\'';
        char part[5000];
        nsprintf(part, 4999, " %s=\"%s\"", p->value, value);
        nstrcat(line, part, SET_LINE - 1);
    }
    const int handed = auth_ex_cmd(line, uinfo_get_num(rec, field_user));
    dmsg("sent [%s]\n", ex_auth_remove_password(line));
    OPENSSL_cleanse(line, sizeof line);
    if (!handed) return 0;
    rec->pass_changed = 0;
    return 1;
}

namespace {

constexpr size_t AUTHENT_PAIRS_MAX = 100;

// The account's identity, password and the fields nobody may change stay
// out of an outside process's reach.
bool returned_field_allowed(const char* field) {
    if (!strcmp(field, "hid") || !strcmp(field, "uid")) return false;
    const int tables[3] = {uinfo_index(field), uinfo_indexi(field), uinfo_indexf(field)};
    if (tables[0] == field_pass) return false;
    for (int t = 0; t < 3; t++) {
        if (tables[t] < 0) continue;
        const uinfo_field* row = user_field_row(t, tables[t]);
        return !row || row->change != 4;
    }
    return true;
}

// The pairs that name friends and memberships rather than fields.
void returned_actions(const uinfo* c, const std::vector<std::pair<std::string, std::string>>& pairs) {
    for (const auto& [name, value] : pairs) {
        if (name == "friends" || name == "friends_clear_and_set") {
            user_add_friends_do(c->uid, value.c_str(), name == "friends_clear_and_set");
        } else if (name == "groups") {
            tmsg("groups=[%s]\n", value.c_str());
            groups_join_list(c, value.c_str());
        } else if (name == "ugroups" || name == "ugroups_set") {
            ugroups_join_list(c, value.c_str(), name == "ugroups_set");
        }
    }
}

// A field set from a returned value: a flag by "1" or the processes' true text.
bool set_returned_value(uinfo* u, const char* field, const char* value) {
    return uinfo_set2(u, field, value, 0, 1) != 0;
}

} // namespace

uinfo* user_parse_authent_values(uinfo* u, const char* text) {
    dmsg("user_parse_authent_values(%s)\n", text ? text : "");
    if (!u || !text) return u;
    std::vector<std::pair<std::string, std::string>> pairs;
    const std::string copy(text);
    size_t at = 0;
    while (at < copy.size() && pairs.size() < AUTHENT_PAIRS_MAX) {
        const size_t eq = copy.find('=', at);
        if (eq == std::string::npos || eq + 1 >= copy.size() || copy[eq + 1] != '"') break;
        const size_t close = copy.find('"', eq + 2);
        if (close == std::string::npos) break;
        const std::string name = copy.substr(at, eq - at), value = copy.substr(eq + 2, close - eq - 2);
        dmsg("authent_value [%s]=[%s]\n", name.c_str(), value.c_str());
        int caught = 0;
        const pair* stand_in = user_auth_translate_find(name.c_str(), value.c_str(), &caught);
        if (!caught) pairs.emplace_back(name, value);
        for (const pair* p = stand_in; p && pairs.size() < AUTHENT_PAIRS_MAX; p = p->next)
            pairs.emplace_back(p->name, p->value ? p->value : "");
        at = close + 1;
        while (at < copy.size() && isspace(static_cast<unsigned char>(copy[at]))) at++;
    }
    uinfo* c = uinfo_dup(u);
    bool changed = false;
    for (const auto& [name, value] : pairs) {
        const char* field = uinfo_ext_auth_translate_kestrum_name(name.c_str());
        if (strcmp(field, name.c_str())) dmsg("got [%s][%s]=[%s]\n", name.c_str(), field, value.c_str());
        else dmsg("got [%s]=[%s]\n", name.c_str(), value.c_str());
        if (!returned_field_allowed(field)) continue;
        if (set_returned_value(c, field, value.c_str())) changed = true;
    }
    if (changed) {
        dmsg("on auth - info changed - saving\n");
        uinfo_save(c, 1);
    } else {
        dmsg("on auth - info not changed\n");
    }
    returned_actions(c, pairs);
    uinfo_free(c);
    return u;
}
