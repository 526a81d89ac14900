#include "cmd_help.h"

#include "changes.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "popauth.h"
#include "safe.h"
#include "tpl.h"
#include "user_prefs.h"
#include "web.h"
#include "wild.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int MAX_MATCHES = 100;
constexpr int MAX_FILES = 99;
constexpr int MAX_WORDS = 10;

struct help_state {
    char* match_help_names[MAX_MATCHES] = {};
    char* match_help_refs[MAX_MATCHES] = {};
    int match_help_count[MAX_MATCHES] = {};
    int num_help_matches = 0;
    int help_files_built = 1;
    MFILE* out = nullptr; // the cache file being rendered
};
help_state H;

int file_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = H.out ? mem_vfprintf(H.out, fmt, ap) : 0;
    va_end(ap);
    return n;
}
int file_print(const char* text) {
    if (!H.out || !text) return 0;
    return static_cast<int>(mem_fwrite(text, 1, strlen(text), H.out));
}

// Length of the first word that the text continues with (case-blind), 0 when none.
int match_at(const char* p, char** words, const int* lengths, int count) {
    for (int i = 0; i < count; i++)
        if (lengths[i] > 0 && !strncasecmp(p, words[i], lengths[i])) return lengths[i];
    return 0;
}

int split_words(const char* search, char** words, int* lengths) {
    int n = lib_word_split_with_phrases(search ? search : "", words, MAX_WORDS, 0);
    for (int i = 0; i < n; i++) {
        lengths[i] = static_cast<int>(strlen(words[i]));
        dmsg("search word %d=[%s]\n", i, words[i]);
    }
    return n;
}

// Characters a link may carry as they are; the query keeps its own escapes and separators.
bool url_safe(unsigned char c, bool query) {
    if (isalnum(c) || strchr("-._~", c)) return true;
    return query && strchr("%=&+", c);
}
std::string url_encode(const char* text, bool query) {
    static const char hex[] = "0123456789ABCDEF";
    std::string r;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (url_safe(*p, query)) r += static_cast<char>(*p);
        else {
            r += '%';
            r += hex[*p >> 4];
            r += hex[*p & 15];
        }
    }
    return r;
}

void result_insert(const char* title, const std::string& ref, int count) {
    int at = 0;
    while (at < H.num_help_matches && H.match_help_count[at] > count) at++;
    if (at >= MAX_MATCHES - 1) return;
    int last = H.num_help_matches < MAX_MATCHES - 1 ? H.num_help_matches : MAX_MATCHES - 2;
    if (H.num_help_matches == MAX_MATCHES - 1) {
        d_free(H.match_help_names[last]);
        d_free(H.match_help_refs[last]);
    }
    for (int i = last; i > at; i--) {
        H.match_help_names[i] = H.match_help_names[i - 1];
        H.match_help_refs[i] = H.match_help_refs[i - 1];
        H.match_help_count[i] = H.match_help_count[i - 1];
    }
    H.match_help_names[at] = d_strdup(title);
    H.match_help_refs[at] = d_strdup(ref.c_str());
    H.match_help_count[at] = count;
    if (H.num_help_matches < MAX_MATCHES - 1) H.num_help_matches++;
}

bool never_listed(const char* name) {
    for (const char* n : {"search.htm", "notfound.htm", "x.htm", "top.htm", "head.htm"})
        if (!strcmp(name, n)) return true;
    return false;
}

void pref_smiley_cb(const char*) {
    for (int i = 0; i < lib_smiley_count(); i++) {
        tpl_set("smiley_from", lib_smiley_from(i));
        tpl_set("smiley_to", lib_smiley_to(i));
        tpl_show_cb();
    }
}

void help_msgpost_cb(const char*) {
    // Offered only when the server has it: a link to a missing file answers 404.
    if (lib_exists(file_root("msgpost.exe"))) {
        tpl_set("msgpost_platform", "Windows");
        tpl_set("msgpost_name", "msgpost.exe");
        tpl_set("msgpost_href", "/files/msgpost.exe");
        tpl_show_cb();
    }
    char* names[MAX_FILES];
    int n = wild_find(file_root("msgpost_*"), names, MAX_FILES, nullptr);
    for (int i = 0; i < n; i++) {
        const char* name = lib_file_name(names[i]);
        tpl_set("msgpost_platform", name + 8);
        tpl_set("msgpost_name", name);
        tpl_setf("msgpost_href", "/files/%s", name);
        tpl_show_cb();
    }
    wild_free(names, n);
}

