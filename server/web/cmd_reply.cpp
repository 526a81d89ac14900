// Reply buffer, HTTP reply writer, push blocks, one-shot pages and the
// command-file reply.
#include "cmd.h"
#include "cmd_once.h"
#include "decode.h"

#include "chan.h"
#include "common.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "head_text.h"
#include "hosts.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "pair.h"
#include "safe.h"
#include "tcplib.h"
#include "timer.h"
#include "tpl.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int hprintf_len = 0;
int h_can_cache = 0;
int h_can_cache_expires = 0;
int h_no_cache = 0;
int done_chan_send = 0;
char h_filename[5000];
char h_location[5000];
int cmd_send_admin_authenticate = 0;
int cmd_refusal_status = 0; // 403 or 429: the page answered is a refusal
int hsend_failed = 0;
int is_failed_file_download = 0;
char h_content[5000] = "text/html";
const char* const http_version = "1.1";

namespace {

constexpr int buf_size_max_standard = 9500000;

char* hprintf_buf = nullptr;
int hprintf_buf_size = 0;
int hprintf_buf_size_max = buf_size_max_standard;
char* hprintf_buf_default = nullptr;
int hprintf_buf_size_default = 0;
int hprintf_len_default = 0;
char output[1100005];

// Pages hold session tokens in their links: no other site frames them, and
// no link sends them to another site in its Referer. The servers of the
// host table may frame them: a user's main window shows their groups and
// rooms in its frames. Browsers that know frame-ancestors ignore
// X-Frame-Options beside it.
const char* page_guard_lines() {
    // A server without a host table, as most are, sends the same lines on every page.
    if (!hosts)
        return "X-Frame-Options: SAMEORIGIN\r\nContent-Security-Policy: frame-ancestors 'self'\r\n"
               "Referrer-Policy: same-origin\r\n";
    static std::string lines;
    std::string ancestors = "'self'";
    for (const host* p = hosts; p; p = p->next) {
        const std::string name = hosts_name(p);
        // A name a header could misread is left out, and so is the rest once the line grows long.
        static const char* const name_chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-[]:";
        if (name.empty() || name.size() > 200 || name.find_first_not_of(name_chars) != std::string::npos) continue;
        if (ancestors.size() > 2000) break;
        char origin[300];
        nsprintf(origin, sizeof origin - 1, p->port != 80 ? " http://%s:%d" : " http://%s", name.c_str(), p->port);
        ancestors += origin;
    }
    lines.assign("X-Frame-Options: SAMEORIGIN\r\nContent-Security-Policy: frame-ancestors ");
    lines.append(ancestors);
    lines.append("\r\nReferrer-Policy: same-origin\r\n");
    return lines.c_str();
}

const char* server_line() {
    static char line[100];
    if (!line[0]) nsprintf(line, 99, "Server: %s %s\r\n", "Kestrum", mivra_program_version());
    return line;
}

int compact_version() {
    static int v = lib_version_to_int("1.5a");
    return v;
}

// The channel holds the user's update request or follows a chat room: it stays open.
bool keeps_open(const chan* c) {
    if (c->listening) return true;
    for (const chan_presence* p = c->presence; p; p = p->next)
        if (!p->talk) return true;
    return false;
}

// Every header value that came from a request or a handler, checked before any line is written.
bool header_values_ok(const char* content_type) {
    bool ok = true;
    if (!cmd_header_value_ok(h_location)) {
        wmsg("Refusing a Location header with a line break\n");
        h_location[0] = 0;
        ok = false;
    }
    if (!cmd_header_value_ok(h_filename)) {
        wmsg("Refusing an XFileName header with a line break\n");
        h_filename[0] = 0;
        ok = false;
    }
    if (!cmd_header_value_ok(content_type)) {
        wmsg("Refusing a Content-Type header with a line break\n");
        ok = false;
    }
    for (const pair* p = cmd_cookies(); p; p = p->next)
        if (!cmd_header_value_ok(p->name) || !cmd_header_value_ok(p->value)) {
            wmsg("Refusing a cookie with a line break\n");
            ok = false;
        }
    return ok;
}

// The text of a one-shot page whose template is missing.
const char* one_shot_text(const char* page) {
    if (!strcmp(page, "toomany.htm")) return lang_get("The server is busy. Please try again later.");
    if (!strcmp(page, "badip.htm")) return lang_get("Connections from your address are not accepted.");
    if (!strcmp(page, "toomuch.htm")) return lang_get("The request is too large.");
    return "";
}

// The one-shot page for a socket about to close, as a complete response.
const char* one_shot_page(const char* page) {
    // Sent before (or instead of) reading the request: nothing says it is a desktop client's.
    cmd_browser_state();
    hclear();
    tpl_show(page);
    // Without its template (a data folder not set up yet) the page still says why.
    if (hprintf_len == 0)
        hprintf("<html><head><title>Kestrum</title></head><body>%s</body></html>\r\n", one_shot_text(page));
    return cmd_html_response(cmd_get_hbuf(), "text/html");
}

char uprintf_buf[50002];
int uprintf_len = 0;
// A piece of the block being built was refused: the block is incomplete.
bool uprintf_dropped = false;

} // namespace

