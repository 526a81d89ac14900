// Hand-off logins from and to other web programs, and cookie logins through
// the authentication processes.
#include "cmd_auto_login.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_login.h"
#include "cmd_login_page.h"
#include "cmd_wait.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "popauth.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_pass.h"
#include "user_remember.h"
#include "user_rights.h"
#include "wild.h"
#include "xlate.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int TEXT_MAX = 4999;
constexpr int SWEEP_MAX = 999;

bool has_socket(const chan* c) { return c && c->socket != CHAN_NO_SOCKET; }

void login_page(chan* c, const char* message) {
    if (message) tpl_set("message", message);
    cmd_login(c);
}

// A reference names a file of the work folder: no folder part, one of the
// hand-off prefixes.
bool reference_ok(const char* ref) {
    if (strlen(ref) <= 2 || strstr(ref, "..") || strpbrk(ref, "\\/")) return false;
    return !strnicmp2(ref, "pf_") || !strnicmp2(ref, "p_") || !strnicmp2(ref, "sv");
}

// The Unix account named by auto_login_user, -1 when none is set or known.
int handoff_owner() {
    const char* owner = ini_get(INI_auto_login_user);
    return *owner ? lib_unix_uid(owner) : -1;
}

// Files written for this server: its own, or those of the account another
// program (the sign-on CGI) runs as.
bool trusted_owner(uid_t owner) {
    const int other = handoff_owner();
    return owner == geteuid() || (other >= 0 && owner == static_cast<uid_t>(other));
}

// Takes the hand-off file ref of the work folder: its first line, cut at
// its first CR or LF, into line, and the file is removed. Only a private
// regular file of a trusted owner, at most 900 s old, is read; any other is
// removed unread (a link itself, never what it points to). Null when the
// line was read, else the (translated) refusal.
const char* take_handoff(const char* ref, char* line) {
    static char why[5000];
    line[0] = 0;
    if (!reference_ok(ref)) {
        nsprintf(why, TEXT_MAX, lang_getf("Invalid pass-file name (%s)"), lib_script_fix(ref));
        return why;
    }
    char path[5000];
    file_work2(path, ref);
    nstrcat(path, ".tmp", TEXT_MAX);
    nsprintf(why, TEXT_MAX, lang_getf("Can't find pass-file (%s)"), lib_script_fix(ref));
    struct stat sb;
    if (lstat(path, &sb) != 0) return why;
    // Anyone else's file, or one others could read, may not vouch for a user.
    if (!S_ISREG(sb.st_mode) || !trusted_owner(sb.st_uid) || (sb.st_mode & 077)) {
        imsg("Hand-off file %s refused: not a private file of this server's user\n", path);
        mem_remove(path);
        return why;
    }
    if (sb.st_mtime < time_now() - AUTO_LOGIN_MAX_AGE) {
        mem_remove(path);
        ncpy(why, lang_get("Password file too old"), TEXT_MAX);
        return why;
    }
    MFILE* f = mem_fopen(path, "r");
    if (!f) return why;
    if (!mem_fgets(line, TEXT_MAX + 1, f)) line[0] = 0;
    mem_fclose(&f);
    mem_remove(path);
    line[strcspn(line, "\r\n")] = 0;
    if (*line) return nullptr;
    ncpy(why, lang_get("No password in pass-file"), TEXT_MAX);
    return why;
}

// "$(server)" in the web reference stands for the domain setting.
void put_domain(char* ref) {
    static const char marker[] = "$(server)";
    char* at = strstr(ref, marker);
    if (!at) return;
    char rest[5000];
    ncpy(rest, at + sizeof marker - 1, TEXT_MAX);
    *at = 0;
    char bf[5000];
    nsprintf(bf, TEXT_MAX, "%s%s%s", ref, mivra_domain(), rest);
    ncpy(ref, bf, TEXT_MAX);
}

