// Template values: the hashed value lists, the setters handlers fill the
// request's list with, the standard and help lists, define files, and the
// lookup of a name through every source in its fixed order.
#include "tpl.h"

#include "cgilib.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "group.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "mfile.h"
#include "mivra.h"
#include "online.h"
#include "pair.h"
#include "timer.h"
#include "lib_time.h"
#include "user.h"
#include "user_prefs.h"
#include "web.h"
#include "chan.h"
#include "zmalloc.h"

#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int BLOCK = 10000;
constexpr int KEPT_POOL = 64 * 1024; // bytes of a cleared list's pool kept for reuse
constexpr int BF = 5000;
constexpr int SETF_MAX = 59998;
const char HTML_MARK[] = "h"; // a node's extra text: the value is HTML set by server code

struct lists {
    tpl_list* vlist2 = nullptr;
    tpl_list* input_list = nullptr;
    tpl_list* std_list2 = nullptr;
    tpl_list* help_list2 = nullptr;
    char replace_bf[BF];
    char replace2_bf[BF];
};
lists L;

// Values most requests set but few read (tpl_set_when_read): put into the
// list before anything looks at it or changes it.
void (*when_read)() = nullptr;

__attribute__((noinline)) void settle_pending() {
    void (*fn)() = when_read;
    when_read = nullptr; // its setters come through here again
    fn();
}

// The request's values as they stand, null before the first.
inline tpl_list* request_values() {
    if (__builtin_expect(when_read != nullptr, 0)) settle_pending();
    return L.vlist2;
}

tpl_list* request_list() {
    if (!request_values()) L.vlist2 = tpl_list_new();
    return L.vlist2;
}
tpl_list* input_list() {
    if (!L.input_list) L.input_list = tpl_list_new();
    return L.input_list;
}
tpl_list* std_list() {
    if (!L.std_list2) L.std_list2 = tpl_list_new();
    return L.std_list2;
}
tpl_list* help_list() {
    if (!L.help_list2) L.help_list2 = tpl_list_new();
    return L.help_list2;
}

const char* or_empty(const char* t) { return t ? t : ""; }

// Every node of a value list is a tpl_node: only this file makes them.
tpl_node* find_node(const tpl_list* l, const char* name, int bucket) {
    if (!l || !name) return nullptr;
    for (pair* p = l->bucket[bucket]; p; p = p->next)
        if (strcmp(p->name, name) == 0) return static_cast<tpl_node*>(p);
    return nullptr;
}

// A node's value set: what its placing found out is forgotten, or given
// by a setter that knows it.
void put_value(tpl_node* p, char* value, bool html, int32_t len = -1, int8_t plain = -1) {
    p->value = value;
    p->extra = html ? const_cast<char*>(HTML_MARK) : nullptr;
    p->placed_len = len;
    p->plain = plain;
}

// The node of the fixed name in l while its memo holds, else null (also
// when the memo holds that there is none).
inline tpl_node* memo_node(const tpl_list* l, const tpl_fixed_name& n) {
    return n.memo.list == l && n.memo.epoch == l->epoch ? n.memo.node : nullptr;
}

tpl_node* alloc_nodes(tpl_list* l, size_t n) {
    return static_cast<tpl_node*>(qmalloc_aligned2(l->pool, static_cast<int>(n * sizeof(tpl_node))));
}

// Epochs are never given twice, so a memo never matches a later list made
// where an earlier one was.
uint64_t last_epoch = 0;
void changed(tpl_list* l) { l->epoch = ++last_epoch; }

// find_node, through the name's memo when it has one.
tpl_node* find_node_memo(const tpl_list* l, const char* name, int bucket, tpl_list_memo* m) {
    if (!m || !l) return find_node(l, name, bucket);
    if (m->list == l && m->epoch == l->epoch) return m->node;
    *m = {l, l->epoch, find_node(l, name, bucket)};
    return m->node;
}

tpl_node* new_node(tpl_list* l, const char* name, const char* value, bool html, int h) {
    tpl_node* p = alloc_nodes(l, 1);
    p->name = qstrdup(l->pool, name);
    put_value(p, qstrdup(l->pool, value), html);
    p->next = l->bucket[h];
    l->bucket[h] = p;
    l->count++;
    changed(l);
    return p;
}

void list_set(tpl_list* l, const char* name, const char* value, bool html) {
    if (!l) return;
    name = or_empty(name);
    value = or_empty(value);
    int h = str_hash(name, TPL_BUCKETS); // once for the look and the new node
    tpl_node* p = find_node(l, name, h);
    if (!p) {
        new_node(l, name, value, html, h);
        return;
    }
    // The old copy stays in the pool.
    put_value(p, strcmp(p->value, value) != 0 ? qstrdup(l->pool, value) : p->value, html);
}

// Puts the new node p of the name at the head of its chain.
void link_named(tpl_list* l, tpl_fixed_name& n, pair* p) {
    p->name = const_cast<char*>(n.name);
    p->next = l->bucket[n.bucket];
    l->bucket[n.bucket] = p;
    l->count++;
}