int cmd_header_value_ok(const char* value) { return !value || !strpbrk(value, "\r\n"); }

int hprintf_grow(int n) {
    if (hprintf_buf_size >= hprintf_buf_size_max) return 0;
    int64_t want = 2 * (static_cast<int64_t>(hprintf_len) + n);
    if (want > hprintf_buf_size_max) want = hprintf_buf_size_max;
    if (want <= 999) want = 1000;
    int size = static_cast<int>(want);
    dmsg("growing hprintf buffer from %d to %d\n", hprintf_len, size);
    char* b = hprintf_buf_default ? static_cast<char*>(d_realloc(hprintf_buf_default, static_cast<size_t>(size) + 1))
                                  : static_cast<char*>(d_malloc(static_cast<size_t>(size) + 1));
    if (!b) return 0;
    hprintf_buf_default = b;
    hprintf_buf = b;
    hprintf_buf_size_default = size;
    hprintf_buf_size = size;
    return 1;
}

int hprint(const char* text) {
    if (!text || !*text) return 0;
    return hprint_n(text, static_cast<int64_t>(strlen(text)));
}

int hprint_n(const char* text, int64_t n) {
    if (n <= 0) return 0;
    if (n > buf_size_max_standard) return -1;
    int ni = static_cast<int>(n);
    if (hprintf_len + n > hprintf_buf_size - 2) {
        if (!hprintf_grow(ni) || hprintf_len + n > hprintf_buf_size - 2) return -1;
    }
    memcpy(hprintf_buf + hprintf_len, text, static_cast<size_t>(ni));
    hprintf_len += ni;
    hprintf_buf[hprintf_len] = 0;
    return 0;
}

char* hprint_space(int64_t* room) {
    *room = hprintf_buf ? std::max<int64_t>(0, static_cast<int64_t>(hprintf_buf_size) - 2 - hprintf_len) : 0;
    return hprintf_buf ? hprintf_buf + hprintf_len : nullptr;
}

void hprint_wrote(int64_t n) {
    if (n <= 0) return;
    hprintf_len += static_cast<int>(n);
    hprintf_buf[hprintf_len] = 0;
}

int hprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(output, 1099999, fmt, ap);
    va_end(ap);
    return hprint(output);
}

int set_hprint_buffer(char* buf, int size) {
    int was = hprintf_len;
    if (hprintf_buf == hprintf_buf_default) hprintf_len_default = hprintf_len;
    hprintf_buf = buf;
    hprintf_len = 0;
    if (buf && size > 0) buf[0] = 0;
    hprintf_buf_size = size;
    hprintf_buf_size_max = size;
    return was;
}

int set_hprint_buffer_standard() {
    hprintf_buf_size_max = buf_size_max_standard;
    if (hprintf_buf == hprintf_buf_default) return -1;
    int was = hprintf_len;
    hprintf_buf = hprintf_buf_default;
    hprintf_len = hprintf_len_default;
    hprintf_buf_size = hprintf_buf_size_default;
    return was;
}