// The work folder of an entry, without a trailing '/'.
void resolve_folder(const char* folder, char* out) {
    char base[5000];
    if (!strncmp(folder, "$(workarea)", 11)) {
        file_work2(base, "");
        folder += 11;
    } else if (!strncmp(folder, "$(kestrum_path)", 15)) {
        file_root2(base, "");
        folder += 15;
    } else {
        base[0] = 0;
    }
    size_t n = strlen(base);
    while (n > 1 && base[n - 1] == '/') base[--n] = 0;
    nsprintf(out, TEXT_MAX, "%s%s", base, folder);
    n = strlen(out);
    while (n > 1 && out[n - 1] == '/') out[--n] = 0;
}

// The form value extra, URL-decoded, into out; false when it would carry a
// line break or NUL into the redirect's header.
bool form_extra(char* out) {
    const char* raw = form_find("extra");
    for (const char* p = raw; (p = strchr(p, '%')); p++)
        if (p[1] == '0' && p[2] == '0') return false;
    ncpy(out, raw, TEXT_MAX);
    unescape_url(out);
    return !strpbrk(out, "\r\n");
}

// Whether the folder takes a new file at all: the other program is installed there.
bool folder_writable(const char* folder) {
    char probe[5000];
    nsprintf(probe, TEXT_MAX, "%s/pf_kestrum001.tmp", folder);
    int fd = open(probe, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        imsg("Open %s failed: %s\n", probe, strerror(errno));
        return false;
    }
    close(fd);
    mem_remove(probe);
    return true;
}

// Whether folder is this server's own work folder (the hand-off comes back here).
bool own_work_folder(const char* folder) {
    char work[5000];
    file_work2(work, "");
    char a[PATH_MAX], b[PATH_MAX];
    return realpath(folder, a) && realpath(work, b) && !strcmp(a, b);
}

// A new private file "pf_" + 32 random hex digits holding line and a line
// feed; one for another program is given to auto_login_user when that is
// set, one this server redeems itself stays its own. Its reference into ref.
bool write_handoff(const char* folder, const char* line, char* ref) {
    char name[64];
    if (!user_random_token(name + 3, sizeof name - 3)) {
        emsg("No random bytes for a hand-off file name\n");
        return false;
    }
    memcpy(name, "pf_", 3);
    char path[5000];
    nsprintf(path, TEXT_MAX, "%s/%s.tmp", folder, name);
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        imsg("Open %s failed: %s\n", path, strerror(errno));
        return false;
    }
    const size_t len = strlen(line);
    bool ok = write(fd, line, len) == static_cast<ssize_t>(len) && write(fd, "\n", 1) == 1;
    ok = fchmod(fd, 0600) == 0 && ok;
    if (const char* owner = ini_get(INI_auto_login_user); ok && *owner && !own_work_folder(folder)) {
        const int uid = lib_unix_uid(owner);
        if (uid < 0 || fchown(fd, static_cast<uid_t>(uid), static_cast<gid_t>(-1)) != 0)
            imsg("Could not give %s to %s: %s\n", path, owner, uid < 0 ? "no such account" : strerror(errno));
    }
    ok = close(fd) == 0 && ok;
    if (!ok) {
        imsg("Writing %s failed: %s\n", path, strerror(errno));
        mem_remove(path);
        return false;
    }
    ncpy(ref, name, 63);
    return true;
}

void sweep(const char* pattern, int64_t oldest) {
    char* names[SWEEP_MAX];
    const int n = wild_find(file_work(pattern), names, SWEEP_MAX, nullptr);
    dmsg("wild-find[%s]=%d\n", pattern, n);
    for (int i = 0; i < n; i++) {
        const int64_t t = lib_file_time(names[i]);
        if (t && t < oldest) {
            imsg("File [%s] is too old - deleting\n", names[i]);
            mem_remove(names[i]);
        }
    }
    wild_free(names, n);
}

} // namespace