// list_set for a name that lives for the whole run, its chain known; the
// value is copied unless it does too.
void list_set_named(tpl_list* l, tpl_fixed_name& n, const char* value, bool html, bool copy) {
    if (n.bucket < 0) n.bucket = str_hash(n.name, TPL_BUCKETS);
    tpl_node* p = find_node_memo(l, n.name, n.bucket, &n.memo);
    // A kept text is used as it is, read only when the value must be copied.
    char* v = !copy ? const_cast<char*>(value)
              : p && (p->value == value || strcmp(p->value, value) == 0) ? p->value
                                                                          : qstrdup(l->pool, value);
    if (!p) {
        p = alloc_nodes(l, 1);
        link_named(l, n, p);
        changed(l);
        n.memo = {l, l->epoch, p};
    }
    put_value(p, v, html);
}

void list_add(tpl_list* l, const char* name, const char* value, bool html) {
    if (!l) return;
    name = or_empty(name);
    new_node(l, name, or_empty(value), html, str_hash(name, TPL_BUCKETS));
}

void show_node(printf_fn pr, const char* name, const char* value) {
    if (is_pass(name)) pr("%s=[***]\n", name);
    else pr("%s=[%s]\n", name, value);
}

// Each lookup asks dozens of prefixes: the first character turns most away.
inline bool starts(const char* text, const char* prefix) {
    if (!prefix[0]) return true;
    return text[0] == prefix[0] && strncmp(text, prefix, strlen(prefix)) == 0;
}

void set_formatted(const char* name, bool html, const char* fmt, va_list ap) {
    // One buffer for every call: clearing 60 KB per value cost more than the page.
    static std::vector<char> bf(SETF_MAX + 1);
    nvsprintf(bf.data(), SETF_MAX, fmt, ap);
    list_set(request_list(), name, bf.data(), html);
}

} // namespace

// ---- Value lists ----

tpl_list* tpl_list_new2(int block_size) {
    auto* l = static_cast<tpl_list*>(d_malloc(sizeof(tpl_list)));
    l->pool = qmalloc_new(block_size > 0 ? block_size : BLOCK);
    return l;
}

tpl_list* tpl_list_new() { return tpl_list_new2(BLOCK); }

void tpl_list_set(tpl_list* l, const char* name, const char* value) { list_set(l, name, value, false); }

void tpl_list_add(tpl_list* l, const char* name, const char* value) { list_add(l, name, value, false); }

const char* tpl_list_get(const tpl_list* l, const char* name) {
    if (!l || !name || l->count == 0) return nullptr;
    return tpl_list_get_hnum(l, name, str_hash(name, TPL_BUCKETS));
}

const char* tpl_list_get_hnum(const tpl_list* l, const char* name, int bucket) {
    if (!l || !name || bucket < 0 || bucket >= TPL_BUCKETS) return nullptr;
    return pair_find2(l->bucket[bucket], name);
}

void tpl_list_clear(tpl_list* l) {
    if (!l) return;
    // The chunks a request filled serve the next one, not zeroed: nodes and
    // copies are written whole. A steady load neither allocates nor clears.
    qmalloc_rewind(l->pool, KEPT_POOL, false);
    changed(l);
    if (l->count > 0) {
        memset(l->bucket, 0, sizeof l->bucket);
        l->count = 0;
    }
    l->scan = nullptr;
    l->scan_bucket = 0;
    l->scan_left = 0;
}

void tpl_list_free(tpl_list* l) {
    if (!l) return;
    qfreeall(l->pool);
    d_free(l);
}

tpl_list* tpl_list_copy(const tpl_list* l) {
    tpl_list* c = tpl_list_new();
    if (!l) return c;
    // Oldest first, so that the copy's chains keep the original order.
    for (int b = 0; b < TPL_BUCKETS; b++) {
        pair* chain = nullptr;
        for (const pair* p = l->bucket[b]; p; p = p->next) pair_add2(&chain, p->name, p->value, p->extra);
        for (const pair* p = chain; p; p = p->next) list_add(c, p->name, p->value, p->extra != nullptr);
        pair_free(chain);
    }
    return c;
}

int tpl_list_length(const tpl_list* l) {
    if (!l) return 0;
    int n = 0;
    for (const pair* b : l->bucket)
        for (const pair* p = b; p; p = p->next) n++;
    return n;
}

void tpl_list_for_each(const tpl_list* l, void (*fn)(const char* name, const char* value)) {
    if (!l || !fn) return;
    for (const pair* b : l->bucket)
        for (const pair* p = b; p; p = p->next) fn(p->name, p->value);
}

void tpl_list_scan_start(tpl_list* l) {
    if (!l) return;
    l->scan = nullptr;
    l->scan_bucket = 0;
    l->scan_left = l->count;
}

int tpl_list_scan_next(tpl_list* l, const char** name, const char** value) {
    if (!l || l->scan_left <= 0) return 0;
    l->scan_left--;
    while (!l->scan) {
        if (l->scan_bucket >= TPL_BUCKETS) return 0;
        l->scan = l->bucket[l->scan_bucket++];
    }
    *name = l->scan->name;
    *value = l->scan->value;
    l->scan = l->scan->next;
    return 1;
}

void tpl_list_vars_show(const tpl_list* l, printf_fn pr) {
    if (!l || !pr) return;
    for (const pair* b : l->bucket)
        for (const pair* p = b; p; p = p->next) show_node(pr, p->name, p->value);
}

void tpl_list_vars_show2(const tpl_list* l, printf_fn pr) { tpl_list_vars_show(l, pr); }

void tpl_show_vars_list(const pair* chain, printf_fn pr) {
    if (!pr) return;
    for (const pair* p = chain; p; p = p->next) show_node(pr, p->name, p->value);
}

