#include "cgilib.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_encode.h"
#include "mfile.h"
#include "pair.h"
#include "safe.h"
#include "tpl.h"
#include "zmalloc.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>
#include <unistd.h>

namespace {

constexpr int QUERY_CHUNK = 50000;
constexpr int FORM_CHUNK = 100000;
constexpr int QUERY_MAX = 10000;    // query string characters decoded
// A value is kept whole well beyond the longest article a posting takes, so
// that a longer one is refused with its size, never cut and taken.
constexpr int VALUE_MAX = 300000;                  // bytes of one multipart text value
constexpr int SEGMENT_MAX = 3 * VALUE_MAX + 1000;  // bytes kept of one URL-encoded body segment
constexpr int PIECE_MAX = 400;      // bytes of one multipart piece
constexpr int BF = 5000;

// The request values are template value lists: 200 chains, newest node first, copies in a pool.
void vlist_free(tpl_list*& l) {
    tpl_list_free(l);
    l = nullptr;
}

struct state {
    tpl_list* query = nullptr;
    tpl_list* form = nullptr;
    int num_attachments = 0;
    pair* valid_attachments = nullptr;
    cgi_template_hooks hooks{};
    char qwork[QUERY_MAX + 1];
    char segment[SEGMENT_MAX + 1];
    char masked[QUERY_MAX + 1];
    // The names of each list as they came, each ended by a NUL, from when it
    // was last empty: the command walk asks them of every request, and the
    // list's chains are mostly empty.
    std::string query_names, form_names;
};
state S;

void set_noting(tpl_list* l, std::string& names, const char* name, const char* value) {
    const int before = l->count;
    if (before == 0) names.clear();
    tpl_list_set(l, name, value);
    if (l->count != before) names.append(name).push_back('\0');
}

const char* empty() { return qmalloc_empty_str(); }

tpl_list* query_list() {
    if (!S.query) S.query = tpl_list_new2(QUERY_CHUNK);
    return S.query;
}

tpl_list* form_list() {
    if (!S.form) S.form = tpl_list_new2(FORM_CHUNK);
    return S.form;
}

void url_decode(char* segment) {
    plustospace(segment);
    unescape_url(segment);
}

// The query text for a log line, with the values of secret fields as '*'.
const char* masked_query(const char* q) {
    if (!log_debug()) return "";
    ncpy(S.masked, q, QUERY_MAX);
    char name[BF];
    for (char* seg = S.masked; *seg;) {
        char* end = seg + strcspn(seg, "&");
        auto* eq = static_cast<char*>(memchr(seg, '=', static_cast<size_t>(end - seg)));
        if (eq) {
            int n = static_cast<int>(eq - seg);
            ncpy(name, seg, n < BF - 1 ? n : BF - 1);
            url_decode(name);
            if (is_pass(name)) memset(eq + 1, '*', static_cast<size_t>(end - eq - 1));
        }
        if (!*end) break;
        seg = end + 1;
    }
    return S.masked;
}

int digit_value(unsigned char c) { return c >= 'A' ? (c & 0xDF) - 'A' + 10 : c - '0'; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

} // namespace

// ---- Multipart decoding ----

struct cgi_mime {
    char delim[BF + 8];  // "--B\r\n"
    char closing[BF + 8]; // "--B--\r\n"
    int delim_len;
    int closing_len;
    int remaining;       // body bytes still to read
    bool done;           // the closing delimiter was read
    bool in_header;
    bool fold_wait;      // a header line ended; a blank or tab next continues it
    bool cr_wait;        // a full piece ends in CR; an LF next belongs to it
    bool pending_crlf;   // a CR LF held back from the file: it may precede a delimiter
    bool write_failed;
    int plen;
    char piece[BF];
    char field[BF];
    char file_name[BF];
    char path[BF];
    FILE* file;
    int vlen;
    char value[VALUE_MAX + 1];
};

namespace {

void mime_close_file(cgi_mime* m, bool keep) {
    if (!m->file) return;
    if (fflush(m->file) != 0) m->write_failed = true;
    if (real_fclose(m->file) != 0) m->write_failed = true;
    m->file = nullptr;
    if (keep && m->write_failed) emsg("Upload file %s could not be written\n", m->path);
    if (!keep || m->write_failed) mem_remove(m->path);
}

// End of a part at a delimiter: an upload file becomes the field's value, a
// text field loses the CR LF that preceded the delimiter.
void mime_finish_part(cgi_mime* m) {
    if (m->file) {
        mime_close_file(m, true);
        if (!m->write_failed) {
            cgi_addvar2(m->field, m->path);
            S.num_attachments++;
        } else {
            m->field[0] = 0;
        }
        m->write_failed = false;
        m->file_name[0] = 0;
    } else {
        cgi_addvar(m->field, m->value);
    }
    m->vlen = 0;
    m->value[0] = 0;
}

void mime_open_file(cgi_mime* m) {
    attach_fname(m->path, S.num_attachments);
    // A file left behind by an earlier run is not ours to write through.
    if (access(m->path, F_OK) == 0 || mem_file_size(m->path) >= 0) mem_remove(m->path);
    int fd = open(m->path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    imsg("fopen %s\n", m->path);
    if (fd < 0) return;
    m->file = fdopen(fd, "wb");
    if (!m->file) {
        close(fd);
        mem_remove(m->path);
    }
    m->write_failed = false;
}

void mime_header(cgi_mime* m, int n) {
    dmsg("Mime Headers %s", m->piece);
    if (n == 2 && m->piece[0] == '\r' && m->piece[1] == '\n') {
        m->in_header = false;
        return;
    }
    char c0 = m->piece[0];
    if (!(is_blank(c0) || c0 == '\r' || c0 == '\n')) {
        char low[BF];
        ncpy(low, m->piece, BF - 1);
        strlwr(low);
        if (strstr(low, "content-type: ")) {
            char type[BF];
            ncpy(type, m->piece + 14, BF - 1);
            type[strcspn(type, ";\r\n")] = 0;
            char name[BF];
            nsprintf(name, BF - 1, "%s_type", m->field);
            cgi_addvar2(name, type);
        }
        if (!strstr(low, "content-disposition:")) return;
    }
    const char* at = strstr(m->piece, "name=");
    if (!at) return;
    ncpy(m->field, get_quote(at + 5), BF - 1);
    at = strstr(m->piece, "filename=");
    if (!at) return;
    ncpy(m->file_name, get_quote(at + 9), BF - 1);
    char name[BF];
    nsprintf(name, BF - 1, "%s_name", m->field);
    cgi_addvar2(name, m->file_name);
    if (!m->file) mime_open_file(m);
    m->pending_crlf = false;
}

void mime_file_write(cgi_mime* m, const char* data, int n) {
    if (n > 0 && mem_fwrite(data, 1, static_cast<size_t>(n), mem_handle(m->file)) != static_cast<size_t>(n))
        m->write_failed = true;
}

void mime_piece(cgi_mime* m) {
    int n = m->plen;
    m->piece[n] = 0;
    m->plen = 0;
    if (n >= m->delim_len && memcmp(m->piece, m->delim, static_cast<size_t>(m->delim_len)) == 0) {
        m->in_header = true;
        dmsg("inhead=true\n");
        mime_finish_part(m);
        return;
    }
    if (n >= m->closing_len && memcmp(m->piece, m->closing, static_cast<size_t>(m->closing_len)) == 0) {
        mime_finish_part(m);
        m->done = true;
        return;
    }
    if (m->in_header) {
        mime_header(m, n);
        return;
    }
    if (m->file) {
        if (m->pending_crlf) mime_file_write(m, "\r\n", 2);
        m->pending_crlf = false;
        if (n > 1 && m->piece[n - 2] == '\r' && m->piece[n - 1] == '\n') {
            n -= 2;
            m->pending_crlf = true;
        }
        mime_file_write(m, m->piece, n);
        return;
    }
    if (m->field[0]) {
        int add = static_cast<int>(strlen(m->piece));
        if (add > VALUE_MAX - m->vlen) add = VALUE_MAX - m->vlen;
        memcpy(m->value + m->vlen, m->piece, static_cast<size_t>(add));
        m->vlen += add;
        m->value[m->vlen] = 0;
    }
}

// One byte into the current piece; a piece ends at LF, at 400 bytes or at the end of the body.
void mime_take(cgi_mime* m, char b) {
    m->piece[m->plen++] = b;
    m->remaining--;
    if (b == '\n') {
        bool bare = m->plen == 1 || (m->plen == 2 && m->piece[0] == '\r');
        if (m->in_header && !bare && m->plen < PIECE_MAX && m->remaining > 0) {
            m->fold_wait = true;
            return;
        }
        mime_piece(m);
    } else if (m->plen >= PIECE_MAX) {
        // A CR LF cut in two would reach the file before a delimiter.
        if (b == '\r' && m->remaining > 0) {
            m->cr_wait = true;
            return;
        }
        mime_piece(m);
    } else if (m->remaining <= 0) {
        mime_piece(m);
    }
}

} // namespace

cgi_mime* cgi_mime_begin(const char* content_type, int content_length) {
    if (!content_type) content_type = "";
    dmsg("Form_decode_mime called (%s) len=%d\n", content_type, content_length);
    form_list();
    const char* at = strstr(content_type, "boundary=");
    if (!at) {
        emsg("Can't find boundary in mime contents %s", content_type);
        return nullptr;
    }
    auto* m = static_cast<cgi_mime*>(d_malloc(sizeof(cgi_mime)));
    const char* b = get_quote(at + 9);
    nsprintf(m->delim, BF + 7, "--%s\r\n", b);
    nsprintf(m->closing, BF + 7, "--%s--\r\n", b);
    m->delim_len = static_cast<int>(strlen(m->delim));
    m->closing_len = static_cast<int>(strlen(m->closing));
    m->remaining = content_length > 0 ? content_length : 0;
    dmsg("Start of Form-decode mime (%d)\n", m->remaining);
    dmsg("bound_part=[%s]\n", make_c_string(m->delim));
    return m;
}

void cgi_mime_feed(cgi_mime* m, const char* data, int len) {
    if (!m || !data) return;
    for (int i = 0; i < len && m->remaining > 0 && !m->done; i++) {
        char b = data[i];
        if (m->fold_wait) {
            m->fold_wait = false;
            if (is_blank(b)) {
                mime_take(m, b);
                continue;
            }
            mime_piece(m);
            if (m->done) break;
        } else if (m->cr_wait) {
            m->cr_wait = false;
            if (b == '\n') {
                m->piece[m->plen++] = b;
                m->remaining--;
                mime_piece(m);
                continue;
            }
            mime_piece(m);
            if (m->done) break;
        }
        mime_take(m, b);
    }
}

int cgi_mime_end(cgi_mime* m) {
    if (!m) return 0;
    if (!m->done && (m->plen > 0 || m->fold_wait || m->cr_wait)) mime_piece(m);
    // A part that no delimiter closed is dropped, its file with it.
    mime_close_file(m, false);
    int ok = m->done ? 1 : 0;
    dmsg("cl = %d\n", m->remaining);
    dmsg("End of form_decode_mime()\n");
    dmsg("Got %d mime form values\n", form_n());
    if (!ok) imsg("Multipart body without its closing delimiter: last part dropped\n");
    d_free(m);
    return ok;
}

int form_decode_mime(const char* content_type, const char* body, int len) {
    cgi_mime* m = cgi_mime_begin(content_type, len);
    if (!m) return 0;
    cgi_mime_feed(m, body, len);
    return cgi_mime_end(m);
}

// ---- Decoding and clearing ----

int query_decode(const char* q) {
    tpl_list_clear(query_list());
    dmsg("query_decode(%s)\n", q ? masked_query(q) : "(null)");
    if (!q) return 0;
    ncpy(S.qwork, q, QUERY_MAX);
    for (char* seg = S.qwork; *seg;) {
        char* end = seg + strcspn(seg, "&");
        char* next = *end ? end + 1 : end;
        *end = 0;
        url_decode(seg);
        char* value = seg + strcspn(seg, "=");
        if (*value) *value++ = 0;
        if (!strcmp(seg, "xsubmitter")) {
            // The value is a whole query string of its own and replaces
            // everything, read and unread.
            dmsg("xsubmitter(%s)\n", masked_query(value));
            tpl_list_clear(S.query);
            dmsg("query_decode(%s)\n", masked_query(value));
            memmove(S.qwork, value, strlen(value) + 1);
            seg = S.qwork;
            continue;
        }
        query_set(seg, value);
        seg = next;
    }
    dmsg("Got %d query values\n", S.query->count);
    return 1;
}

int form_decode(const char* content_type, const char* body, int len) {
    form_clear();
    form_list();
    char ct[1000];
    ncpy(ct, content_type ? content_type : "", 999);
    if (strstr(ct, "multipart/form-data")) return form_decode_mime(ct, body, len);
    if (!body || len < 0) len = 0;
    int pos = 0;
    while (pos < len) {
        int n = 0;
        while (pos < len && body[pos] && body[pos] != '&') {
            if (n < SEGMENT_MAX) S.segment[n++] = body[pos];
            pos++;
        }
        if (pos < len) pos++; // the '&' or byte 0
        S.segment[n] = 0;
        if (n >= SEGMENT_MAX - 1) imsg("Too much data in form_decode\n");
        if (!n) return 1;
        S.segment[strcspn(S.segment, "\r")] = 0;
        S.segment[strcspn(S.segment, "\n")] = 0;
        url_decode(S.segment);
        char* eq = strchr(S.segment, '=');
        if (!eq) continue;
        *eq = 0;
        form_add(S.segment, eq + 1);
    }
    dmsg("Got %d form values\n", S.form->count);
    return 1;
}

void query_set(const char* name, const char* value) {
    set_noting(query_list(), S.query_names, name ? name : "", value ? value : "");
    input_var_check(name, value);
}

void form_add(const char* name, const char* value) {
    set_noting(form_list(), S.form_names, name ? name : "", value ? value : "");
    input_var_check(name, value);
}

void input_var_check(const char* name, const char* value) {
    if (!name || strnicmp(name, "tpl_set_", 8) != 0 || !name[8]) return;
    if (!value) value = "";
    tmsg("setting input var [%s]=[%s]\n", name + 8, is_pass(name + 8) ? "***" : value);
    if (S.hooks.set_input) S.hooks.set_input(name + 8, value);
}

void query_clear() { tpl_list_clear(S.query); }

void query_free() { vlist_free(S.query); }

void form_clear() {
    tpl_list_clear(S.form);
    char path[BF];
    for (int i = 0; i < S.num_attachments; i++) mem_remove(attach_fname(path, i));
    S.num_attachments = 0;
    pair_free(S.valid_attachments);
    S.valid_attachments = nullptr;
}

void form_free() {
    form_clear();
    vlist_free(S.form);
}

void form_and_query_clear() {
    form_clear();
    query_clear();
    if (S.hooks.clear_input) S.hooks.clear_input();
}

// ---- Finders ----

namespace {
// The first name held for which hit is true, the form's names before the
// query's (with_query), or null.
template <class Hit>
const char* name_held(bool with_query, Hit hit) {
    for (auto [l, names] : {std::pair{S.form, &S.form_names}, std::pair{S.query, &S.query_names}}) {
        if (!l || !l->count) continue; // emptied since its names were noted
        if (l == S.query && !with_query) break;
        for (size_t at = 0; at < names->size(); at += strlen(names->c_str() + at) + 1)
            if (hit(names->c_str() + at)) return names->c_str() + at;
    }
    return nullptr;
}

// Most requests carry few values, many none: an empty list is passed over in place.
inline const char* list_get(const tpl_list* l, const char* name) {
    return l && l->count ? tpl_list_get(l, name) : nullptr;
}
} // namespace

const char* form_find2(const char* name) {
    const char* v = list_get(S.form, name);
    return v ? v : list_get(S.query, name);
}

const char* form_posted_find(const char* name) { return tpl_list_get(S.form, name); }

const char* form_find(const char* name) {
    const char* v = form_find2(name);
    return v ? v : empty();
}

int form_value_specified(const char* name) { return form_find2(name) ? 1 : 0; }

int form_def(const char* name) { return form_find(name)[0] ? 1 : 0; }

int form_def_at(const char* name, int bucket) {
    const char* v = tpl_list_get_hnum(S.form, name, bucket);
    if (!v) v = tpl_list_get_hnum(S.query, name, bucket);
    return v && v[0] ? 1 : 0;
}

int form_find_int(const char* name) {
    const char* p = form_find(name);
    while (is_blank(*p)) p++;
    bool neg = *p == '-';
    if (*p == '-' || *p == '+') p++;
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        v = v * 10 + (*p - '0');
        if (v > 2147483648LL) v = 2147483648LL; // clamped rather than overflowing
    }
    if (neg) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    return static_cast<int>(v);
}

namespace {
int true_text(const char* v) {
    if (!v[0]) return 0;
    char low[BF];
    ncpy(low, v, BF - 1);
    strlwr(low);
    return strstr(low, "on") ? 1 : 0;
}
} // namespace

int form_true(const char* name) { return true_text(form_find(name)); }

const char* form_findi(const char* name, int i) {
    char n[BF];
    nsprintf(n, BF - 1, "%s_%d", name ? name : "", i);
    return form_find(n);
}

int form_truei(const char* name, int i) { return true_text(form_findi(name, i)); }

const char* form_find_i(const char* name, int i) {
    char n[BF];
    nsprintf(n, BF - 1, "%s%d", name ? name : "", i);
    const char* v = tpl_list_get(S.form, n);
    return v ? v : empty();
}

const char* query_find2(const char* name) { return tpl_list_get(S.query, name); }

const char* query_find(const char* name) {
    const char* v = query_find2(name);
    return v ? v : empty();
}

const char* form_find_attachment(const char* name) {
    const char* v = form_find(name);
    if (!v[0]) return v;
    if (attachment_valid(v)) {
        tmsg("valid attachment (%s=%s)\n", name, v);
        return v;
    }
    tmsg("invalid attachment name (%s=%s)\n", name, v);
    return empty();
}

const char* cookie_find(const char* cookie_header, const char* name) {
    dmsg("cookie_find.1\n");
    if (!cookie_header || !cookie_header[0]) return empty();
    dmsg("cookie_find.2\n");
    char bf[BF];
    ncpy(bf, cookie_header, BF - 1);
    char* save = nullptr;
    for (char* t = strtok_r(bf, " ;,\r\n", &save); t; t = strtok_r(nullptr, " ;,\r\n", &save)) {
        char* eq = strchr(t, '=');
        if (!eq) continue;
        *eq = 0;
        if (!stricmp(t, name ? name : "")) return strtmp(eq + 1);
    }
    return empty();
}

// ---- Counts and walks ----

int form_n() { return S.form ? S.form->count : 0; }

int query_num() { return (S.query ? S.query->count : 0) + form_n(); }

int form_get_pair_init() {
    tpl_list_scan_start(S.form);
    return 1;
}

int form_get_next_pair(char* name, char* value) {
    const char *n, *v;
    if (!tpl_list_scan_next(S.form, &n, &v)) return 0;
    ncpy(name, n, BF - 1);
    ncpy(value, v, BF - 1);
    return 1;
}

int form_get_next_pair_fast(const char** name, const char** value) { return tpl_list_scan_next(S.form, name, value); }

int query_get_pair_init() {
    tpl_list_scan_start(S.query);
    return 1;
}

int query_get_next_pair_fast(const char** name, const char** value) {
    return tpl_list_scan_next(S.query, name, value);
}

void form_names_epochs(uint64_t* form, uint64_t* query) {
    // An empty list that was never changed holds no name, like no list.
    *form = S.form ? S.form->epoch : 0;
    *query = S.query ? S.query->epoch : 0;
}


void form_names_each(void (*fn)(const char* name, void* arg), void* arg) {
    name_held(true, [&](const char* name) {
        fn(name, arg);
        return false;
    });
}

int form_holds_button(const char* name) {
    const size_t n = strlen(name);
    return name_held(true, [&](const char* held) {
        return !strncmp(held, name, n) && (!held[n] || !strcmp(held + n, ".x"));
    }) != nullptr;
}

int form_names_prefixed(const char* prefix) {
    const size_t n = strlen(prefix);
    return name_held(false, [&](const char* held) { return !strncmp(held, prefix, n); }) != nullptr;
}

// ---- Uploads and attachments ----

int form_num_attachments() { return S.num_attachments; }

char* attach_fname(char* bf, int n) {
    char name[64];
    nsprintf(name, sizeof name - 1, "attach%d.tmp", n);
    return file_work2(bf, name);
}

const char* attach_name(const char* name) {
    char n[BF];
    nsprintf(n, BF - 1, "%s_name", name ? name : "");
    return form_find(n);
}

const char* attach_type(const char* name) {
    char n[BF];
    nsprintf(n, BF - 1, "%s_type", name ? name : "");
    const char* t = form_find(n);
    return t[0] ? t : lib_content_type(attach_name(name));
}

void attach_set_name(const char* name, const char* text) {
    char n[BF];
    nsprintf(n, BF - 1, "%s_name", name ? name : "");
    form_add(n, text);
}

void attach_set_type(const char* name, const char* text) {
    char n[BF];
    nsprintf(n, BF - 1, "%s_type", name ? name : "");
    form_add(n, text);
}

void attach_set_fname(const char* name, const char* path) {
    form_add(name, path);
    pair_add(&S.valid_attachments, name ? name : "", path ? path : "");
}

int attachment_valid(const char* path) {
    if (!path || !path[0]) return 0;
    char bf[BF];
    for (int i = 0; i < S.num_attachments; i++)
        if (!strcmp(path, attach_fname(bf, i))) return 1;
    for (const pair* p = S.valid_attachments; p; p = p->next)
        if (!strcmp(path, p->value)) return 1;
    return 0;
}

// ---- Debug listings ----

int is_pass(const char* name) {
    // The same names the log writers mask.
    return name ? secret_field_name(name, strlen(name)) : 0;
}

namespace {
void show_list(const tpl_list* l) {
    tpl_list_for_each(l, [](const char* n, const char* v) {
        if (is_pass(n)) dmsg("%s=[***]\n", n);
        else dmsg("%s=[%s]\n", n, v);
    });
}
} // namespace

int query_show() {
    show_list(S.query);
    return 1;
}

void form_show() {
    if (!log_debug()) return;
    show_list(S.form);
    query_show();
}

int query_show_cb(const char* name, const char* value) {
    if (S.hooks.show_row) S.hooks.show_row("Query", name, is_pass(name) ? "***" : value);
    return 1;
}

int form_show_cb(const char* name, const char* value) {
    if (S.hooks.show_row) S.hooks.show_row("Form", name, is_pass(name) ? "***" : value);
    return 1;
}

int cgi_show() {
    tpl_list_for_each(S.query, [](const char* n, const char* v) { query_show_cb(n, v); });
    tpl_list_for_each(S.form, [](const char* n, const char* v) { form_show_cb(n, v); });
    return 1;
}

void cgi_set_template_hooks(const cgi_template_hooks* h) { S.hooks = h ? *h : cgi_template_hooks{}; }

// ---- Text routines ----

void getword(char* word, int size, char* line, char stop) {
    const char stops[2] = {stop, 0};
    size_t n = strcspn(line, stops);
    size_t keep = size > 0 ? static_cast<size_t>(size - 1) : 0;
    if (size > 0) {
        size_t c = n < keep ? n : keep;
        memcpy(word, line, c);
        word[c] = 0;
    }
    size_t skip = line[n] ? n + 1 : n;
    memmove(line, line + skip, strlen(line + skip) + 1);
}

char* makeword(char* line, char stop) {
    const char stops[2] = {stop, 0};
    size_t n = strcspn(line, stops);
    auto* word = static_cast<char*>(d_malloc(static_cast<int64_t>(n) + 1));
    getword(word, static_cast<int>(n) + 1, line, stop);
    return word;
}

char* fmakeword(MFILE* f, char stop, int* cl) {
    int size = 8025;
    auto* word = static_cast<char*>(d_malloc(size));
    int n = 0;
    while (*cl > 0) {
        char c;
        if (mem_fread(&c, 1, 1, f) != 1) break;
        (*cl)--;
        if (c == stop) break;
        if (n + 1 >= size) {
            size += 8024;
            word = static_cast<char*>(d_realloc(word, size));
        }
        word[n++] = c;
    }
    word[n] = 0;
    return word;
}

void plustospace(char* text) {
    for (char* p = text; *p; p++)
        if (*p == '+') *p = ' ';
}

void unescape_url(char* text) {
    char* out = text;
    for (const char* p = text; *p;) {
        if (p[0] == '%' && p[1] && p[2]) {
            *out++ = x2c(p + 1);
            p += 3;
        } else {
            *out++ = *p++;
        }
    }
    *out = 0;
}

char x2c(const char* what) {
    int v = digit_value(static_cast<unsigned char>(what[0])) * 16 + digit_value(static_cast<unsigned char>(what[1]));
    return static_cast<char>(v & 0xFF);
}

const char* c2x(int byte) {
    static char bf[4];
    static const char hex[] = "0123456789ABCDEF";
    unsigned u = static_cast<unsigned char>(byte);
    bf[0] = '%';
    bf[1] = hex[u >> 4];
    bf[2] = hex[u & 15];
    bf[3] = 0;
    return bf;
}

void convert_crlf(char* text) {
    char* out = text;
    for (const char* p = text; *p; p++)
        if (!(p[0] == '\r' && p[1] == '\n')) *out++ = *p;
    *out = 0;
}

const char* get_quote(const char* text) {
    static char bf[BF];
    if (!text) text = "";
    size_t n;
    if (text[0] == '"') {
        text++;
        n = strcspn(text, "\"");
    } else {
        n = strcspn(text, " ;\n");
    }
    if (n > BF - 1) n = BF - 1;
    memcpy(bf, text, n);
    bf[n] = 0;
    return bf;
}

void cgi_addvar(char* name, char* value) {
    if (!name[0]) return;
    size_t n = strlen(value);
    if (n > 1) value[n - 2] = 0;
    form_add(name, value);
    name[0] = 0;
    value[0] = 0;
}

void cgi_addvar2(char* name, const char* value) {
    if (!name[0]) return;
    form_add(name, value);
    name[0] = 0;
}

// ---- Encoders ----

namespace {
// The entity of an HTML-special byte, or null.
const char* entity(char c, bool quote) {
    switch (c) {
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '&': return "&amp;";
    case '"': return quote ? "&#34;" : nullptr;
    default: return nullptr;
    }
}

int put(char* bf, int out, const char* text) {
    size_t n = strlen(text);
    memcpy(bf + out, text, n);
    return out + static_cast<int>(n);
}
} // namespace

const char* ref_encode(const char* text) {
    static char bf[BF];
    return ncpy(bf, lib_encode(text), BF - 1);
}

const char* towww(const char* text) {
    static char bf[BF];
    int out = 0;
    for (const char* p = text ? text : ""; *p && out <= 4979; p++) {
        char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') bf[out++] = '+';
        else if (c == '+') out = put(bf, out, "%2b");
        else if (c == '&') out = put(bf, out, "%26");
        else bf[out++] = c;
    }
    bf[out] = 0;
    return bf;
}

char* lib_encode_old(char* text) {
    for (char* p = text; *p; p++)
        if (*p == ' ' || (*p >= '\t' && *p <= '\r')) *p = '+';
    return text;
}


const char* value_encode(const char* text) {
    static char bf[BF];
    int out = 0;
    const char* p = text ? text : "";
    for (int i = 0; p[i] && i < BF && out < 4990; i++) {
        const char* e = entity(p[i], true);
        if (e) out = put(bf, out, e);
        else bf[out++] = p[i];
    }
    bf[out] = 0;
    return bf;
}

const char* text_encode(const char* text) {
    static char bf[BF];
    int out = 0;
    const char* p = text ? text : "";
    for (int steps = 0; *p && steps < 4999 && out <= 4989; steps++) {
        const char* e = entity(*p, false);
        if (e) {
            out = put(bf, out, e);
            p++;
        } else if (static_cast<unsigned char>(*p) >= 128 && p[1] && !entity(p[1], false)) {
            // A two-byte character is one step; a special byte after a high
            // byte is still encoded, whatever the character set.
            bf[out++] = *p++;
            bf[out++] = *p++;
        } else {
            bf[out++] = *p++;
        }
    }
    bf[out] = 0;
    return bf;
}

int hexbyte(const char* p) {
    int v = 0;
    for (int i = 0; i < 2 && p[i] && isxdigit(static_cast<unsigned char>(p[i])); i++)
        v = v * 16 + digit_value(static_cast<unsigned char>(p[i]));
    return v;
}

const char* decode_quote(const char* text) {
    static char bf[2000];
    int out = 0;
    const char* p = text ? text : "";
    for (int steps = 0; *p && steps < 2000 && out < 1999; steps++) {
        if (*p == '=') {
            if (!p[1]) {
                bf[out++] = '\n';
                p++;
            } else {
                bf[out++] = static_cast<char>(hexbyte(p + 1));
                p += p[2] ? 3 : 2;
            }
        } else if (static_cast<unsigned char>(*p) >= 128 && p[1]) {
            if (out + 2 > 1999) break; // never half a character
            bf[out++] = *p++;
            bf[out++] = *p++;
        } else {
            bf[out++] = *p++;
        }
    }
    bf[out] = 0;
    return bf;
}

const char* email_name(const char* address) {
    static char bf[BF];
    const char* p = address ? address : "";
    size_t n = strcspn(p, "@ ");
    if (n > BF - 1) n = BF - 1;
    memcpy(bf, p, n);
    bf[n] = 0;
    return bf;
}

const char* cgi_boundary_find(const char* data, int len, const char* boundary) {
    if (!data || !boundary) return nullptr;
    int bl = static_cast<int>(strlen(boundary));
    if (len < 1 || len < bl) return nullptr;
    return static_cast<const char*>(memmem(data, static_cast<size_t>(len), boundary, static_cast<size_t>(bl)));
}

const char* cgi_create_mime_boundary(const char* const* data, const int* lens, int n) {
    static char bf[200];
    auto digits = [](char* at) {
        for (int i = 0; i < 10; i++) {
            int r = lib_rand() % 10;
            at[i] = static_cast<char>('0' + (r < 0 ? -r : r));
        }
        at[10] = 0;
    };
    memset(bf, '-', 15);
    digits(bf + 15);
    auto found = [&]() {
        for (int i = 0; i < n; i++)
            if (cgi_boundary_find(data[i], lens[i], bf)) return true;
        return false;
    };
    while (found()) {
        digits(bf + strlen(bf));
        if (strlen(bf) > 179) bf[25] = 0;
    }
    return bf;
}

namespace {
// A name inside a quoted MIME parameter: the quote and line ends would end
// the parameter or the header, so they go as %22, %0D and %0A.
const char* mime_quoted(const char* text, char* bf) {
    int out = 0;
    for (const char* p = text ? text : ""; *p && out < BF - 4; p++) {
        if (*p == '"' || *p == '\r' || *p == '\n') out = put(bf, out, c2x(*p));
        else bf[out++] = *p;
    }
    bf[out] = 0;
    return bf;
}
} // namespace

const char* cgi_mime_parameter(const char* name, const char* value, const char* boundary) {
    char n[BF];
    char* bf = get_tmp_bf();
    nsprintf(bf, BF - 1, "--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n", boundary ? boundary : "",
             mime_quoted(name, n), value ? value : "");
    return bf;
}

const char* cgi_mime_file_parameter(const char* name, const char* file_name, const char* type,
                                    const char* boundary) {
    char n[BF], f[BF], t[BF];
    ncpy(t, type ? type : "", BF - 1);
    t[strcspn(t, "\r\n")] = 0; // a header value ends at its line end
    char* bf = get_tmp_bf();
    nsprintf(bf, BF - 1,
             "--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\nContent-Type: %s\r\n\r\n",
             boundary ? boundary : "", mime_quoted(name, n), mime_quoted(file_name, f), t);
    return bf;
}