void pref_help_cb1(const char*) { user_prefs_help_tpl_cb(1); }
void pref_help_cb2(const char*) { user_prefs_help_tpl_cb(2); }

void render_page(const char* name) {
    char dst[5000];
    ncpy(dst, stringf("%s/help/cache/%s/%s/%s", file_root(""), lang_current(), lang_get_tpl_name(), name), 4999);
    lib_mkdir(dst);
    H.out = mem_fopen(dst, "w");
    if (!H.out) return;
    tpl_clear_callbacks();
    if (strstr(name, "smileys.htm")) tpl_set_callback1(pref_smiley_cb);
    if (strstr(name, "msgpost.htm")) tpl_set_callback(help_msgpost_cb);
    if (strstr(name, "preferences.htm")) {
        tpl_set_callback1(pref_help_cb1);
        tpl_set_callback2(pref_help_cb2);
        tpl_set_callback3(pref_help_cb1);
        tpl_set_callback4(pref_help_cb2);
    }
    if (strstr(name, "changes.htm")) {
        changes_cb_begin();
        tpl_set_callback1(changes_cb1);
        tpl_set_callback2(changes_cb2);
        tpl_set_callback3(changes_cb3);
    }
    tpl_set_print_fn(file_printf, file_print);
    tpl_show(name);
    tpl_reset_print_fn();
    tpl_clear_callbacks();
    if (mem_fclose(&H.out) != 0) emsg("Could not write the help page [%s]\n", dst);
}

// The cached page, read whole (tracked; the caller frees); null when unreadable.
char* read_cached(const char* page, int64_t* len) {
    char* data = nullptr;
    if (!lib_file_read(cmd_cached_help(page), &data, len)) return nullptr;
    return data;
}

void show_notfound(const char* page) {
    tpl_set("filename", page);
    tpl_show("notfound.htm");
}

void cmd_help_cb(const char*) {
    dmsg("Help has %d matches\n", H.num_help_matches);
    for (int i = 0; i < H.num_help_matches; i++) {
        tpl_set("result_title", H.match_help_names[i]);
        tpl_set("result_ref", H.match_help_refs[i]);
        tpl_set_int("result_count", H.match_help_count[i]);
        tpl_show_cb();
    }
    cmd_help_free();
}

void cmd_help_search_file(const char* page) {
    cmd_check_help_files_built();
    imsg("cmd_help_search_file(%s)\n", page);
    char* words[MAX_WORDS];
    int lengths[MAX_WORDS];
    int n = split_words(form_find("search"), words, lengths);
    if (!page[0]) return;
    int64_t len = 0;
    char* data = read_cached(page, &len);
    if (!data) return show_notfound(page);
    char* lit = cmd_highlight(data, words, lengths, n);
    d_free(data);
    hprintf_grow(static_cast<int>(strlen(lit)) + 1);
    hprint(lit);
    d_free(lit);
}

} // namespace

int cmd_help_num_matches() { return H.num_help_matches; }
const char* cmd_help_match_name(int i) { return i >= 0 && i < H.num_help_matches ? H.match_help_names[i] : ""; }
const char* cmd_help_match_ref(int i) { return i >= 0 && i < H.num_help_matches ? H.match_help_refs[i] : ""; }
int cmd_help_match_count(int i) { return i >= 0 && i < H.num_help_matches ? H.match_help_count[i] : 0; }

void cmd_help_free() {
    for (int i = 0; i < H.num_help_matches; i++) {
        d_free(H.match_help_names[i]);
        d_free(H.match_help_refs[i]);
        H.match_help_names[i] = H.match_help_refs[i] = nullptr;
    }
    H.num_help_matches = 0;
}

const char* cmd_cached_help(const char* page) {
    return file_root(stringf("help/cache/%s/%s/%s", lang_current(), lang_get_tpl_name(), page));
}