namespace {
std::string vars_text;
int vars_collect(const char* fmt, ...) {
    char bf[BF];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(bf, BF - 1, fmt, ap);
    va_end(ap);
    vars_text += bf;
    return 0;
}
} // namespace

void tpl_show_vars() {
    // Request values are outside text: encoded before they reach the page.
    vars_text.clear();
    tpl_list_vars_show(request_values(), vars_collect);
    tpl_call_print_fn_real(lib_textarea_encode(vars_text.c_str()));
    vars_text.clear();
}

// ---- Setters ----

void tpl_set(const char* name, const char* text) { list_set(request_list(), name, text, false); }

void tpl_add(const char* name, const char* text) { list_add(request_list(), name, text, false); }

void tpl_setf(const char* name, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    set_formatted(name, false, fmt, ap);
    va_end(ap);
}

void tpl_set_raw(const char* name, const char* html) { list_set(request_list(), name, html, true); }

void tpl_setf_raw(const char* name, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    set_formatted(name, true, fmt, ap);
    va_end(ap);
}

void tpl_set_int(const char* name, int value) { tpl_set_raw(name, int_to_str(value)); }

void tpl_set2(const char* prefix, const char* name, const char* text) {
    char n[BF];
    nsprintf(n, BF - 2, "%s%s", or_empty(prefix), or_empty(name));
    tpl_set(n, text);
}

void tpl_set_bool(const char* name, int flag) { tpl_set_raw(name, flag ? "true" : "false"); }
void tpl_bool_set(const char* name, int flag) { tpl_set_raw(name, flag ? "true" : ""); }
void tpl_set_on(const char* name, int flag) { tpl_set_raw(name, flag ? "true" : ""); }
void tpl_set_named(tpl_fixed_name& n, const char* text) {
    list_set_named(request_list(), n, or_empty(text), false, true);
}
// The setters of a row's values: most find the node their memo holds.
void tpl_set_named_fixed(tpl_fixed_name& n, const char* text) {
    tpl_list* l = request_list();
    if (tpl_node* p = memo_node(l, n)) return put_value(p, const_cast<char*>(or_empty(text)), false);
    list_set_named(l, n, or_empty(text), false, false);
}
void tpl_set_raw_named_fixed(tpl_fixed_name& n, const char* html, int len) {
    tpl_list* l = request_list();
    if (tpl_node* p = memo_node(l, n)) return put_value(p, const_cast<char*>(or_empty(html)), true, html ? len : 0);
    list_set_named(l, n, or_empty(html), true, false);
}
void tpl_set_on_named(tpl_fixed_name& n, int flag) {
    tpl_list* l = request_list();
    if (tpl_node* p = memo_node(l, n)) return put_value(p, const_cast<char*>(flag ? "true" : ""), true, flag ? 4 : 0, 1);
    list_set_named(l, n, flag ? "true" : "", true, false);
}
void tpl_set_on_named_all(std::initializer_list<tpl_named_flag> flags) {
    tpl_list* l = request_list();
    constexpr size_t most = 16;
    if (flags.size() > most) {
        for (const tpl_named_flag& f : flags) tpl_set_on_named(f.name, f.on);
        return;
    }
    // As tpl_set_on_named one after another; the nodes the list lacks come
    // from one piece of its pool, and the list changes once.
    tpl_node* at[most];
    size_t missing = 0, i = 0;
    for (const tpl_named_flag& f : flags) {
        tpl_fixed_name& n = f.name;
        if (n.bucket < 0) n.bucket = str_hash(n.name, TPL_BUCKETS);
        at[i] = find_node_memo(l, n.name, n.bucket, &n.memo);
        if (!at[i++]) missing++;
    }
    tpl_node* fresh = missing ? alloc_nodes(l, missing) : nullptr;
    if (missing && !fresh) {
        for (const tpl_named_flag& f : flags) tpl_set_on_named(f.name, f.on);
        return;
    }
    i = 0;
    for (const tpl_named_flag& f : flags) {
        tpl_node*& p = at[i++];
        if (!p) {
            p = fresh++;
            link_named(l, f.name, p);
        }
        put_value(p, const_cast<char*>(f.on ? "true" : ""), true, f.on ? 4 : 0, 1);
    }
    if (!missing) return;
    changed(l);
    i = 0;
    for (const tpl_named_flag& f : flags) f.name.memo = {l, l->epoch, at[i++]};
}
void tpl_set_int_named(tpl_fixed_name& n, int value) {
    char digits[16]; // int_to_str's text, without its shared buffers
    char* end = std::to_chars(digits, digits + sizeof digits - 1, value).ptr;
    *end = 0;
    // A block's item number, set for every item: copied as it stands, its length known.
    tpl_list* l = request_list();
    const int len = static_cast<int>(end - digits);
    if (tpl_node* p = memo_node(l, n))
        if (auto* copy = static_cast<char*>(qmalloc(l->pool, len + 1))) {
            memcpy(copy, digits, static_cast<size_t>(len) + 1);
            return put_value(p, copy, true, len, 1);
        }
    list_set_named(l, n, digits, true, true);
}
void tpl_set_if(const char* name, int flag, const char* text) { tpl_set(name, flag ? text : ""); }

void tpl_set_checked(const char* name, int flag) {
    if (file_is_halvex_client()) tpl_set_raw(name, flag ? "1" : "0");
    else tpl_set_raw(name, flag ? "checked" : "");
}