void hclear() {
    hprintf_len = 0;
    if (hprintf_buf && hprintf_buf_size > 0) hprintf_buf[0] = 0;
    h_can_cache = 0;
    h_can_cache_expires = 0;
    h_no_cache = 0;
    done_chan_send = 0;
    cmd_send_admin_authenticate = 0;
    cmd_refusal_status = 0;
    h_filename[0] = 0;
    h_location[0] = 0;
    cmd_clear_cookies();
}

char* cmd_get_hbuf() {
    static char empty[1];
    if (!hprintf_buf) {
        empty[0] = 0;
        return empty;
    }
    hprintf_buf[hprintf_len] = 0;
    return hprintf_buf;
}

void h_set_cache(int flag) { h_can_cache = flag; }
void h_set_cache_expires(int flag) { h_can_cache_expires = flag; }
void h_set_no_cache(int flag) { h_no_cache = flag; }

int cmd_set_admin_authenticate() {
    cmd_send_admin_authenticate = 1;
    return 1;
}

void cmd_set_refusal(int status) { cmd_refusal_status = status == 429 ? 429 : 403; }

namespace {
// Pages and reply lines are UTF-8; text stored by an earlier version in
// another set is shown through Windows-1252 rather than as broken bytes.
void repair_text(const char* content_type) {
    if (strcmp(content_type, "text/html") != 0 && strcmp(content_type, "text") != 0) return;
    if (!hprintf_buf || hprintf_len <= 0 || hprintf_buf != hprintf_buf_default) return;
    if (utf8_valid(hprintf_buf, static_cast<size_t>(hprintf_len))) return;
    const std::string fixed = utf8_repair(hprintf_buf, static_cast<size_t>(hprintf_len));
    const int was = hprintf_len;
    hprintf_len = 0;
    if (hprint_n(fixed.data(), static_cast<int64_t>(fixed.size())) != 0) {
        hprintf_len = was; // no room: the reply goes as it stands
        hprintf_buf[hprintf_len] = 0;
    }
}

void hsend_to(chan* c, const char* content_type, std::string* keep) {
    if (done_chan_send || !c) return;
    done_chan_send = 1;
    cmd_form_once_answered(c, content_type, hprintf_buf, hprintf_len);
    if (!content_type) content_type = "";
    const head* hd = c->head;
    bool w = c->is_halvex_client && !(hd && hd->no_cache);
    bool compact = w && c->client_version >= compact_version();

    // A value with a line break would let request data write header lines of
    // its own; it is dropped and the connection closes after this reply so
    // that the client is not left waiting on a half-answered keep-alive.
    bool values_ok = header_values_ok(content_type);

    if (c->keepalive) {
        if (keeps_open(c)) {
            dmsg("maintaining keep-alive\n");
        } else if (!ini_true(INI_keep_client_message_connections_open)) {
            c->keepalive = 0;
            tmsg("changing client chan %d to not keep-alive\n", c->id);
        }
    }
    if (!values_ok) c->keepalive = 0;
    repair_text(content_type);

    static head_text h; // 5 KB: emptied, not made anew
    h.clear();
    if (!compact) {
        h.add("HTTP/");
        h.add(http_version);
        if (h_location[0]) {
            h.add(" 302 Object moved\r\n");
            h.addf("Location: %s\r\n", h_location);
        } else if (hsend_failed) {
            h.add(" 404 Error\r\n");
        } else if (cmd_send_admin_authenticate) {
            h.add(" 401 Unauthorized\r\n");
        } else if (cmd_refusal_status) {
            h.add(cmd_refusal_status == 429 ? " 429 Too Many Requests\r\n" : " 403 Forbidden\r\n");
        } else {
            h.add(" 200 OK\r\n");
        }
        h.add(server_line());
    }
    // What is missing now may be there on the next request: a failed reply
    // is never kept, whatever caching the file's folder allows.
    bool failed = hsend_failed != 0;
    hsend_failed = 0;
    h.add(compact ? "CL: " : "Content-Length: ");
    h.add(int_to_str(hprintf_len));
    h.add("\r\n");
    if (is_failed_file_download) {
        h.add("X-Not-Found: true\r\n");
        is_failed_file_download = 0;
    }
    tmsg("Send on chan %d. Keep alive=%d, is direct=%d\n", c->id, c->keepalive, compact ? 1 : 0);
    if (c->keepalive) h.add(compact ? "KA: 1\r\n" : "Connection: keep-alive\r\n");
    else h.add("Connection: close\r\n");
    dmsg("h_filename=[%s]\n", h_filename);
    if (h_filename[0]) h.addf("XFileName: %s\r\n", h_filename);
    if (values_ok) {
        for (const pair* p = cmd_cookies(); p; p = p->next) {
            // An emptied cookie goes from the browser; a session's ends with it.
            std::string expires;
            if (!*p->value) expires = "; expires=Thu, 01 Jan 1970 00:00:00 GMT";
            else if (!cmd_cookie_ends_with_browser(p->name))
                expires = std::string("; expires=") + lib_web_date_at(time_now() + 31536000);
            h.addf("Set-Cookie: %s=%s; path=/%s%s%s\r\n", p->name, p->value, expires.c_str(), p->extra ? "; " : "",
                   p->extra ? p->extra : "");
        }
    }
    if (!w) {
        h.add("MIME-version: 1.0\r\nDate: ");
        h.add(lib_web_date());
        h.add("\r\n");
    }
    if (cmd_send_admin_authenticate) h.addf("WWW-Authenticate: Basic realm=\"Kestrum.%s\"\r\n", mivra_domain());
    if (h_can_cache_expires && !failed) {
        h.addf("Cache-control: %s\r\n", ini_get(INI_image_cache_control));
    } else if ((failed || !h_can_cache) && !w && (h_no_cache || !(hd && hd->is_post))) {
        h.add("Pragma: no-cache\r\nCache-control: no-cache\r\n");
    }
    if (!(w && c->update_request) && cmd_header_value_ok(content_type)) {
        h.add("Content-Type: ");
        h.add(content_type);
        h.add("\r\n");
    }
    // Text replies echo request values as they stand: no browser may take them for a page.
    if (!strcmp(content_type, "text/plain")) h.add("X-Content-Type-Options: nosniff\r\n");
    if (!w) h.add(page_guard_lines());
    h.add("\r\n");

    if (keep) {
        keep->assign(h.text(), static_cast<size_t>(h.length()));
        keep->append(hprintf_buf ? hprintf_buf : "", static_cast<size_t>(hprintf_len));
        return;
    }
    // A HEAD gets the head the GET would get, its length included.
    const int body_len = hd && hd->is_head ? 0 : hprintf_len;
    if (!chan_send2(c, h.text(), h.length(), hprintf_buf, body_len)) imsg("Write overvlow in hsend %d\n", h.length());
}
} // namespace

