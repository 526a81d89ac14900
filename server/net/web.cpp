#include "web.h"

#include "chan.h"
#include "cmd.h"
#include "common.h"
#include "dmalloc.h"
#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "safe.h"
#include "slave.h"
#include "tcplib.h"
#include "timer.h"
#include "version.h"

#include <cctype>
#include <cstddef>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

constexpr int LINE_MAX_LEN = 4999;
constexpr int REQUEST_SECONDS = 10;

struct web_state {
    char decode[5000];
    char version[10];
    int unheld; // requests started now report nothing unsynced
};
web_state W;

void lower(char* s) { strlwr(s); }

// A header number: leading digits, negative as 0, clamped rather than overflowed.
int header_number(const char* v) {
    long long n = strtoll(v, nullptr, 10);
    if (n < 0) return 0;
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The line as the logs may show it: values of credential lines as '*'.
const char* masked_line(const char* line) {
    if (!chan_traffic_has_secret(line)) return line;
    char* bf = get_tmp_bf();
    ncpy(bf, line, TMP_BF_SIZE - 1);
    chan_mask_traffic(bf);
    return bf;
}

const char* stars(const char* text) {
    char* bf = get_tmp_bf();
    int n = static_cast<int>(strlen(text));
    if (n > TMP_BF_SIZE - 1) n = TMP_BF_SIZE - 1;
    memset(bf, '*', static_cast<size_t>(n));
    bf[n] = 0;
    return bf;
}

bool has_any(const char* text, const char* const* words) {
    for (; *words; words++)
        if (strstr(text, *words)) return true;
    return false;
}

// The number behind the first occurrence of key, or -1 when absent or not a digit.
int number_behind(const char* text, const char* key, const char** after = nullptr) {
    const char* p = strstr(text, key);
    if (!p) return -1;
    p += strlen(key);
    if (after) *after = p;
    if (!isdigit(static_cast<unsigned char>(*p))) return -1;
    return atoi(p);
}

// Next line of buf[*pos..len): CR, LF, CR LF and CR CR LF end a line; a NUL
// cuts the text of its line. 0 at the end of the text.
int next_line(const char* buf, int len, int* pos, char* out, int size) {
    int i = *pos;
    if (i >= len) return 0;
    int s = i;
    // The line ends at its first CR or LF; lines end in CR LF, so the LF
    // bounds the search for a CR.
    const void* lf = memchr(buf + s, '\n', static_cast<size_t>(len - s));
    i = lf ? static_cast<int>(static_cast<const char*>(lf) - buf) : len;
    if (const void* cr = memchr(buf + s, '\r', static_cast<size_t>(i - s)))
        i = static_cast<int>(static_cast<const char*>(cr) - buf);
    int n = i - s;
    const void* nul = memchr(buf + s, 0, static_cast<size_t>(n));
    if (nul) n = static_cast<int>(static_cast<const char*>(nul) - (buf + s));
    if (n > size - 1) n = size - 1;
    memcpy(out, buf + s, static_cast<size_t>(n));
    out[n] = 0;
    if (i < len) {
        if (buf[i] == '\r' && i + 1 < len && buf[i + 1] == '\n') i += 2;
        else if (buf[i] == '\r' && i + 1 < len && buf[i + 1] == '\r') i += (i + 2 < len && buf[i + 2] == '\n') ? 3 : 2;
        else i++;
    }
    *pos = i;
    return 1;
}

// Request line and header lines of buf[0..len) into h, folded lines joined.
void parse_head(head* h, const char* buf, int len) {
    static char first[LINE_MAX_LEN + 1], second[LINE_MAX_LEN + 1];
    // The line read becomes the one collected by trading the two buffers.
    char* line = first;
    char* collected = second;
    int pos = 0;
    bool have = false;
    while (next_line(buf, len, &pos, line, LINE_MAX_LEN + 1) && line[0]) {
        if (line[0] == '\t' || line[0] == ' ') {
            if (have) nstrcat(collected, line, LINE_MAX_LEN);
            continue;
        }
        if (have) head_line(h, collected);
        std::swap(line, collected);
        have = true;
    }
    if (have) head_line(h, collected);
}

void agent_detect(head* h, const char* v);

void log_request_from(const head* h) {
    dmsg("Request from [%s]\n", web_type_decode(web_type_encode(h->browser, h->browser_version, h->os)));
}

// What a lower-cased User-Agent gives, worked out into a cleared head.
void agent_fields(head* h, const char* v) {
    agent_detect(h, v);
    static const char* const unix_words[] = {"dec",   "osf1",  "dec_alpha", "alphaserver",   "ultrix",
                                             "alphastation", "sinix", "bsd", "freebsd", "inux",
                                             "x11",   "sunos", "irix",      "hp-ux",         "sco",
                                             "unix_sv", "unix_system_v", "ncr", "reliantunix", nullptr};
    if (has_any(v, unix_words)) h->is_unix = 1;
    if (strncmp(v, "contype", 7) == 0) h->contype = 1;
    if (strstr(v, "opera")) h->is_opera = 1;
    if (strstr(v, "msie")) {
        h->is_msie = 1;
    } else if (strstr(v, "mozilla/4")) {
        h->is_ns4 = 1;
    } else if (int m = number_behind(v, "mozilla/"); m >= 5) {
        h->is_ns6 = 1;
    }
    if (strstr(v, "linux")) h->is_linux = 1;
    if (number_behind(v, "msie ") > 3) h->is_msie4 = 1;
    if (h->is_opera) h->is_msie = h->is_msie4 = 0;
    if (strstr(v, " mac")) h->is_mac = 1;
}

// A client sends the same User-Agent with every request: the last one and
// what it gave are kept.
struct agent_memo {
    bool valid = false;
    char text[LINE_MAX_LEN + 1];
    head fields;
};
agent_memo last_agent;

void agent_line(head* h, char* v) {
    lower(v);
    agent_memo& m = last_agent;
    if (!m.valid || strcmp(m.text, v) != 0) {
        memset(&m.fields, 0, sizeof m.fields);
        agent_fields(&m.fields, v);
        ncpy(m.text, v, LINE_MAX_LEN);
        m.valid = strlen(v) <= static_cast<size_t>(LINE_MAX_LEN);
    }
    const head& r = m.fields;
    h->browser = r.browser;
    h->browser_major = r.browser_major;
    h->browser_version = r.browser_version;
    h->os = r.os;
    h->is_msie = r.is_msie;
    h->is_msie4 = r.is_msie4;
    h->is_ns4 = r.is_ns4;
    h->is_ns6 = r.is_ns6;
    h->is_linux = r.is_linux;
    h->is_opera = r.is_opera;
    h->is_unix = r.is_unix;
    if (r.is_mac) h->is_mac = 1;
    if (r.contype) h->contype = 1;
    log_request_from(h);
}

void route(chan* c) {
    if (c->type == CHAN_TO_MASTER) slave_read(c);
    else if (c->is_slave) master_read(c);
    else if (c->type == CHAN_WEB_REQUEST) web_request_response_process(c);
    else cmd_web(c);
}

int ssl_ie_fix(const chan* c) { return c->ssl && ini_true(INI_ssl_msie_bug_workarounds); }

void drop_front(chan* c, int n) {
    int rest = c->cinlen - n;
    if (rest > 0) {
        memmove(c->cin, c->cin + n, static_cast<size_t>(rest));
        c->cinlen = rest;
    } else {
        c->cinlen = 0;
    }
    c->cin[c->cinlen] = 0;
}

} // namespace