void tpl_set_checked2(const char* name, int flag) { tpl_set_raw(name, flag ? "checked" : ""); }

void tpl_set_alt(const char* name, const char* text, const char* alternative) {
    tpl_set(name, text && text[0] ? text : alternative);
}

void tpl_set_no_script(const char* name, const char* text) {
    text = or_empty(text);
    bool script = false;
    for (const char* p = text; *p && !script; p++) script = strncasecmp(p, "<script", 7) == 0;
    tpl_set(name, script ? "script not allowed in template variables." : text);
}

void tpl_html_set(const char* name, const char* text) {
    if (file_is_halvex_client()) {
        tpl_set(name, text);
        return;
    }
    const char* html = lib_html_replace(or_empty(text));
    if (log_debug()) dmsg("tpl_set(%s)=(%s)\n", or_empty(name), html);
    tpl_set_raw(name, html);
}

void tpl_quote_set(const char* name, const char* text) {
    // Escaping only the double quote would leave tags in place; the value is
    // escaped whole for its attribute instead.
    if (file_is_halvex_client()) tpl_set(name, text);
    else tpl_set_raw(name, lib_textarea_encode(or_empty(text)));
}

int tpl_reset(const char* name) {
    const char* v = form_find(name);
    if (!v[0]) return 0;
    dmsg("tpl_reset(%s)=(%s)\n", or_empty(name), is_pass(name) ? "***" : v);
    tpl_set(name, v);
    return 1;
}

int tpl_check_reset(const char* name) {
    if (!form_def(name)) return 0;
    tpl_set_raw(name, "checked");
    return 1;
}

void tpl_set_input(const char* name, const char* text) { list_set(input_list(), name, text, false); }

void tpl_clear_input() {
    dmsg("tpl_clear_input()\n");
    tpl_list_clear(L.input_list);
}

void tpl_standard_set(const char* name, const char* text) { list_set(std_list(), name, text, true); }
void tpl_standard_add(const char* name, const char* text) { list_add(std_list(), name, text, true); }
void tpl_standard_set_on(const char* name, int flag) { tpl_standard_set(name, flag ? "true" : ""); }
void tpl_help_set(const char* name, const char* text) { list_set(help_list(), name, text, true); }
void tpl_help_add(const char* name, const char* text) { list_add(help_list(), name, text, true); }

// ---- Life of the lists ----

namespace {

tpl_list* lang_list_new() { return tpl_list_new(); }
void lang_list_set(tpl_list* l, const char* name, const char* value) { list_set(l, name, value, true); }

void cgi_set_input(const char* name, const char* value) { tpl_set_input(name, value); }
void cgi_show_row(const char* type, const char* name, const char* value) {
    tpl_set("type", type);
    tpl_set("name", name);
    tpl_set("value", value);
    tpl_show_cb();
}

void show_list_log(const tpl_list* l, const char* count_fmt, const char* head) {
    imsg(count_fmt, tpl_list_length(l));
    imsg("%s", head);
    if (log_info()) tpl_list_vars_show(l, imsg2);
}

void tpl_standard_values() {
    cmd_set_fixed_vars();
    cmd_set_help_vars();
}

} // namespace

void tpl_register_layers() {
    static const lang_tpl_layer layer = {lang_list_new, lang_list_set, tpl_list_free, tpl_init_file, set_language_vars};
    lang_set_tpl_layer(&layer);
    static const cgi_template_hooks hooks = {cgi_set_input, tpl_clear_input, cgi_show_row};
    cgi_set_template_hooks(&hooks);
}

void tpl_init() {
    tpl_register_layers();
    tpl_define_reload();
}

void tpl_define_reload() {
    tpl_list_free(L.std_list2);
    tpl_list_free(L.help_list2);
    L.std_list2 = tpl_list_new();
    L.help_list2 = tpl_list_new();
    tpl_standard_values();
    show_list_log(L.std_list2, "Have %d standard variables\n", "Standard Variable values follow:\n");
    show_list_log(L.help_list2, "Have %d standard help variables\n", "Help Variables values follow:\n");
}

namespace {
std::vector<std::vector<std::string>> kept_until_clear;
} // namespace

void tpl_keep_until_clear(std::vector<std::string>&& texts) { kept_until_clear.push_back(std::move(texts)); }

void tpl_set_when_read(void (*fn)()) {
    if (when_read && when_read != fn) settle_pending(); // an earlier one's values go first
    when_read = fn;
}

void tpl_settle() { request_values(); }

void tpl_clear() {
    when_read = nullptr; // its values would have gone now
    tpl_list_clear(L.vlist2);
    kept_until_clear.clear(); // no value points at them now
    tpl_clear_callbacks();
    tpl_clear_override();
}

void tpl_exit() {
    tpl_clear();
    tpl_clear_input();
    tpl_clear_override();
    tpl_list_free(L.vlist2);
    tpl_list_free(L.input_list);
    tpl_list_free(L.help_list2);
    tpl_list_free(L.std_list2);
    L.vlist2 = L.input_list = L.help_list2 = L.std_list2 = nullptr;
}

