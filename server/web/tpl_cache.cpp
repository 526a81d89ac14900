// The page cache: each page rendered once per modes, language and template
// set with only the values that are the same for every request; later
// requests replay the prepared text through the interpreter.
#include "tpl.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "timer.h"

#include <algorithm>
#include <cstdarg>
#include <string>
#include <cstring>

namespace {

tpl_cache_page* cache_table[TPL_CACHE_CHAINS];
dbuf* cache_bf = nullptr; // the text of the page being prepared
int cache_held = 0;       // files being shown as without the cache
// Pages whose file changed: a replay further up may still be reading one,
// so they are freed with the cache rather than when they are replaced.
tpl_cache_page* retired = nullptr;

// Whether the page's file is still the one it was prepared from; the disk is
// asked at most once a second.
bool still_current(tpl_cache_page* p) {
    int64_t now = time_now();
    if (p->checked == now) return true;
    lib_file_version v{};
    if (!lib_file_version_of(p->path, &v) || !(v == p->version)) return false;
    p->checked = now;
    return true;
}

int cache_hash(const char* name, int is_help, int is_client, const char* language, const char* set) {
    int h = str_hash(name, TPL_CACHE_CHAINS) + str_hash(language, TPL_CACHE_CHAINS) + str_hash(set, TPL_CACHE_CHAINS);
    if (is_help) h += 500;
    if (is_client) h += 250;
    return h % TPL_CACHE_CHAINS;
}

const char* or_empty(const char* t) { return t ? t : ""; }

} // namespace

void tpl_cache_init() {
    // The first template-layer start-up step, before the languages load.
    tpl_register_layers();
    // A start after an earlier one in the same process gives back its pages.
    tpl_cache_clear();
}

int tpl_cache_level() { return !cache_held && ini_true(INI_tpl_cache) ? 2 : 0; }

void tpl_cache_hold(int on) { cache_held += on ? 1 : cache_held > 0 ? -1 : 0; }

tpl_cache_page* tpl_cache_get_page(const char* name, int is_pages, int is_help, int is_client, const char* language,
                                   const char* tpl_set) {
    name = or_empty(name);
    language = or_empty(language);
    tpl_set = or_empty(tpl_set);
    int h = cache_hash(name, is_help, is_client, language, tpl_set);
    dmsg("tpl_cache_get_page [%s] (%d,%d,%d,%s,%s,%s)\n", name, is_pages, is_help, is_client, name, language, tpl_set);
    for (tpl_cache_page** at = &cache_table[h]; *at; at = &(*at)->next) {
        tpl_cache_page* p = *at;
        if (p->is_pages == is_pages && p->is_help == is_help && p->is_client == is_client && !strcmp(p->name, name) &&
            !strcmp(p->language, language) && !strcmp(p->tpl_set, tpl_set)) {
            if (!still_current(p)) {
                imsg("Template %s changed on disk - preparing it again\n", p->path);
                *at = p->next;
                p->next = retired;
                retired = p;
                break;
            }
            dmsg("found =[%s]\n", p->path);
            return p;
        }
    }
    const char* path = file_tpl(name);
    if (!path[0] || !lib_exists(path) || lib_is_dir(path)) { // a folder reads as it does without the cache
        dmsg("doesn't exist\n");
        return nullptr;
    }
    auto* p = static_cast<tpl_cache_page*>(d_malloc(sizeof(tpl_cache_page)));
    p->path = d_strdup(path);
    p->version = {};
    lib_file_version_of(path, &p->version); // before reading: a change while it is read shows next time
    p->checked = time_now();
    // Its own file's share; the files put in count where replay opens them.
    int cost = tpl_page_cost();
    tpl_set_page_cost(0);
    p->texts = tpl_cache_read_lines(name);
    p->resolved = tpl_take_prep_resolved();
    p->cost = std::max(0, tpl_page_cost() - TPL_FILE_COST);
    tpl_set_page_cost(cost);
    p->name = d_strdup(name);
    p->language = d_strdup(language);
    p->tpl_set = d_strdup(tpl_set);
    p->is_pages = is_pages;
    p->is_help = is_help;
    p->is_client = is_client;
    p->next = cache_table[h];
    cache_table[h] = p;
    dmsg("Setting = [%s]\n", p->path);
    return p;
}