void hsend(chan* c, const char* content_type) { hsend_to(c, content_type, nullptr); }

void hsend_kept(chan* c, const char* content_type, std::string* out) {
    if (out) hsend_to(c, content_type, out);
}

const char* cmd_html_response(const char* body, const char* content_type) {
    static char bf[5001];
    if (!body) body = "";
    if (!content_type) content_type = "text/html";
    int n = static_cast<int>(strlen(body));
    // The length announced is the length of the body that fits.
    int hl = 0;
    for (int pass = 0; pass < 2; pass++) {
        hl = nsprintf(bf, 5000,
                      "HTTP/%s 200 OK\r\nServer: %s %s\r\nDate: %s\r\nContent-Type: %s\r\n%sContent-Length: %d\r\n\r\n",
                      http_version, "Kestrum", mivra_program_version(), lib_web_date(), content_type,
                      page_guard_lines(), n);
        if (hl > 4999) hl = 4999;
        if (hl + n <= 4999) break;
        n = 4999 - hl;
    }
    memcpy(bf + hl, body, static_cast<size_t>(n));
    bf[hl + n] = 0;
    return bf;
}

void cmd_show_and_socket_shutdown(chan* c, const char* page) {
    if (!c || c->socket == CHAN_NO_SOCKET) return;
    const char* r = one_shot_page(page);
    int n = static_cast<int>(strlen(r));
    imsg("Sending and socket_shutdown on chan %d (%d bytes) (%s)\n", c->id, n, page);
    chan_write_now(c, r, n);
    c->to_free = 1;
    chan_shutdown(c, 1);
}