// ---- The head reader ----

int web_head_end(const char* buf, int len, int from) {
    if (from < 3) from = 0;
    else from -= 3; // the blank line may straddle the previous piece
    if (len - from < 4) return 0;
    // Line by line: each LF is looked at once, with the three characters before it.
    const char* end = buf + len;
    for (const char* q = buf + from + 3; q < end; q++) {
        q = static_cast<const char*>(memchr(q, '\n', static_cast<size_t>(end - q)));
        if (!q) break;
        if (q[-1] == '\r' && q[-2] == '\n' && q[-3] == '\r') return static_cast<int>(q - buf) + 1;
    }
    return 0;
}

int web_head_read(head* h, web_head_state* st, const char* buf, int len, int ssl_fix) {
    int end = web_head_end(buf, len, st->scanned);
    if (!end) {
        st->scanned = len;
        return 0;
    }
    st->scanned = end;
    head_clear(h);
    parse_head(h, buf, end);
    if (h->is_msie && ssl_fix) {
        h->keepalive = 0;
        tmsg("Applying ie keep-alive fix for ssl\n");
    }
    return end;
}

int web_headers(chan* c) {
    if (!c->head) c->head = chan_head_space(c);
    dmsg("Head new %p\n", static_cast<void*>(c->head));
    head_clear(c->head);
    if (c->cin) {
        int end = web_head_end(c->cin, c->cinlen, 0);
        parse_head(c->head, c->cin, end ? end : c->cinlen);
    }
    if (c->head->is_msie && ssl_ie_fix(c)) {
        c->head->keepalive = 0;
        tmsg("Applying ie keep-alive fix for ssl\n");
    }
    c->is_msie = c->head->is_msie;
    return 1;
}