int cache_print(const char* text) {
    if (cache_bf && text) dbuf_add(cache_bf, text);
    return 0;
}

int cache_printf(const char* fmt, ...) {
    char bf[5000];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(bf, 4998, fmt, ap);
    va_end(ap);
    return cache_print(bf);
}

int tpl_cache_mark() { return cache_bf ? cache_bf->used : 0; }

void tpl_cache_rewind(int mark) {
    if (!cache_bf || mark < 0 || mark > cache_bf->used) return;
    cache_bf->used = mark;
    cache_bf->data[mark] = 0;
}

tpl_cache_text* tpl_cache_read_lines(const char* name) {
    printf_fn old_pf;
    print_fn old_p;
    tpl_get_print_fn(&old_pf, &old_p);
    dbuf* old_bf = cache_bf;
    cache_bf = dbuf_new();
    tpl_set_print_fn(cache_printf, cache_print);
    tpl_set_cache_creation(1);
    tpl_show_sub(name);
    tpl_set_cache_creation(0);
    auto* t = static_cast<tpl_cache_text*>(d_malloc(sizeof(tpl_cache_text)));
    t->text = d_strdup(dbuf_bf(cache_bf));
    t->next = nullptr;
    t->form = nullptr;
    dbuf_free(cache_bf);
    cache_bf = old_bf;
    tpl_set_print_fn(old_pf, old_p);
    return t;
}

void tpl_cache_free_lines(tpl_cache_text* t) {
    while (t) {
        tpl_cache_text* next = t->next;
        tpl_replay_form_free(t->form);
        d_free(t->text);
        d_free(t);
        t = next;
    }
}

void tpl_cache_free_page(tpl_cache_page* p) {
    if (!p) return;
    tpl_cache_free_lines(p->texts);
    tpl_list_free(p->resolved);
    d_free(p->name);
    d_free(p->path);
    d_free(p->language);
    d_free(p->tpl_set);
    d_free(p);
}

void tpl_cache_clear() {
    // What the pages' blocks were cut into goes with them: a page prepared
    // again starts from its own text alone.
    tpl_block_forms_clear();
    while (retired) {
        tpl_cache_page* next = retired->next;
        tpl_cache_free_page(retired);
        retired = next;
    }
    for (auto& chain : cache_table) {
        while (chain) {
            tpl_cache_page* next = chain->next;
            tpl_cache_free_page(chain);
            chain = next;
        }
    }
}

int tpl_cache_show_to(const char* name, printf_fn pr) {
    tpl_cache_page* p = tpl_cache_get_page(name, file_is_pages(), file_is_help(), file_is_halvex_client(),
                                           lang_current(), lang_get_tpl_name());
    if (!p) {
        pr("Unable to read (%s) (%s)", or_empty(name), file_shown(file_tpl(or_empty(name))));
        return 1;
    }
    pr("Cache for %s (%s):\r\n", p->name, file_shown(p->path));
    for (tpl_cache_text* t = p->texts; t; t = t->next) {
        std::string text = tpl_literal_text(t->text);
        // Segment and piece marks.
        text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\x04' || c == '\x06'; }),
                   text.end());
        pr("%s", text.c_str());
    }
    pr("[End]\n");
    return 0;
}

void tpl_cache_log() {
    int sizes[20] = {};
    for (tpl_cache_page* chain : cache_table) {
        int n = 0;
        for (tpl_cache_page* p = chain; p; p = p->next) n++;
        sizes[n > 19 ? 19 : n]++;
    }
    char bf[5000] = "";
    for (int i = 0; i < 20; i++)
        if (sizes[i]) strncatf(bf, 4998, "[%d=%d] ", i, sizes[i]);
    dmsg("tpl_cache sizes: %s\n", bf);
}
