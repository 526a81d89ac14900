// kestrum.cgi: single sign-on from a web server into kestrumsvr. The web
// server authenticates the user and runs this program once per request; it
// leaves a hand-off file in the server's work folder and redirects the
// browser to the server, which redeems the file and logs the user in.
//
// Environment (each may be missing):
//   GATEWAY_INTERFACE  must be set: the program runs only as a CGI
//   REMOTE_USER        the authenticated user
//   AUTH_PASSWORD, HTTP_AUTHORIZATION  a password, only noted as received
//   HTTP_COOKIE        the cookies, when auth_check_cookie is set
//   HTTPS              "on": the redirect goes to the server's secure port
//   KESTRUM_ROOT       prefix of /etc/kestrumsvr.ini (as the installer uses it)
//
// Hand-off file: work/pf_<32 random hex digits>.tmp, created new, 0600, no
// links followed, holding one line: the user name, or the cookie value in
// the cookie form. No password is ever written. Redirects:
//   <location>?cmd=auto_login&user=<name>&user_file=pf_<hex>
//   <location>?cmd=cmd_cookie_login&cookie_file=pf_<hex>
//
// The program is never set-user-id: it runs as the web server runs it, which
// must be the server's own account or the one its auto_login_user setting
// names (the server redeems only files of those two).
// Exit status 0 for every answer given to a web server; 1 when not run as a CGI.

#include "decode.h"
#include "dir.h"
#include "safe.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* PROGRAM = "Kestrum CGI";
constexpr const char* VERSION = "1.1k";
constexpr const char* SETTINGS_NAME = "kestrumsvr.ini";
constexpr const char* SERVER_PATH = "/cgi/kestrum.cgi";
constexpr const char* LOG_FILE = "kestrum.log";
constexpr const char* LOG_MARKER = "kestrum.logging.enabled";
constexpr int VALUE_MAX = 999;  // per-run values and settings
constexpr int LINE_MAX = 998;   // settings and template lines
constexpr int PAGE_SIZE = 100000;

struct Settings {
    char path[VALUE_MAX + 1];
    char program_name[VALUE_MAX + 1];
    char domain[VALUE_MAX + 1];
    char auth_check_cookie[VALUE_MAX + 1];
    int port;
    int port_tell;
    int ssl_port;
};

struct {
    bool logging;
    Settings ini;
    char file[VALUE_MAX + 1];     // the settings file
    char location[VALUE_MAX + 1]; // the server's address, redirects start with it
    char error[VALUE_MAX + 1];    // the text of ||message||
    char page[PAGE_SIZE + 1];
    int page_len;
} G;

void imsg_log(const char* fmt, va_list ap) {
    char text[990];
    nvsprintf(text, 989, fmt, ap);
    FILE* f = fopen(LOG_FILE, "a");
    if (!f) return;
    const time_t now = time(nullptr);
    char when[32];
    ncpy(when, ctime(&now), 24);
    fprintf(f, "%s: %s", when, text);
    fclose(f);
}

void imsg(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
void imsg(const char* fmt, ...) {
    if (!G.logging) return;
    va_list ap;
    va_start(ap, fmt);
    imsg_log(fmt, ap);
    va_end(ap);
}

// Appends to the page; a piece that does not fit whole is dropped.
void hprintf(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
void hprintf(const char* fmt, ...) {
    static char piece[PAGE_SIZE];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(piece, PAGE_SIZE - 1, fmt, ap);
    va_end(ap);
    const int n = static_cast<int>(strlen(piece));
    if (G.page_len + n > PAGE_SIZE - 2) return;
    memcpy(G.page + G.page_len, piece, static_cast<size_t>(n) + 1);
    G.page_len += n;
}

int hprintf_len() { return G.page_len; }

void hsend() {
    printf("Content-Length: %d\n\n", hprintf_len());
    fwrite(G.page, 1, static_cast<size_t>(G.page_len), stdout);
}

void set_error(const char* fmt, ...) KESTRUM_PRINTF(1, 2);
void set_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(G.error, VALUE_MAX, fmt, ap);
    va_end(ap);
}

const char* env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// Every byte but letters, digits, '.' and '_' as %XX.
void url_encode(const char* text, char* out, int n) {
    static const char hex[] = "0123456789ABCDEF";
    int len = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        const bool plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
                           *p == '.' || *p == '_';
        if (len + (plain ? 1 : 3) > n) break;
        if (plain) {
            out[len++] = static_cast<char>(*p);
        } else {
            out[len++] = '%';
            out[len++] = hex[*p >> 4];
            out[len++] = hex[*p & 15];
        }
    }
    out[len] = 0;
}