const char* cmd_find_title(const char* path) {
    static char bf[5000];
    bf[0] = 0;
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path, &data, &len)) return bf;
    const char* a = strstr(data, "<title>");
    const char* b = a ? strstr(a + 7, "</title>") : nullptr;
    if (b) {
        int n = static_cast<int>(b - (a + 7));
        if (n > 4999) n = 4999;
        memcpy(bf, a + 7, n);
        bf[n] = 0;
    }
    d_free(data);
    return bf;
}

int cmd_html_file_search(const char* path, char** words, const int* lengths, int count) {
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path, &data, &len)) return 0;
    int hits = 0;
    bool in_tag = false;
    for (const char* p = data; *p;) {
        if (*p == '<') in_tag = true;
        else if (*p == '>') in_tag = false;
        if (!in_tag) {
            int m = match_at(p, words, lengths, count);
            if (m) {
                hits++;
                p += m;
                continue;
            }
        }
        p++;
    }
    d_free(data);
    return hits;
}

char* cmd_highlight(const char* text, char** words, const int* lengths, int count) {
    std::string r, start = tpl_uget("u_help_highlight_start"), end = tpl_uget("u_help_highlight_end");
    bool in_tag = false;
    for (const char* p = text; *p;) {
        if (*p == '<') in_tag = true;
        else if (*p == '>') in_tag = false;
        if (!in_tag) {
            int m = match_at(p, words, lengths, count);
            if (m) {
                dmsg("match for %.*s\n", m, p);
                r += start;
                r.append(p, m);
                r += end;
                p += m;
                continue;
            }
        }
        r += *p++;
    }
    return d_strdup(r.c_str());
}

void cmd_help_search_words(const char* search, const char* query) {
    cmd_check_help_files_built();
    imsg("cmd_help_search...\n");
    char* words[MAX_WORDS];
    int lengths[MAX_WORDS];
    int n = split_words(search, words, lengths);
    // The split's words live in a static copy that the title reader may not touch, so keep them.
    std::string kept[MAX_WORDS];
    char* w[MAX_WORDS];
    for (int i = 0; i < n; i++) {
        kept[i] = words[i];
        w[i] = kept[i].data();
    }
    cmd_help_free();
    char* names[MAX_FILES];
    int files = wild_find(cmd_cached_help("*.htm"), names, MAX_FILES, nullptr);
    std::string q = url_encode(query ? query : "", true);
    for (int i = 0; i < files; i++) {
        const char* name = lib_file_name(names[i]);
        dmsg("name=[%s]\n", name);
        if (never_listed(name)) continue;
        int hits = n ? cmd_html_file_search(names[i], w, lengths, n) : 0;
        if (hits > 0) result_insert(cmd_find_title(names[i]), url_encode(name, false) + "?" + q, hits);
    }
    wild_free(names, files);
    dmsg("num_results=%d\n", H.num_help_matches);
    tpl_set_int("results", H.num_help_matches);
}

int cmd_generate_help_files() {
    if (!ini_true(INI_dont_build_help)) H.help_files_built = 0;
    return 1;
}

void cmd_generate_help_files2(int n) {
    imsg("Generating Help Files for %s...\n", lang_name(n));
    int was_help = file_is_help();
    file_set_is_help(1);
    for (int s = 0; s < lang_num_templates(); s++) {
        lang_tpl_set_num(s);
        imsg("Generating Help Files for %s (%s)...\n", lang_current(), lang_get_tpl_name());
        char folder[5000];
        ncpy(folder, file_tpl("contents.htm"), 4999);
        char* slash = strrchr(folder, '/');
        if (!slash || !lib_exists(folder)) continue;
        *slash = 0;
        char* names[MAX_FILES];
        int files = wild_find(stringf("%s/*.htm", folder), names, MAX_FILES, nullptr);
        for (int i = 0; i < files; i++) render_page(lib_file_name(names[i]));
        wild_free(names, files);
        tpl_reset_print_fn();
        imsg("Done generating help files\n");
    }
    file_set_is_help(was_help);
}

void cmd_check_help_files_built() {
    if (H.help_files_built) return;
    pmsg("Building Help Files Now...\n");
    int client = file_is_halvex_client();
    file_set_halvex_client(0);
    lang_for_each(cmd_generate_help_files2);
    file_set_halvex_client(client);
    H.help_files_built = 1;
    pmsg("Finished Building Help Files\n");
}