void tpl_init_file(tpl_list* l, const char* path) {
    if (!l || !path || !path[0]) return;
    MFILE* f = mem_fopen(path, "r");
    if (!f) return;
    char line[BF];
    while (mem_fgets(line, 4999, f)) {
        if (!line[0] || line[0] == '#' || line[0] == '\r' || line[0] == '\n') continue;
        size_t cut = strcspn(line, "=");
        if (!line[cut]) cut = strcspn(line, " ");
        if (!line[cut]) continue;
        line[cut] = 0;
        char* value = line + cut + 1;
        int n = static_cast<int>(strlen(line));
        while (n > 0 && (line[n - 1] == ' ' || line[n - 1] == '\t')) line[--n] = 0;
        if (!n) continue;
        int v = static_cast<int>(strlen(value));
        while (v > 0 && (value[v - 1] == '\r' || value[v - 1] == '\n')) value[--v] = 0;
        char bf[BF];
        ncpy(bf, tpl_do_replace(value, "||program_name||", mivra_program_name()), BF - 1);
        const char* final_value = tpl_do_replace2(bf, l);
        char name[BF];
        nsprintf(name, BF - 1, "u_%s", line);
        list_set(l, name, final_value, true);
        imsg("assigning custom template variable [u_%s]=[%s]\n", line, final_value);
    }
    mem_fclose(&f);
}

const char* tpl_do_replace(const char* text, const char* word, const char* replacement) {
    char* out = L.replace_bf;
    out[0] = 0;
    if (!text) return out;
    if (!word || !word[0]) return ncpy(out, text, BF - 1);
    replacement = or_empty(replacement);
    size_t wl = strlen(word), rl = strlen(replacement);
    size_t in_len = strnlen(text, 4995);
    size_t o = 0;
    for (size_t i = 0; i < in_len;) {
        if (i + wl <= in_len && strncmp(text + i, word, wl) == 0) {
            if (o + rl > BF - 1) break; // a replacement that does not fit ends the copy
            memcpy(out + o, replacement, rl);
            o += rl;
            i += wl;
        } else {
            if (o + 1 > BF - 1) break;
            out[o++] = text[i++];
        }
    }
    out[o] = 0;
    return out;
}

const char* tpl_do_replace2(const char* text, const tpl_list* l) {
    char* out = L.replace2_bf;
    std::string r;
    text = or_empty(text);
    for (const char* p = text; *p;) {
        const char* open = strstr(p, "||");
        const char* close = open ? strstr(open + 2, "||") : nullptr;
        if (!close) {
            r += p;
            break;
        }
        r.append(p, open);
        std::string name(open + 2, close);
        if (starts(name.c_str(), "ini_")) r += tpl_ini_value(name.c_str() + 4);
        else if (starts(name.c_str(), "u_")) r += or_empty(tpl_list_get(l, name.c_str()));
        else r.append(open, close + 2);
        p = close + 2;
    }
    return ncpy(out, r.c_str(), BF - 1);
}

// ---- Settings ----

namespace {
bool contains_nc(const char* text, const char* word) {
    for (const char* p = text; *p; p++)
        if (strncasecmp(p, word, strlen(word)) == 0) return true;
    return false;
}
} // namespace

int tpl_ini_is_secret(const char* name) {
    if (!name) return 0;
    for (int i = 0; ini_table[i].name; i++) {
        const ini& r = ini_table[i];
        if (r.num == 0 || strcasecmp(r.name, name) != 0) continue;
        if (r.type == INI_T_PASSWORD) return 1;
        // A text setting named after a secret is treated as one, flags and numbers are not.
        bool text = r.type == INI_T_TEXT || r.type == INI_T_TEXT2 || r.type == INI_T_START_TEXT ||
                    r.type == INI_T_MULTI;
        if (!text) return 0;
        for (const char* w : {"pass", "pwd", "secret", "key", "token"})
            if (contains_nc(r.name, w)) return 1;
        return 0;
    }
    return 0;
}

const char* tpl_ini_value(const char* name) {
    if (tpl_ini_is_secret(name)) {
        wmsg("Template reference to the secret setting %s refused\n", or_empty(name));
        return "";
    }
    return ini_get_by_name(name);
}

// ---- Lookup ----