// Whether the authorization header carries a password; the user name in it
// is only logged. Neither is kept.
bool decode_basic(const char* header) {
    const char* basic = strstr(header, "Basic");
    if (!basic) return false;
    const size_t len = strlen(basic);
    if (len < 8 || len > 200) return false;
    char decoded[1000];
    const int n = decode_base64(basic + 6, decoded);
    if (n < 0 || n > VALUE_MAX) return false;
    decoded[n] = 0;
    char* colon = strchr(decoded, ':');
    char name[201];
    ncpy(name, decoded, 200);
    if (colon) name[colon - decoded <= 200 ? colon - decoded : 200] = 0;
    imsg("Basic authorization for (%s)\n", name);
    const bool found = colon && colon[1];
    memset(decoded, 0, sizeof decoded);
    return found;
}

void read_value(Settings* s, const char* name, const char* value) {
    if (!stricmp(name, "path")) ncpy(s->path, value, VALUE_MAX);
    else if (!stricmp(name, "program_name")) ncpy(s->program_name, value, VALUE_MAX);
    else if (!stricmp(name, "domain")) ncpy(s->domain, value, VALUE_MAX);
    else if (!stricmp(name, "auth_check_cookie")) ncpy(s->auth_check_cookie, value, VALUE_MAX);
    else if (!stricmp(name, "port") && atoi(value) > 0) s->port = atoi(value);
    else if (!stricmp(name, "port_tell")) s->port_tell = atoi(value);
    else if (!stricmp(name, "ssl_port") && atoi(value) > 0) s->ssl_port = atoi(value);
}

// The server's settings file below KESTRUM_ROOT; builds the location. False
// with the error text set when the start cannot go on.
bool read_ini() {
    char root[VALUE_MAX + 1];
    ncpy(root, env("KESTRUM_ROOT"), VALUE_MAX);
    for (size_t n = strlen(root); n > 0 && root[n - 1] == '/'; n--) root[n - 1] = 0;
    nsprintf(G.file, VALUE_MAX, "%s/etc/%s", root, SETTINGS_NAME);
    FILE* f = fopen(G.file, "r");
    if (!f) {
        set_error("Can't find/read [%s]", G.file);
        return false;
    }
    Settings& s = G.ini;
    memset(&s, 0, sizeof s);
    ncpy(s.program_name, "Kestrum", VALUE_MAX);
    s.port = 8132;
    s.ssl_port = 8133;
    char line[LINE_MAX + 1];
    while (fgets(line, sizeof line, f)) {
        const size_t end = strcspn(line, " \t\r\n");
        if (line[end] != ' ' && line[end] != '\t') continue;
        line[end] = 0;
        char* value = line + end + 1;
        value[strcspn(value, "\r\n")] = 0;
        if (*value) read_value(&s, line, value);
    }
    fclose(f);
    if (s.port_tell > 0) s.port = s.port_tell;
    if (!*s.domain) {
        set_error("Can't find domain setting in %s", G.file);
        return false;
    }
    if (!*s.path) {
        set_error("Can't find path setting in %s", G.file);
        return false;
    }
    if (!stricmp(env("HTTPS"), "on")) nsprintf(G.location, VALUE_MAX, "https://%s:%d%s", s.domain, s.ssl_port, SERVER_PATH);
    else if (s.port == 80) nsprintf(G.location, VALUE_MAX, "http://%s%s", s.domain, SERVER_PATH);
    else nsprintf(G.location, VALUE_MAX, "http://%s:%d%s", s.domain, s.port, SERVER_PATH);
    return true;
}

// The value of the cookie called name (case-blind), "" when there is none.
void cookie_find(const char* header, const char* name, char* value) {
    char copy[VALUE_MAX + 1];
    ncpy(copy, header, VALUE_MAX);
    value[0] = 0;
    char* save = nullptr;
    for (char* piece = strtok_r(copy, " ;,\r\n", &save); piece; piece = strtok_r(nullptr, " ;,\r\n", &save)) {
        char* eq = strchr(piece, '=');
        if (!eq) continue;
        *eq = 0;
        if (!stricmp(piece, name)) {
            ncpy(value, eq + 1, VALUE_MAX);
            return;
        }
    }
}

// A new private hand-off file holding line; its reference ("pf_" and 32 hex
// digits) into ref (at least 36 bytes). False with the error text set.
bool lib_mktemp(const char* line, char* ref) {
    for (int attempt = 0; attempt < 8; attempt++) {
        unsigned char bytes[16];
        if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) break;
        static const char hex[] = "0123456789abcdef";
        memcpy(ref, "pf_", 3);
        for (size_t i = 0; i < sizeof bytes; i++) {
            ref[3 + 2 * i] = hex[bytes[i] >> 4];
            ref[4 + 2 * i] = hex[bytes[i] & 15];
        }
        ref[3 + 2 * sizeof bytes] = 0;
        char path[2 * VALUE_MAX + 64];
        nsprintf(path, sizeof path - 1, "%s/work/%s.tmp", G.ini.path, ref);
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        const size_t len = strlen(line);
        bool ok = write(fd, line, len) == static_cast<ssize_t>(len) && write(fd, "\n", 1) == 1;
        ok = close(fd) == 0 && ok;
        if (ok) return true;
        unlink(path);
        break;
    }
    if (errno == EEXIST)
        set_error("Login failed. Failed to create temporary file. Probably too many existing files in %s/work\n",
                  G.ini.path);
    else
        set_error("Login failed. Failed to create temporary file. Probable cause is directory %s/work does not exist, "
                  "or this CGI does not have write access to that directory.\n",
                  G.ini.path);
    return false;
}