void cmd_help(chan* c) {
    char rest[5000];
    ncpy(rest, c && c->head ? c->head->path + 5 : "", 4999);
    cmd_check_help_files_built();
    const char* page = rest;
    if (char* s = strchr(rest, '/')) {
        *s = 0;
        lang_set(rest);
        tmsg("Got help [%s] [%s]\n", rest, s + 1);
        page = s + 1;
        tmsg("new fname=[%s]\n", page);
        if (char* t = strchr(s + 1, '/')) {
            *t = 0;
            lang_set_tpl_name(s + 1);
            page = t + 1;
        }
    }
    set_global_vars(c);
    h_set_cache(1);
    dmsg("Search Help\n");
    if (!page[0]) page = "contents.htm";
    int was_help = file_is_help();
    file_set_is_help(1);
    if (!strstr(page, "..") && strstr(page, ".htm") && lib_exists(file_root(stringf("help/%s", page)))) {
        const char* search = form_find2("search");
        if (search) {
            dmsg("Search for [%s]\n", search);
            if (!strcmp(page, "search.htm")) {
                const char* q = c && c->head && c->head->query ? c->head->query : "";
                std::string query = q[0] ? std::string(q) : "search=" + url_encode(search, false);
                std::string text = search;
                cmd_help_search_words(text.c_str(), query.c_str());
                tpl_set_callback(cmd_help_cb);
                tpl_quote_set("search", text.c_str());
                tpl_show("search.htm");
            } else {
                cmd_help_search_file(page);
            }
        } else {
            dmsg("Showing [%s]\n", page);
            int64_t len = 0;
            if (char* data = read_cached(page, &len)) {
                hprintf_grow(static_cast<int>(len) + 1);
                hprint(data);
                d_free(data);
            }
        }
    } else {
        show_notfound(page);
    }
    file_set_is_help(was_help);
    hsend(c, "text/html");
    form_and_query_clear();
    tpl_clear();
}

void cmd_set_help_vars() {
    if (ini_true(INI_user_accounts)) tpl_help_set("can_create", "true");
    if (ini_true(INI_email_password)) tpl_help_set("email_password", "true");
    // Request values are emptied at the start of every request, before the
    // help cache is rendered: the help pages get these as help values too.
    for (const auto& [name, on] : {std::pair<const char*, bool>{"no_password", ini_true(INI_email_password) || auth_using()},
                                   {"user_broadcasts", ini_true(INI_user_broadcasts) != 0}})
        if (on) {
            tpl_set(name, "true");
            tpl_help_set(name, "true");
        }
    if (ini_true(INI_user_chats)) tpl_help_set("user_chats", ini_true(INI_user_global_chats) ? "global" : "local");
    if (ini_true(INI_user_discussions))
        tpl_help_set("user_discussions", ini_true(INI_user_global_discussions) ? "global" : "local");
    if (mivra_ismaster()) tpl_help_set("multi_server", "master");
    else if (mivra_isslave()) tpl_help_set("multi_server", "slave");
    bool pull = ini_get(INI_pull_host)[0] != 0, listen = ini_true(INI_nntp_listen);
    if (pull) {
        tpl_help_set("can_pull", "true");
        tpl_help_set("can_usenet", "true");
    }
    if (listen) {
        tpl_help_set("can_nntp_listen", "true");
        tpl_help_set("can_usenet", "true");
        tpl_help_set("nntp_port", stringf("%d", static_cast<int>(ini_get_int(INI_nntp_port))));
    }
    if (pull && listen) tpl_help_set("can_pull_and_listen", "true");
    tpl_help_set("domain", ini_get(INI_domain));
    tpl_help_set("master", ini_get(INI_master));
    tpl_help_set("pull_host", ini_get(INI_pull_host));
    tpl_help_set("smtp_host", ini_get(INI_smtp_host));
    tpl_help_set("pop_host", ini_get(INI_auth_pop_host));
    const char* support = ini_get(INI_support_email);
    if (support[0]) {
        tpl_help_set("manager_email", support);
        tpl_help_set("manager_ref", stringf("<a href=\"mailto:%s\">%s</a>", support, support));
    }
    tpl_help_set("i_group_page_size", stringf("%d", static_cast<int>(ini_get_int(INI_group_page_size))));
    tpl_help_set("i_search_page_size", stringf("%d", static_cast<int>(ini_get_int(INI_search_page_size))));
}