namespace {

struct found {
    const char* value = nullptr;
    bool translate = false;
    bool html = false;
};

found value_of(const char* v, bool html) {
    found f;
    f.value = v;
    f.html = html;
    return f;
}

const uinfo* request_user() {
    if (tpl_is_cache_creation()) return nullptr;
    return cur_local ? cur_inf : nullptr;
}

// A text kept past further lookups (inner values may sit in shared buffers).
const char* keep(const std::string& s) {
    static std::string slots[8];
    static int next = 0;
    std::string& slot = slots[next++ % 8];
    slot = s;
    return slot.c_str();
}

found lookup(const char* name);

found from_list(const tpl_list* l, const char* name, int bucket, bool html_always) {
    const pair* p = find_node(l, name, bucket);
    if (!p) return {};
    return value_of(p->value, html_always || p->extra != nullptr);
}

// from_list of the request's values, through the name's memo.
found from_request(const char* name, int bucket, tpl_list_memo* memo) {
    const pair* p = find_node_memo(request_values(), name, bucket, memo);
    if (!p) return {};
    return value_of(p->value, p->extra != nullptr);
}

bool is_secret_user_field(const char* field) {
    return contains_nc(field, "pass") || contains_nc(field, "pwd") || contains_nc(field, "cookie") ||
           contains_nc(field, "token");
}

// A preference for a page; none that holds a secret (a mail box password, say).
const char* pref_value(const char* pref, bool server_default) {
    if (is_secret_user_field(pref)) return "";
    return or_empty(server_default ? user_get_default_pref_value(pref) : user_get_pref_value(pref));
}

// "n_var" after a prefix: n into *n, the rest's lookup; no value when the "_" is missing.
bool split_len(const char* rest, int* n, found* inner) {
    char* end = nullptr;
    long v = strtol(rest, &end, 10);
    if (end == rest || *end != '_') return false;
    *n = v < 0 ? 0 : static_cast<int>(v > 60000 ? 60000 : v);
    *inner = lookup(end + 1);
    return true;
}

const char* inner_text(const found& f) { return or_empty(f.value); }

// Every name a rule of computed() takes begins with one of these; any other
// is none of its names, whatever the request.
bool may_be_computed(const char* name) {
    // By first letter: most names are turned away at once.
    static const char* const rules[] = {"comma_", "default_pref_", "document_writeln_", "html_", "length_", "num_",
                                        "pref_value_", "quote_encode_", "show_group_search_options", "smiley_replace_",
                                        "td_", "textarea_encode_", "tourl_", "truncate_", "u", "url_encode_"};
    if (!name[0] || !strchr("cdhlnpqstu", name[0])) return false;
    for (const char* r : rules)
        if (starts(name, r)) return true;
    return false;
}

// Step 5: computed and transforming names (never while preparing, except the
// u_head_ and frame-override names, which then stay for replay).
bool computed(const char* name, found* out) {
    if (!may_be_computed(name)) return false;
    struct prefix_rule {
        const char* prefix;
        const char* (*fn)(const char*);
    };
    static const prefix_rule encoders[] = {
        {"html_encode_", lib_html_encode},          {"html_encode2_", lib_html_encode2},
        {"html_ref_encode_", lib_html_replace},     {"html_ref_encode2_", lib_html_replace2},
        {"textarea_encode_", lib_textarea_encode},  {"url_encode_", ref_encode},
    };
    for (const prefix_rule& r : encoders)
        if (starts(name, r.prefix)) {
            found inner = lookup(name + strlen(r.prefix));
            *out = value_of(keep(r.fn(inner_text(inner))), true);
            return true;
        }
    if (starts(name, "comma_")) {
        *out = value_of(keep(lib_comma(atoll(inner_text(lookup(name + 6))))), true);
        return true;
    }
    if (starts(name, "default_pref_")) {
        *out = value_of(keep(pref_value(name + 13, true)), false);
        return true;
    }
    if (starts(name, "document_writeln_begin")) tpl_set_document_writeln(1);
    else if (starts(name, "document_writeln_end")) tpl_set_document_writeln(0);
    else if (starts(name, "uptime")) {
        int64_t start = mivra_startup_time();
        *out = value_of(keep(lang_stringf("Server up for %s since %s", lib_time_approx(time_now() - start),
                                          lib_datetime_string(start))),
                        true);
        return true;
    } else if (starts(name, "u_dot_top") || starts(name, "u_window_top") || starts(name, "u_main_window_name") ||
               starts(name, "u_top") || starts(name, "u_is_main_window")) {
        const char* field = starts(name, "u_dot_top") || starts(name, "u_window_top") ? "override_dot_top"
                            : starts(name, "u_is_main_window")                          ? "override_check_main_window"
                                                                                        : "override_main_name";
        const char* o = or_empty(loggedin_override(field));
        if (o[0]) {
            std::string v = lib_textarea_encode(o);
            if (starts(name, "u_window_top")) v = "window" + v;
            else if (starts(name, "u_top")) v = "\"" + v + "\"";
            *out = value_of(keep(v), true);
            return true;
        }
    } else if (strcmp(name, "u_head_tags_allow_cache") == 0) h_set_cache(1);
    else if (strcmp(name, "u_head_tags_no_cache") == 0) h_set_cache(0);
    else if (strcmp(name, "u_head_tags") == 0) {
        chan* c = cmd_cur_chan();
        *out = lookup(c && c->head && c->head->is_post ? "u_head_tags_post" : "u_head_tags_get");
        return true;
    } else if (starts(name, "length_") || starts(name, "truncate_")) {
        bool len = starts(name, "length_");
        int n = 0;
        found inner;
        if (!split_len(name + (len ? 7 : 9), &n, &inner)) {
            *out = value_of("", true);
            return true;
        }
        *out = value_of(keep(len ? lib_to_len(inner_text(inner), n) : lib_truncate(inner_text(inner), n)), inner.html);
        return true;
    } else if (starts(name, "num_")) {
        static const struct {
            const char* name;
            int (*count)();
        } counts[] = {
            {"num_users_logged_in", users_num_logged_in},
            {"num_users_online", online_num_users},
            {"num_users_idle", online_num_idle},
            {"num_users_online_or_idle", [] { return online_num_users() + online_num_idle(); }},
            {"num_users_total", users_num_total},
            {"num_users_total_local", users_num_total_local},
            {"num_discussions", group_num_discussions},
            {"num_chatrooms", group_num_chatrooms},
            {"num_groups", [] { return group_num_discussions() + group_num_chatrooms(); }},
            {"num_discussion_items", group_num_discussion_items},
        };
        for (const auto& c : counts)
            if (strcmp(name, c.name) == 0) {
                *out = value_of(keep(int_to_str(c.count())), true);
                return true;
            }
    } else if (starts(name, "pref_value_")) {
        *out = value_of(keep(pref_value(name + 11, false)), false);
        return true;
    } else if (starts(name, "quote_encode_")) {
        found inner = lookup(name + 13);
        // Outside text is escaped whole: quotes alone would leave its tags.
        const char* t = inner_text(inner);
        *out = value_of(keep(inner.html ? lib_quote_replace(t) : lib_textarea_encode(t)), true);
        return true;
    } else if (starts(name, "smiley_replace_")) {
        found inner = lookup(name + 15);
        std::string v = inner.html ? inner_text(inner) : lib_textarea_encode(inner_text(inner));
        *out = value_of(keep(lib_smiley_replace(v.c_str())), true);
        return true;
    } else if (strcmp(name, "show_group_search_options") == 0) {
        *out = value_of(mivra_show_group_search_options() ? "true" : "", true);
        return true;
    } else if (starts(name, "tourl_")) {
        found inner = lookup(name + 6);
        *out = value_of(keep(towww(inner_text(inner))), inner.html);
        return true;
    } else if (starts(name, "td_")) {
        found inner = lookup(name + 3);
        if (!inner_text(inner)[0]) *out = value_of("&nbsp;", true);
        else *out = value_of(keep(inner_text(inner)), inner.html);
        return true;
    }
    return false;
}

// tpl_use_lookup's answer for the "use_" names of step 6 from the request's
// user preferences (or the server's defaults).
bool pref_on(const char* pref) {
    const char* v = or_empty(user_get_pref_value(pref));
    return v[0] && strcmp(v, "0") != 0 && strcasecmp(v, "false") != 0;
}

found use_pref(const uinfo* u, const char* rest) {
    bool dis = user_can_use_discussions(u) && pref_on("use_discussions");
    bool chat = user_can_use_chat_rooms(u) && pref_on("use_chat_rooms");
    bool im = user_can_use_instant_messages(u) && pref_on("use_instant_messages");
    int r = -1;
    if (!strcmp(rest, "chat_rooms_or_discussions")) r = dis || chat;
    else if (!strcmp(rest, "chat_rooms_and_discussions")) r = dis && chat;
    else if (!strcmp(rest, "chat_rooms_and_discussions_and_instant_messages")) r = dis && chat && im;
    else if (!strcmp(rest, "user_groups")) r = user_can_use_user_groups(u) && pref_on("use_user_groups") && im;
    else if (!strcmp(rest, "todo")) r = user_can_use_todo_feature(u);
    if (r >= 0) return value_of(r ? "true" : "", true);
    char full[BF];
    nsprintf(full, BF - 1, "use_%s", rest);
    return value_of(keep(pref_value(full, false)), false);
}

found help_lookup(const char* name, int h) {
    if (starts(name, "html_encode_")) return value_of(keep(lib_html_encode(inner_text(lookup(name + 12)))), true);
    found f = from_list(request_values(), name, h, false);
    if (f.value) return f;
    if ((f = from_list(L.help_list2, name, h, true)).value) return f;
    if ((f = from_list(L.std_list2, name, h, true)).value) return f;
    if ((f = from_list(lang_tpl_std_vars(), name, h, true)).value) {
        f.translate = true;
        return f;
    }
    if (starts(name, "use_ini_")) return value_of(tpl_use_lookup(nullptr, name + 8) == 2 ? "true" : "", true);
    return value_of("", true);
}

found lookup_at(const char* name, int h, bool plain = false, tpl_list_memo* memo = nullptr);

// A prepared page holds the standard values, but not in what it keeps as
// written for replay (conditionals and the branches after them, repeated
// blocks, the rest of a line an include in a conditional cuts apart): a
// page being shown finds them there as without the cache.
bool standard_values_apply(bool prep) { return prep || tpl_cache_level() == 0 || tpl_is_showing(); }

found lookup(const char* name) {
    name = or_empty(name);
    return lookup_at(name, str_hash(name, TPL_BUCKETS));
}

// Names no step before the value lists takes but the defines and help pages.
bool is_plain(const char* name) {
    return !starts(name, "ini_") && !starts(name, "tpl_") && name[0] != 'u' && !may_be_computed(name);
}

// h: the name's chain in every list; plain: is_plain(name) is known true;
// memo: the name's own for the request's values.
found lookup_at(const char* name, int h, bool plain, tpl_list_memo* memo) {
    bool prep = tpl_is_cache_creation();
    found f;
    // 1. The page's define directives (while preparing: known only at replay).
    if (prep && tpl_prep_defined(name)) return {};
    // Files the preparation did not read may define it first: left for
    // replay, but for a standard value, which only the preparation puts in.
    if (prep && tpl_prep_opaque() && !find_node(L.std_list2, name, h)) return {};
    if (!prep && (f = from_list(tpl_local_list(), name, h, true)).value) return f;
    if (!plain) {
        // 2. Settings.
        if (starts(name, "ini_int_"))
            return value_of(keep(tpl_ini_is_secret(name + 8) ? "" : int_to_str(ini_get_int_by_name(name + 8))), true);
        if (starts(name, "ini_help_")) return value_of(ini_get_help_by_name(name + 9), true);
        if (starts(name, "ini_")) return value_of(tpl_ini_value(name + 4), true);
        // 3. The template being shown (its path may carry a requested page name).
        // Resolved while preparing too: the file is known then, and its included
        // files are not known at replay.
        if (starts(name, "tpl_")) return value_of(keep(tpl_cur_fname()), false);
    }
    // 4. Help pages have their own order.
    if (file_is_help()) return help_lookup(name, h);
    // 5. Computed values.
    if (plain) {
    } else if (starts(name, "u_head_")) {
        if (prep) return {};
    } else if (prep) {
        if (starts(name, "u_dot_top") || starts(name, "u_window_top") || starts(name, "u_main_window_name") ||
            starts(name, "u_top") || starts(name, "u_is_main_window"))
            return {};
    }
    if (!prep && !plain) {
        if (computed(name, &f)) return f;
    }
    // 6. General lookup.
    const uinfo* u = nullptr;
    if (name[0] == 'u') {
        u = request_user();
        if (starts(name, "use_ini_")) {
            int r = tpl_use_lookup(u, name + 8);
            if (r == 1) return value_of("", true);
            if (r == 2 && !prep) return value_of("true", true);
        }
        if (starts(name, "use_") && tpl_use_lookup(u, name + 4) == 1) return value_of("", true);
    }
    if (!prep) {
        if ((f = from_request(name, h, memo)).value) return f;
        if ((f = from_list(L.input_list, name, h, false)).value) {
            f.html = false; // always outside text
            return f;
        }
    }
    if (standard_values_apply(prep))
        if ((f = from_list(L.std_list2, name, h, true)).value) return f;
    if ((f = from_list(lang_tpl_std_vars(), name, h, true)).value) {
        f.translate = true;
        return f;
    }
    if (!prep) {
        if (starts(name, "user_")) {
            // No template reference gives a secret of the user's record.
            if (is_secret_user_field(name + 5)) return value_of("", true);
            const char* v = u ? user_get_user_value(u, name + 5) : nullptr;
            if (v) return value_of(keep(v), false);
        }
        if (starts(name, "use_")) return use_pref(u, name + 4);
        return value_of("", true);
    }
    return {};
}

} // namespace