void cmd_show_and_close(int sock, const char* page) {
    if (sock < 0 || sock >= CHAN_NO_SOCKET) return;
    const char* r = one_shot_page(page);
    int n = static_cast<int>(strlen(r));
    imsg("Sending and closing on sock %d (%d bytes) (%s)\n", sock, n, page);
    tcp_write(sock, r, n);
    socket_soft_close(sock);
}

void cmd_show_data_and_close(int sock, const char* text) {
    if (sock < 0 || sock >= CHAN_NO_SOCKET || !text) return;
    tcp_write(sock, text, static_cast<int>(strlen(text)));
    socket_soft_close(sock);
}

void cmd_do_send() {
    char path[5000];
    file_work2(path, "kestrum.reply");
    // Created anew and private: the reply may carry what a command printed about users.
    unlink(path);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        emsg("Can't create %s\n", path);
        return;
    }
    close(fd);
    MFILE* f = mem_fopen(path, "wb");
    if (!f) {
        emsg("Can't open %s\n", path);
        return;
    }
    if (hprintf_len > 0) mem_fwrite(cmd_get_hbuf(), 1, static_cast<size_t>(hprintf_len), f);
    mem_fclose(&f);
}

void cmd_reply_free() {
    if (hprintf_buf_default) d_free(hprintf_buf_default);
    hprintf_buf_default = nullptr;
    hprintf_buf = nullptr;
    hprintf_buf_size = hprintf_buf_size_default = 0;
    hprintf_buf_size_max = buf_size_max_standard;
    hprintf_len = hprintf_len_default = 0;
    cmd_clear_cookies();
    cmd_free();
}

void cmd_full_free() {
    cmd_reply_free();
    cmd_free_popup_sub_cache();
    cmd_file_cache_clear();
}

// ---- Push blocks ----

int uprintf(const char* fmt, ...) {
    static char piece[50001];
    va_list ap;
    va_start(ap, fmt);
    int n = nvsprintf(piece, 50000, fmt, ap);
    va_end(ap);
    if (n > 49999) n = 49999;
    if (n < 0 || n + uprintf_len > 49998) {
        uprintf_dropped = true;
        return -1;
    }
    memcpy(uprintf_buf + uprintf_len, piece, static_cast<size_t>(n));
    uprintf_len += n;
    uprintf_buf[uprintf_len] = 0;
    return 0;
}

int uprintf_send(chan* c) {
    // A block missing some of its lines would be read as a different event: it is not sent.
    if (uprintf_dropped) {
        wmsg("Dropping an incomplete push block for chan %d (%d characters kept)\n", c ? c->id : 0, uprintf_len);
        uprintf_dropped = false;
        uprintf_len = 0;
        return 0;
    }
    // Reply lines are UTF-8: text an earlier version stored in another set goes through Windows-1252.
    std::string fixed;
    const char* body = uprintf_buf;
    int body_len = uprintf_len;
    if (!utf8_valid(uprintf_buf, static_cast<size_t>(uprintf_len))) {
        fixed = utf8_repair(uprintf_buf, static_cast<size_t>(uprintf_len));
        body = fixed.data();
        body_len = static_cast<int>(fixed.size());
    }
    head_text h;
    h.addf("HTTP/%s 200 OK\r\n", http_version);
    h.add(server_line());
    h.add("MivraMessage: true\r\n");
    if (c->keepalive) h.add("Connection: keep-alive\r\n");
    h.addf("Content-Length: %d\r\n\r\n", body_len);
    if (!chan_send(c, h.text(), h.length())) {
        imsg("Write overvlow in Usend %d\n", h.length());
        uprintf_len = 0;
        return 0;
    }
    if (body_len > 0 && !chan_send(c, body, body_len)) {
        imsg("Write overvlow in Usend2 %d\n", h.length());
        uprintf_len = 0;
        return 0;
    }
    uprintf_len = 0;
    return 1;
}