void cmd_auto_login(chan* c) {
    char name[5000], ref[5000];
    form_find_login_user(name);
    ncpy(ref, form_find("pass_file"), TEXT_MAX);
    bool user_file = false;
    if (!*ref && *form_find("user_file")) {
        ncpy(ref, form_find("user_file"), TEXT_MAX);
        user_file = true;
    }
    imsg("auto_login(%s,%s)\n", name, ref);
    tpl_set("user", name);
    if (!*name) return login_page(c, lang_get("No user name specified"));
    char line[5000];
    if (const char* why = take_handoff(ref, line)) return login_page(c, why);
    // A user file holds the name the web server authenticated, as sent.
    if (user_file && strcmp(line, form_find("user"))) return login_page(c, lang_get("Wrong user in user-file"));
    if (!user_file) decrypt_pass(line, name);
    if (has_socket(c) && *ini_get(INI_local_users_from) && !lib_ip_from_match(c->socket, ini_get(INI_local_users_from))) {
        OPENSSL_cleanse(line, sizeof line);
        return login_page(c, nullptr);
    }
    if (user_file) r_login_raw(c, 1, 1, 0, name, "");
    else r_login_raw(c, 0, 0, 0, name, line);
    OPENSSL_cleanse(line, sizeof line);
}

int cmd_find_auto_login(int id, char* ref, char* folder, char* extra) {
    for (int i = 0; i < ini_multi_count(INI_auto_login); i++) {
        char value[5000];
        ncpy(value, ini_get_multi(INI_auto_login, i), TEXT_MAX);
        char* save = nullptr;
        const char* sep = " \t\r\n";
        const char* num = strtok_r(value, sep, &save);
        if (!num) continue;
        char* end = nullptr;
        const long n = strtol(num, &end, 10);
        if (end == num || n != id) continue;
        const char* w2 = strtok_r(nullptr, sep, &save);
        const char* w3 = w2 ? strtok_r(nullptr, sep, &save) : nullptr;
        if (!w3) return 0;
        const char* w4 = strtok_r(nullptr, sep, &save);
        ncpy(ref, w2, TEXT_MAX);
        ncpy(folder, w3, TEXT_MAX);
        ncpy(extra, w4 ? w4 : "", TEXT_MAX);
        return 1;
    }
    return 0;
}

void cmd_send_auto_login(chan*) {
    const int id = form_find_int("n");
    imsg("cmd_send_auto_login(%d)\n", id);
    char ref[5000], folder[5000], extra[5000];
    if (!cmd_find_auto_login(id, ref, folder, extra)) return cmd_ok_langf(0, "Invalid auto-login reference(%d)", id);
    put_domain(ref);
    const char* name = cur_inf ? uinfo_user(cur_inf) : "";
    if (!name || !*name) return cmd_ok_lang(0, "Invalid User");
    if (!*user_get_pass(cur_inf)) {
        imsg("auto_login failed (password no longer in memory)\n");
        return cmd_ok_lang(0, "Transfer Failed");
    }
    char form_more[5000];
    if (!form_extra(form_more) || strpbrk(extra, "\r\n")) {
        imsg("auto_login refused: a control character in the extra text\n");
        return cmd_ok_lang(0, "The extra link text may not contain control characters");
    }
    char dir[5000];
    resolve_folder(folder, dir);
    if (!folder_writable(dir)) return cmd_ok_lang(0, "Transfer failed. Program is probably not installed on this system\n");

    // The file carries a one-time token that the login takes as the password, never the password itself.
    const int uid = uinfo_uid(cur_inf);
    char token[2 * REMEMBER_TOKEN_BYTES + 1];
    if (!user_handoff_make(uid, token, sizeof token))
        return cmd_ok_lang(0, "Transfer failed. Failed to create temporary file\n");
    char scrambled[sizeof token];
    ncpy(scrambled, token, sizeof scrambled - 1);
    encrypt_pass(scrambled, name);
    char file_ref[64];
    if (!write_handoff(dir, scrambled, file_ref)) {
        user_handoff_take(uid, token);
        OPENSSL_cleanse(token, sizeof token);
        return cmd_ok_lang(0, "Transfer failed. Failed to create temporary file\n");
    }
    OPENSSL_cleanse(token, sizeof token);

    nsprintf(h_location, TEXT_MAX, "%s?cmd=auto_login&user=%s&pass_file=%s", ref, name, file_ref);
    for (const char* more : {extra, form_more}) {
        if (!*more) continue;
        nstrcat(h_location, "&", TEXT_MAX);
        nstrcat(h_location, more, TEXT_MAX);
    }
    ncpy(h_content, "text/html", TEXT_MAX);
    h_set_no_cache(1);
    if (is_admin_cmd || is_halvex_client) return cmd_ok_langf(1, "Redirecting you to %s", h_location);
    // The page carries the link as HTML made here, its address encoded.
    char shown[5000], link[5000], message[5000];
    ncpy(shown, value_encode(h_location), TEXT_MAX);
    nsprintf(link, TEXT_MAX, "<a href=\"%s\">%s</a>", shown, shown);
    nsprintf(message, TEXT_MAX, lang_getf("Redirecting you to %s"), link);
    tpl_set("is_validated_message", "true");
    tpl_set_raw("message", message);
    tpl_show2("ok.htm");
}