const char* tpl_get3(const char* name, int* translate, int* html) {
    return tpl_get3_at(name, str_hash(or_empty(name), TPL_BUCKETS), translate, html);
}

int tpl_name_is_plain(const char* name) { return is_plain(or_empty(name)); }

tpl_node* tpl_request_node(const char* name, int bucket, tpl_list_memo* memo) {
    return find_node_memo(request_values(), name, bucket, memo);
}

const char* tpl_request_value(const char* name, int bucket, tpl_list_memo* memo, int* html) {
    const tpl_node* p = tpl_request_node(name, bucket, memo);
    if (!p) return nullptr;
    if (html) *html = p->extra != nullptr;
    return p->value;
}

const tpl_list* tpl_request_values() { return request_values(); }

tpl_node* tpl_standard_node(const char* name, int bucket, tpl_list_memo* memo) {
    // The steps of lookup_at for a plain name the request did not set.
    if (tpl_is_cache_creation() || tpl_local_list() || file_is_help() || !standard_values_apply(false)) return nullptr;
    if (L.input_list && L.input_list->count && find_node(L.input_list, name, bucket)) return nullptr;
    return find_node_memo(L.std_list2, name, bucket, memo);
}

const char* tpl_standard_value(const char* name, int bucket, tpl_list_memo* memo) {
    const tpl_node* p = tpl_standard_node(name, bucket, memo);
    return p ? p->value : nullptr;
}