// The first occurrence of key in line replaced by value.
void replace_first(char* line, int n, const char* key, const char* value) {
    char* at = strstr(line, key);
    char rest[LINE_MAX + 1];
    ncpy(rest, at + strlen(key), LINE_MAX);
    *at = 0;
    char out[LINE_MAX + VALUE_MAX + 2];
    nsprintf(out, sizeof out - 1, "%s%s%s", line, value, rest);
    ncpy(line, out, n);
}

void tpl_show(const char* name) {
    char path[2 * VALUE_MAX + 64];
    nsprintf(path, sizeof path - 1, "%s/tpl/%s", G.ini.path, name);
    FILE* f = fopen(path, "r");
    if (!f) {
        hprintf("<html>Can't find/read [%s]</html>", path);
        return;
    }
    char line[LINE_MAX + 1];
    while (fgets(line, sizeof line, f)) {
        const char* shown = line;
        if (line[0] == '#') {
            if (line[1] != '#') continue;
            shown = line + 1;
        }
        char bf[LINE_MAX + VALUE_MAX + 2];
        ncpy(bf, shown, sizeof bf - 1);
        if (strstr(bf, "||program_name||")) replace_first(bf, sizeof bf - 1, "||program_name||", G.ini.program_name);
        else if (strstr(bf, "||message||")) replace_first(bf, sizeof bf - 1, "||message||", G.error);
        hprintf("%s", bf);
    }
    fclose(f);
}

// The page to show after the redirect was printed, or the error page.
const char* sign_on(const char* user, const char* cookies) {
    if (*G.ini.auth_check_cookie) {
        char value[VALUE_MAX + 1], ref[64];
        cookie_find(cookies, G.ini.auth_check_cookie, value);
        if (!*value) {
            set_error("No cookie found - the cookie [%s] should be set when visiting this page.", G.ini.auth_check_cookie);
            imsg("%s\n", G.error);
            return "cgi_error.htm";
        }
        imsg("cookie found (%s)\n", G.ini.auth_check_cookie);
        const bool made = lib_mktemp(value, ref);
        memset(value, 0, sizeof value);
        if (!made) {
            imsg("%s\n", G.error);
            return "cgi_error.htm";
        }
        printf("Location: %s?cmd=cmd_cookie_login&cookie_file=%s\n", G.location, ref);
        return "cgi_ok.htm";
    }
    if (!*user) {
        set_error("No user found - your web server must be set up to require non-anonymous basic authentication");
        imsg("%s\n", G.error);
        return "cgi_error.htm";
    }
    char ref[64];
    if (!lib_mktemp(user, ref)) {
        imsg("%s\n", G.error);
        return "cgi_error.htm";
    }
    char name[3 * VALUE_MAX + 1];
    url_encode(user, name, 3 * VALUE_MAX);
    printf("Location: %s?cmd=auto_login&user=%s&user_file=%s\n", G.location, name, ref);
    return "cgi_ok.htm";
}

} // namespace

int main(int argc, char** argv) {
    G.logging = access(LOG_MARKER, F_OK) == 0;
    imsg("Starting %s Version %s (Built on %s at %s)\n", PROGRAM, VERSION, __DATE__, __TIME__);
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-version")) {
            printf("%s Version %s (Built on %s at %s)\n", PROGRAM, VERSION, __DATE__, __TIME__);
            return 0;
        }
    }
    // Run by hand it would act on a caller's environment as a web server's.
    if (!getenv("GATEWAY_INTERFACE")) {
        fprintf(stderr, "kestrum.cgi: run by a web server as a CGI program (GATEWAY_INTERFACE is not set)\n");
        return 1;
    }
    signal(SIGPIPE, SIG_IGN);
    signal(SIGFPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    signal(SIGABRT, SIG_IGN);

    char user[VALUE_MAX + 1], cookies[VALUE_MAX + 1];
    ncpy(user, env("REMOTE_USER"), VALUE_MAX);
    ncpy(cookies, env("HTTP_COOKIE"), VALUE_MAX);
    imsg("user= (%s)\n", user);
    // The password is not needed: the hand-off names the user only.
    if (*env("AUTH_PASSWORD") || decode_basic(env("HTTP_AUTHORIZATION"))) imsg("password received for (%s)\n", user);
    else imsg("no password received for (%s)\n", user);

    printf("Pragma: no-cache\n");
    printf("Content-type: text/html\n");
    if (!read_ini()) {
        imsg("Initialisation Failed (%s)\n", G.error);
        hprintf("<html>%s<html>", G.error);
        hsend();
        return 0;
    }
    tpl_show(sign_on(user, cookies));
    hsend();
    return 0;
}