void cmd_del_old_auto_logins() {
    // Names beginning "sv" belong to their writer, which removes them itself.
    const int64_t oldest = time_now() - AUTO_LOGIN_MAX_AGE;
    sweep("pf_*.tmp", oldest);
    sweep("p_*.tmp", oldest);
}

int cmd_cookie_login(chan* c) {
    // The cookie comes as the form value cmd_cookie_login, or in a hand-off
    // file named by cookie_file (which goes in any case) so that it stays out
    // of addresses.
    char cookie[5000];
    const char* why = nullptr;
    if (form_value_specified("cookie_file")) why = take_handoff(form_find("cookie_file"), cookie);
    else ncpy(cookie, form_find("cmd_cookie_login"), TEXT_MAX);
    if (!auth_is_external()) {
        OPENSSL_cleanse(cookie, sizeof cookie);
        cmd_ok_lang(0, "Must have external authenticaion process enabled for cookie login\n");
        return 1;
    }
    if (why) {
        cmd_cookie_login_failed(why);
        return 1;
    }
    const int r = cmd_cookie_login_do(c, cookie);
    OPENSSL_cleanse(cookie, sizeof cookie);
    return r;
}

int cmd_cookie_login_do(chan* c, const char* cookie) {
    tmsg("Authentication cookie found\n");
    const int n = cmd_wait_park_result(c, WAIT_AUTH, 0, d_strdup(cookie), cmd_cookie_login_finish, 0);
    const char* address = has_socket(c) ? chan_remote_ip(c) : "";
    // Refused at once: the continuation writes the failure and the request driver sends it.
    if (!auth_ex_check_que2(cookie, "", c->id, address, 1, 0, n))
        wait_command_results(c->id, n, 0, 0, lang_get("Too many pending authentications"));
    return 1;
}

int cmd_cookie_login_finish(int ok, int, int, const char*, const char* answer) {
    if (!answer) answer = "";
    if (!ok) {
        cmd_cookie_login_failed(answer);
        return 1;
    }
    char user[5000];
    ncpy(user, answer, TEXT_MAX);
    char* blank = strchr(user, ' ');
    if (!blank || blank - user < 2) {
        cmd_cookie_login_failed(answer);
        return 1;
    }
    *blank = 0;
    const char* values = blank + 1;
    tmsg("cookie_login_finish(%s,%s)\n", user, values);
    chan* c = cmd_cur_chan();
    if (!c) return 0;
    // 0 when the login waits again (the call-back to a listening client).
    return r_login_raw(c, 1, 1, 0, user, values);
}

void cmd_cookie_login_failed(const char* message) { cmd_ok_langf(0, "Cookie login failed (%s)", message ? message : ""); }