const char* tpl_get3_at(const char* name, int bucket, int* translate, int* html, int plain, tpl_list_memo* memo) {
    found f = lookup_at(or_empty(name), bucket, plain && name, name ? memo : nullptr);
    if (f.value && tpl_is_cache_creation()) tpl_prep_resolved(name); // a define at replay would hide it
    if (translate) *translate = f.translate;
    if (html) *html = f.html;
    return f.value;
}

const char* tpl_get2(const char* name, int* translate) { return tpl_get3(name, translate, nullptr); }

const char* tpl_get(const char* name) { return or_empty(tpl_get3(name, nullptr, nullptr)); }

const char* tpl_uget(const char* name) { return or_empty(tpl_list_get(lang_tpl_std_vars(), name)); }

int tpl_use_lookup(const uinfo* u, const char* feature) {
    if (!feature) return 0;
    bool im = user_can_use_instant_messages(u), chat = user_can_use_chat_rooms(u);
    bool dis = user_can_use_discussions(u);
    int r = -1;
    if (!strcmp(feature, "multi_features"))
        r = ini_true(INI_users_can_choose_features) && (int(im) + int(chat) + int(dis)) >= 2;
    else if (!strcmp(feature, "instant_messages")) r = im;
    else if (!strcmp(feature, "user_groups")) r = im && user_can_use_user_groups(u);
    else if (!strcmp(feature, "todo")) r = user_can_use_todo_feature(u);
    else if (!strcmp(feature, "discussions")) r = dis;
    else if (!strcmp(feature, "chat_rooms")) r = chat;
    else if (!strcmp(feature, "chat_rooms_or_discussions")) r = dis || chat;
    else if (!strcmp(feature, "chat_rooms_and_discussions")) r = dis && chat;
    else if (!strcmp(feature, "chat_rooms_and_discussions_and_instant_messages")) r = dis && chat && im;
    if (r < 0) return 0;
    return r ? 2 : 1;
}