namespace {

// The header fields the reader acts on, known by their names in lower case.
enum head_field { F_OTHER, F_AUTH, F_CL, F_LENGTH, F_COOKIE, F_CONNECTION, F_TYPE, F_GET, F_HEAD, F_POST, F_PRAGMA, F_AGENT,
                  F_ORIGIN, F_REFERER, F_HOST };

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// name[0..n) is the lower-case key k, its letters in any case (only A to Z fold, as strlwr does).
bool name_is(const char* name, size_t n, std::string_view k) {
    if (k.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (ascii_lower(name[i]) != k[i]) return false;
    return true;
}

// The length and the first letter pick the one name worth comparing.
head_field field_of(const char* name, size_t n) {
    if (n < 3 || n > 17) return F_OTHER;
    auto is = [&](std::string_view k, head_field f) { return name_is(name, n, k) ? f : F_OTHER; };
    char first = ascii_lower(name[0]);
    switch (n) {
    case 3: return first == 'c' ? is("cl:", F_CL) : first == 'g' ? is("get", F_GET) : F_OTHER;
    case 4: return first == 'p' ? is("post", F_POST) : first == 'h' ? is("head", F_HEAD) : F_OTHER;
    case 5: return is("host:", F_HOST);
    case 7: return first == 'c' ? is("cookie:", F_COOKIE) : first == 'p' ? is("pragma:", F_PRAGMA)
                   : first == 'o' ? is("origin:", F_ORIGIN) : F_OTHER;
    case 8: return is("referer:", F_REFERER);
    case 11: return first == 'c' ? is("connection:", F_CONNECTION) : first == 'u' ? is("user-agent:", F_AGENT) : F_OTHER;
    case 13: return is("content-type:", F_TYPE);
    case 14: return is("authorization:", F_AUTH);
    case 15: return is("content-length:", F_LENGTH);
    case 17: return is("proxy-connection:", F_CONNECTION);
    default: return F_OTHER;
    }
}

// Whether the first `limit` characters of v hold the lower-case word, its letters in any case.
bool holds_word(const char* v, size_t limit, std::string_view word) {
    size_t n = strnlen(v, limit);
    for (size_t i = 0; i + word.size() <= n; i++)
        if (ascii_lower(v[i]) == word[0] && name_is(v + i, word.size(), word)) return true;
    return false;
}

// A second length line with another value leaves two readings of where the
// body ends; a proxy in front may take the other one, so the request is refused.
void length_line(head* h, int n) {
    if (h->length_lines++ && n != h->content_length) h->length_conflict = 1;
    h->content_length = n;
}

// Nothing after a refused head is read: the rest may be a request hidden in a body.
void refuse_bad_request(chan* c) {
    static const char body[] = "Bad Request\r\n";
    char text[600];
    nsprintf(text, sizeof text - 1,
             "HTTP/1.1 400 Bad Request\r\nServer: Kestrum %s\r\nConnection: close\r\nContent-Type: "
             "text/plain\r\nContent-Length: %d\r\n\r\n%s",
             KESTRUM_VERSION, static_cast<int>(sizeof body - 1), body);
    imsg("Refusing a request on chan %d: its length lines disagree\n", c->id);
    c->keepalive = 0;
    chan_send(c, text, static_cast<int>(strlen(text)));
}

} // namespace

void head_line(head* h, const char* line) {
    dmsg("<-- %s\n", masked_line(line));
    const char* blank = strchr(line, ' ');
    if (!blank) return;
    const char* v = blank + 1;
    switch (field_of(line, static_cast<size_t>(blank - line))) {
    case F_AUTH:
        if (h->authorization) d_free(h->authorization);
        h->authorization = d_strdup(v);
        dmsg("got authorization [%s]\n", stars(v));
        break;
    case F_CL:
        if (h->line_count == 1) {
            length_line(h, header_number(v));
            h->keepalive = 1;
            tmsg("Found head, setting keepalive=%d\n", 1);
        }
        break;
    case F_LENGTH: length_line(h, header_number(v)); break;
    case F_HOST: ncpy(h->host, v, sizeof(h->host) - 1); break;
    case F_ORIGIN: ncpy(h->origin, v, sizeof(h->origin) - 1); break;
    case F_REFERER:
        // Only its scheme, host and port; an Origin line wins.
        if (!h->origin[0]) {
            const char* s = strstr(v, "://");
            const char* end = s ? strchr(s + 3, '/') : nullptr;
            size_t n = end ? static_cast<size_t>(end - v) : strlen(v);
            if (n < sizeof(h->origin)) ncpy(h->origin, v, static_cast<int>(n));
        }
        break;
    case F_COOKIE:
        ncpy(h->cookie, v, sizeof(h->cookie) - 1);
        dmsg("got cookie [%s]\n", stars(h->cookie));
        break;
    // Their values are looked at within their first 199 characters.
    case F_CONNECTION:
        if (holds_word(v, 199, "keep-alive")) h->keepalive = 1;
        break;
    case F_TYPE: ncpy(h->content_type, v, 199); break;
    case F_GET: ref_set(h, v); break;
    case F_HEAD:
        h->is_head = 1;
        ref_set(h, v);
        break;
    case F_POST:
        h->is_post = 1;
        ref_set(h, v);
        break;
    case F_PRAGMA:
        if (name_is(v, strnlen(v, 199), "no-cache")) h->no_cache = 1;
        break;
    case F_AGENT: {
        char bf[LINE_MAX_LEN + 1];
        ncpy(bf, v, LINE_MAX_LEN);
        agent_line(h, bf);
        break;
    }
    case F_OTHER: break;
    }
    h->line_count++;
}

void ref_set(head* h, const char* target) {
    // One pass over the target, up to its first blank: the query behind the
    // first '?', the path before it.
    size_t n = strnlen(target, 4999);
    if (const void* b = memchr(target, ' ', n)) n = static_cast<size_t>(static_cast<const char*>(b) - target);
    size_t path_len = n;
    if (const void* q = memchr(target, '?', n)) {
        path_len = static_cast<size_t>(static_cast<const char*>(q) - target);
        const char* query = target + path_len + 1;
        size_t query_len = n - path_len - 1;
        if (h->query && h->query != h->query_small) d_free(h->query);
        char* to = h->query_small;
        if (query_len > 199) to = static_cast<char*>(d_malloc_nozero(static_cast<int64_t>(query_len) + 1));
        memcpy(to, query, query_len);
        to[query_len] = 0;
        h->query = to;
    }
    std::string_view path(target, path_len);
    if (size_t e = path.find(".exe/"); e != std::string_view::npos) path = path.substr(0, e + 4);
    if (path.find("..") != std::string_view::npos) {
        h->path[0] = 0;
        return;
    }
    if (!path.empty() && path[0] == '/') path.remove_prefix(1);
    size_t keep = path.size() < 199 ? path.size() : 199;
    memcpy(h->path, path.data(), keep);
    h->path[keep] = 0;
}

void head_user_agent(head* h, const char* v) {
    agent_detect(h, v);
    log_request_from(h);
}

namespace {

void agent_detect(head* h, const char* v) {
    const char* after = nullptr;
    if (strstr(v, "mozilla/")) {
        h->browser_major = number_behind(v, "mozilla/", &after);
        if (h->browser_major < 0) h->browser_major = atoi(after);
        h->browser_version = to_int_version(after);
        h->browser = 2;
    } else {
        h->browser_major = h->browser_version = h->browser = 0;
    }
    if (strstr(v, "msie ")) {
        h->browser = 3;
        if (number_behind(v, "msie ", &after) >= 0) h->browser_version = to_int_version(after);
    }
    if (strstr(v, "opera ")) {
        h->browser = 4;
        if (number_behind(v, "opera ", &after) >= 0) h->browser_version = to_int_version(after);
    }
    static const char* const unix_words[] = {"inux", "sunos", "irix", "hp-ux", "aix", "sco", "unix_system_v",
                                             "ncr", "dec", "osf1", "dec_alpha", "ultrix", "alphastation",
                                             "sinix", "freebsd", "bsd", "x11", "reliantunix", nullptr};
    h->os = has_any(v, unix_words) ? 7 : 0;
    if (strstr(v, "mac")) h->os = 8;
    if (strstr(v, "win") || strstr(v, "16bit")) h->os = 6;
    if (strstr(v, "win32") || strstr(v, "32bit")) h->os = 2;
    if (strstr(v, "win95") || strstr(v, "windows 95")) h->os = 2;
    if (strstr(v, "win98") || strstr(v, "windows 98")) h->os = 3;
    if (strstr(v, "winme") || strstr(v, "windows me")) h->os = 4;
    if (strstr(v, "winnt") || strstr(v, "windows nt")) h->os = 1;
    for (const char* key : {"windows nt ", "windows nt;"}) {
        int nt = number_behind(v, key, &after);
        if (nt <= 4) continue;
        h->os = 5;
        const char* dot = after;
        while (isdigit(static_cast<unsigned char>(*dot))) dot++;
        if (nt > 5 || (dot[0] == '.' && dot[1] >= '1' && dot[1] <= '9')) h->os = 9;
        break;
    }
}

} // namespace

// head_clear zeroes the numbers as one block and clears the texts and pointers by name.
static_assert(offsetof(head, content_type) == offsetof(head, line_count) + sizeof(int) &&
                  offsetof(head, path) + sizeof(head::path) == sizeof(head),
              "a field of the head that head_clear does not clear");

void head_clear(head* h) {
    if (h->authorization) d_free(h->authorization);
    if (h->query && h->query != h->query_small) d_free(h->query);
    // The numbers, the pointers and each text's first byte: a text is read
    // only up to its end, and the record is 2 KB, cleared twice a request.
    memset(h, 0, offsetof(head, content_type));
    h->content_type[0] = 0;
    h->query = nullptr;
    h->query_small[0] = 0;
    h->cookie[0] = 0;
    h->authorization = nullptr;
    h->origin[0] = 0;
    h->host[0] = 0;
    h->path[0] = 0;
}

void head_free(head* h) { head_clear(h); }

// ---- Versions and codes ----

int to_int_version(const char* text) {
    if (!text) return 0;
    long whole = 0;
    const char* p = text;
    while (isdigit(static_cast<unsigned char>(*p))) {
        if (whole < 200000) whole = whole * 10 + (*p - '0');
        p++;
    }
    long frac = 0, scale = 1000;
    if (*p == '.') {
        for (p++; isdigit(static_cast<unsigned char>(*p)) && scale > 0; p++, scale /= 10) frac += (*p - '0') * scale;
    }
    return static_cast<int>(whole * 10000 + frac);
}

const char* to_txt_version(int v) {
    int major = v / 10000;
    int rest = v % 10000;
    char th = static_cast<char>('0' + rest / 1000);
    char hu = static_cast<char>('0' + (rest / 100) % 10);
    if (hu != '0') nsprintf(W.version, 9, "%d.%c%c", major, th, hu);
    else nsprintf(W.version, 9, "%d.%c", major, th);
    return W.version;
}

int web_type_encode(int browser, int version, int os) {
    if (browser > 99) browser = 99;
    if (os > 99) os = 99;
    if (!browser && !os) version = 1;
    long long code = static_cast<long long>(version) * 10000 + browser * 100 + os;
    return code > INT_MAX ? INT_MAX : static_cast<int>(code);
}

const char* web_type_decode(int code) {
    static const char* const systems[] = {"Unknown",      "Windows NT", "Windows 95", "Windows 98",
                                          "Windows ME",   "Windows 2000", "Windows",  "Unix",
                                          "Mac",          "Windows XP",   "Linux"};
    static const char* const browsers[] = {"Unknown", "Desktop Client", "Netscape", "Internet Explorer", "Opera"};
    char sys[200], br[200];
    ncpy(sys, lang_get("Unknown System"), 199);
    ncpy(br, lang_get("Unknown Web Browser"), 199);
    int version = code / 10000, browser = (code % 10000) / 100, system = code % 100;
    bool known = system >= 1 && system <= 10;
    if (known) ncpy(sys, systems[system], 199);
    if (browser == 1) {
        nsprintf(br, 199, lang_getf("Desktop Client %s"), lib_int_to_version(version));
        if (known) lang_nsprintf(W.decode, 4999, "%s on %s", br, sys);
        else ncpy(W.decode, br, 4999);
        return W.decode;
    }
    if (browser >= 2 && browser <= 4) nsprintf(br, 199, "%s %s", browsers[browser], to_txt_version(version));
    lang_nsprintf(W.decode, 4999, "%s on %s", br, sys);
    return W.decode;
}

int web_parse_client_platform(const char* text) {
    dmsg("got platform=[%s]\n", text ? text : "");
    char bf[5000];
    ncpy(bf, text ? text : "", 4999);
    lower(bf);
    char* semi = strchr(bf, ';');
    if (!semi) return 0;
    *semi = 0;
    const char* ver = semi + 1;
    int major = atoi(ver), minor = 0;
    if (const char* dot = strchr(ver, '.')) {
        const char* m = dot + 1;
        int digits = 0;
        while (isdigit(static_cast<unsigned char>(m[digits]))) digits++;
        minor = atoi(m);
        if (digits == 1) minor *= 10;
    }
    // The desktop client on Linux says "Linux;RELEASE;...".
    if (strstr(bf, "linux")) return 10;
    if (strstr(bf, "windows 95")) {
        int r = 2;
        if (major == 4 && minor > 9) r = 3;
        if ((major == 4 && minor >= 90) || major >= 5) r = 4;
        return r;
    }
    if (strstr(bf, "windows nt")) {
        int r = 1;
        if (major == 5 && minor <= 9) r = 5;
        if ((major == 5 && minor > 9) || major >= 6) r = 9;
        return r;
    }
    return 6;
}

// ---- The channel reader ----

chan* web_read(chan* c) {
    dmsg("web read on chan %d\n", c->id);
    tcp_set_cmd("web_read");
    if (!chan_readin(c)) return c;
    if (c->waiting) {
        imsg("Still processing waiting request\n");
        return c;
    }
    web_request_process(c, 0);
    return c;
}

void web_request_process(chan* c, int finishing) {
    imsg("web_request_process(%d,%d)\n", c->id, finishing);
    bool finish_now = finishing;
    for (;;) {
        if (!finish_now) {
            if (!c->cin) return;
            // After a close the connection takes no further requests.
            if (c->socket == CHAN_NO_SOCKET || c->shutting_down) return;
            // Nor while a file is still being sent: the next answer goes behind it.
            if (c->out_file) return;
            // Every empty line before a request goes, not one per read: else a
            // request behind two of them would depend on how the bytes arrived.
            while (!c->have_head && c->cinlen > 1 && c->cin[0] == '\r' && c->cin[1] == '\n') {
                drop_front(c, 2);
                c->head_state.scanned = 0;
                dmsg("Removing crlf from front of next request\n");
            }
            if (!c->have_head) {
                c->body = nullptr;
                // Nothing waits: an idle connection keeps no input block.
                if (c->cinlen == 0) {
                    chan_cin_release(c);
                    return;
                }
                if (!web_head_read(chan_head_space(c), &c->head_state, c->cin, c->cinlen, ssl_ie_fix(c))) return;
                c->head = c->head_space;
                c->is_msie = c->head->is_msie;
                if (c->head->length_conflict) {
                    refuse_bad_request(c);
                    c->have_head = 1; // kept until the channel closes after the answer
                    continue;
                }
                if (c->head->content_length > chan_max_in_bytes()) {
                    tmsg("Too much at content-length\n");
                    chan_send_tomuchmsg_and_close(c);
                    return;
                }
                c->keepalive = c->head->keepalive;
                tmsg("Coping head keep-alive(%d), to chan %d\n", c->keepalive, c->id);
                c->have_head = 1;
                c->head_since = 0;
                c->head_seen = 1;
            }
            if (c->head->length_conflict) {
                c->cinlen = 0;
                c->cin[0] = 0;
                return;
            }
            dmsg("Head2 %p\n", static_cast<void*>(c->head));
            c->body = nullptr;
            // The head reader left where the head ends: its lines are not looked through again.
            int upto = c->head_state.scanned;
            if (upto <= 0 || upto > c->cinlen) upto = web_head_end(c->cin, c->cinlen, 0);
            if (!upto) {
                emsg("CHANNEL ERROR, NO HEADER\n");
            } else {
                int64_t cl = c->head->content_length;
                int64_t next = upto; // where the next request begins
                if (cl >= 1) {
                    int64_t rest = upto - c->cinlen + cl;
                    dmsg("Waiting for content, len=%d upto=%d at=%d rest=%d\n", static_cast<int>(cl), upto, c->cinlen,
                         static_cast<int>(rest));
                    if (rest > 0) return;
                    c->body = static_cast<char*>(d_malloc_nozero(cl + 2));
                    memcpy(c->body, c->cin + upto, static_cast<size_t>(cl));
                    c->body[cl] = 0;
                    next = upto + cl;
                }
                dmsg("Head3 %p\n", static_cast<void*>(c->head));
                route(c);
                if (c->cin && next < c->cinlen) {
                    drop_front(c, static_cast<int>(next));
                    dmsg("Moved Next request len=%d (%s)\n", c->cinlen, masked_line(c->cin));
                } else if (c->cin) {
                    c->cinlen = 0;
                    c->cin[0] = 0;
                }
                c->head_state.scanned = 0;
                if (c->waiting) return;
            }
        }
        finish_now = false;
        if (c->body) d_free(c->body);
        c->body = nullptr;
        dmsg("request finished on chan %d\n", c->id);
        dmsg("c->sending=%d c->keepalive=%d\n", c->sending, c->keepalive);
        if (!c->sending && !c->keepalive) {
            dmsg("Closing as not keepalive\n");
            chan_do_close(c);
        }
        chan_head_release(c);
        c->head = nullptr;
        c->have_head = 0;
        if (c->cin && c->cinlen == 0) chan_cin_release(c);
    }
}

// ---- Outgoing requests ----

int64_t web_request_give_up() { return time_now() + REQUEST_SECONDS; }

void web_request_unheld(int on) { W.unheld = on ? 1 : 0; }

namespace {

void request_start(int id, int ctx, const char* host, int port, int use_ssl, const char* pin, const char* data,
                   int len, web_request_cb_fn cb, int short_form, const char* boundary) {
    dmsg("web_request2(%d,%d,%s,%d) %d bytes\n", id, ctx, host ? host : "", port, len);
    if (boundary && strpbrk(boundary, "\r\n")) {
        // A line break in a header value would let the caller write further headers.
        emsg("web_request2: refusing a boundary with a line break\n");
        if (cb) cb(id, ctx, 0, 0, lang_get("Invalid request header"), nullptr);
        return;
    }
    chan* c = chan_new(1);
    if (!c) {
        imsg("Can't create web request channel - too many existing channels\n");
        if (cb) cb(id, ctx, 0, 0, lang_get("Can't create channel - too many existing channels"), nullptr);
        return;
    }
    chan_add(c);
    ncpy(c->ssl_pin, pin ? pin : "", 64);
    if (!chan_tcp_openx(c, host, port, use_ssl)) {
        imsg("failed to connect\n");
        if (cb) cb(id, ctx, 0, 0, "Could not create a socket", nullptr);
        c->to_free = 1;
        return;
    }
    // On loopback the connect is done when it returns: the request is written
    // in the next turn, without a wait for the socket to become writable. A
    // connect still under way leaves it queued, and the wait asks the kernel.
    if (!use_ssl && !c->lookup_pending && c->socket != CHAN_NO_SOCKET) tcp_room_fresh(c->socket);
    chan_printf(c, "POST %s HTTP/1.0 200\r\n", "/kestrum");
    if (!short_form) {
        chan_printf(c, "Server: %s %s\r\n", "Kestrum", KESTRUM_VERSION);
        chan_printf(c, "MIME-version: 1.0\r\n");
        if (boundary) chan_printf(c, "Content-Type: multipart/form-data; boundary=%s\r\n", boundary);
        else chan_printf(c, "Content-Type: application/x-www-form-urlencoded\r\n");
    }
    chan_printf(c, "Content-Length: %d\r\n\r\n", len);
    chan_send(c, data, len);
    chan_send(c, "\r\n", 2);
    if (W.unheld) chan_queued_is_synced(c);
    c->type = CHAN_WEB_REQUEST;
    c->web_request_id = id;
    c->web_request_ctx = ctx;
    c->web_request_cb = cb;
    c->web_request_deadline = web_request_give_up();
    c->keepalive = 1;
    c->read_cb = web_read;
    c->write_cb = chan_write;
    c->close_cb = web_close;
    // A connection made as connect returned (the loopback) takes the request
    // now, not in the next turn: the peer starts on it while this turn goes on.
    if (!use_ssl && c->connecting && c->socket != CHAN_NO_SOCKET && tcp_established(c->socket)) {
        c->connecting = 0;
        chan_write(c);
    }
}

} // namespace

void web_request2(int id, int ctx, const char* host, int port, int use_ssl, const char* data, int len,
                  web_request_cb_fn cb, int short_form, const char* boundary) {
    request_start(id, ctx, host, port, use_ssl, nullptr, data, len, cb, short_form, boundary);
}

void web_request_pinned(int id, int ctx, const char* host, int port, int use_ssl, const char* pin, const char* data,
                        int len, web_request_cb_fn cb, int short_form) {
    request_start(id, ctx, host, port, use_ssl, pin, data, len, cb, short_form, nullptr);
}

void web_request(int id, int ctx, const char* host, int port, int use_ssl, const char* text, web_request_cb_fn cb,
                 int short_form) {
    web_request2(id, ctx, host, port, use_ssl, text, text ? static_cast<int>(strlen(text)) : 0, cb, short_form,
                 nullptr);
}

void web_request_response_process(chan* c) {
    if (!c->web_request_done && c->web_request_cb)
        c->web_request_cb(c->web_request_id, c->web_request_ctx, 1, 1, c->body ? c->body : "", c);
    c->web_request_done = 1;
    c->type = CHAN_BAD;
    c->to_free = 1;
    c->keepalive = 0;
}

chan* web_close(chan* c) {
    c->to_free = 1;
    return c;
}

void web_set_num_times(int) {}
