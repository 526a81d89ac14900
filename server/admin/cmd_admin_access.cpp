// The admin path: HTTP Basic login against admin.dat, the address filter,
// the lockout after repeated failures and the first-run password pages.
#include "cmd_admin.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_config.h"
#include "common.h"
#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "mivra.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_pass.h"
#include "web.h"
#include "xlate.h"

#include <cerrno>
#include <crypt.h>
#include <cstring>
#include <string>

namespace {

// The crypt(3) hash of the administrator password; null until read or set.
char* cached_hash = nullptr;
// An older admin.dat held the password scrambled under this key word.
const char* const OLD_KEY = "qopel";
constexpr const char* FAIL_NAME = "admin"; // the failed-login key: address, blank, path word

void set_cached(char* hash) {
    if (cached_hash) d_free(cached_hash);
    cached_hash = hash;
}

std::string password_file() { return file_root("admin.dat"); }

// admin.dat is there but its last read failed: no first run, no login.
bool unreadable = false;

// The first line of admin.dat, without its line end. A file the server
// cannot read (one root wrote for itself) is logged once, with the reason.
std::string read_first_line() {
    char* data = nullptr;
    int64_t len = 0;
    const std::string path = password_file();
    errno = 0;
    if (!lib_file_read(path.c_str(), &data, &len)) {
        const int err = errno;
        const bool was = unreadable;
        unreadable = lib_exists(path.c_str()) != 0;
        if (unreadable && !was)
            emsg("Can't read %s (%s): administration logins are refused until the server's user can read it\n",
                 path.c_str(), err ? strerror(err) : "read failed");
        return "";
    }
    unreadable = false;
    std::string line(data, static_cast<size_t>(len));
    d_free(data);
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.size() > 4999) line.resize(4999);
    return line;
}

bool loopback(chan* c) {
    const char* ip = lib_ip(c->socket == CHAN_NO_SOCKET ? -1 : c->socket);
    return !strcmp(ip, "127.0.0.1") || !strcmp(chan_remote_ip(c), "::1");
}

bool is_ssl(const chan* c) { return c->ssl != nullptr; }

// The first-run pages and Basic on the plain port answer only loopback and admin_from.
bool from_admin_address(chan* c) { return loopback(c) || lib_ip_from_match(c->socket, ini_get(INI_admin_from)); }

// The typed password against the stored hash; an older scrambled value
// matches once and is replaced by a hash.
bool password_matches(const char* typed) {
    if (!cached_hash || !typed[0]) return false;
    if (uinfo_text_is_hash(cached_hash)) {
        crypt_data* cd = static_cast<crypt_data*>(d_malloc(sizeof(crypt_data)));
        bool ok = uinfo_hash_matches(cached_hash, typed, cd);
        explicit_bzero(cd, sizeof(crypt_data));
        d_free(cd);
        return ok;
    }
    std::string old = cached_hash;
    decrypt_pass(old.data(), OLD_KEY);
    bool ok = old == typed;
    explicit_bzero(old.data(), old.size());
    if (ok) {
        wmsg("Replacing the older administrator password in admin.dat by its hash\n");
        cmd_admin_save_password(typed);
    }
    return ok;
}

// A changing command must be a POST sent from one of this server's own pages.
bool same_origin(chan* c) { return c->head && c->head->origin[0] && !cmd_origin_foreign(c); }

// Words that change something: the manager actions, stopping, and the
// saving, deleting, adding and setting words of the administration pages.
// Reports and pages are read with GET.
bool is_changing(const char* word) {
    if (!word[0]) return false;
    for (const manager_cmd* m = manager_cmds; m->cmd; m++)
        if (!strcmp(word, m->cmd)) return m->kind == 1;
    if (!strcmp(word, "exit")) return true;
    for (const char* part : {"save", "delete", "_add", "set_", "register", "clear", "reload"})
        if (strstr(word, part)) return true;
    const size_t n = strlen(word);
    if (n > 4 && !strcmp(word + n - 4, "_set")) return true; // rows of a page saved
    return !strncmp(word, "r_", 2); // the answers of forms
}

// The word, or a command named by a button's field, or the user list's
// adding buttons, changes something.
bool request_changes(const char* word) {
    if (is_changing(word)) return true;
    bool changes = false;
    form_for_each_pair([&](const char* name, const char* value) {
        if ((cmd_word_known(name) && is_changing(name)) || (!strcmp(name, "change_page") && !strncmp(value, "add_", 4)))
            changes = true;
    });
    return changes;
}

void show_password_form(const char* message) {
    if (message) tpl_set("message", lang_get(message));
    tpl_set("admin_user", ini_get(INI_admin_user));
    tpl_show("admin.htm");
}

} // namespace

int cmd_secure_or_loopback(chan* c) { return is_ssl(c) || loopback(c); }

void cmd_web_admin_free() { set_cached(nullptr); }

void cmd_web_admin_load_password() {
    std::string line = read_first_line();
    if (!line.empty()) set_cached(d_strdup(line.c_str()));
    explicit_bzero(line.data(), line.size());
}

int cmd_admin_save_password(const char* password) {
    char* hash = uinfo_password_hash(password);
    if (!hash) return 0;
    std::string text = std::string(hash) + "\n";
    set_cached(hash);
    // Owner only, replaced whole.
    return ini_file_replace(password_file().c_str(), text.c_str(), static_cast<int64_t>(text.size()));
}

int cmd_web_admin_decode_basic(const char* value, char* user, char* pass) {
    user[0] = pass[0] = 0;
    const char* b = value ? strstr(value, "Basic") : nullptr;
    if (!b) return 0;
    size_t n = strlen(b);
    if (n > 200 || n < 8) return 0;
    char out[5000];
    int len = decode_base64(b + 6, out);
    if (len < 1 || len > 4999) return 0;
    out[len] = 0;
    char* colon = strchr(out, ':');
    if (colon) *colon = 0;
    ncpy(user, out, 4999);
    ncpy(pass, colon ? colon + 1 : "", 4999);
    explicit_bzero(out, sizeof out);
    return 1;
}

int cmd_web_admin_check(chan* c, int quiet) {
    if (!cached_hash) cmd_web_admin_load_password();
    bool no_users = users_num_total_local() == 0;
    if (no_users && !cached_hash && !unreadable) {
        // First run: only from this machine or admin_from, so no stranger sets the password.
        if (quiet) return 0;
        if (!from_admin_address(c)) {
            cmd_set_refusal(403);
            cmd_ok(0, cmd_admin_ip_wrong(c));
        } else {
            show_password_form(nullptr);
        }
        return 0;
    }
    const char* ip = chan_remote_ip(c);
    if (quiet ? 0 : pass_fail_recent(ip, FAIL_NAME)) {
        cmd_set_refusal(429);
        cmd_ok(0, "Too many recent failed logins. Try again in 10 minutes or restart the server.");
        return 0;
    }
    if (!no_users && !lib_ip_from_match(c->socket, ini_get(INI_admin_from))) {
        if (!quiet) {
            cmd_set_refusal(403);
            cmd_ok(0, cmd_admin_ip_wrong(c));
        }
        return 0;
    }
    // The password travels in clear on the plain port: only from this machine.
    if (!is_ssl(c) && !loopback(c)) {
        if (!quiet) {
            cmd_set_refusal(403);
            cmd_ok(0, "The administration pages are reached on the secure port");
        }
        return 0;
    }
    int ok = 0;
    const head* h = c->head;
    char user[5000], pass[5000];
    if (h && h->authorization && cmd_web_admin_decode_basic(h->authorization, user, pass)) {
        ok = !strcmp(user, ini_get(INI_admin_user)) && password_matches(pass);
        if (!ok && !strcmp(user, ini_get(INI_admin_user))) {
            // A password changed from the command line counts at once.
            cmd_web_admin_load_password();
            ok = password_matches(pass);
        }
        if (!ok && !quiet) pass_fail_add(ip, FAIL_NAME);
        explicit_bzero(pass, sizeof pass);
    }
    if (!quiet) tmsg("admin auth_ok=%d\n", ok);
    if (!ok && !quiet) {
        cmd_set_admin_authenticate();
        tpl_show("admin_fail.htm");
    }
    return ok;
}

void cmd_web_admin(chan* c) {
    mivra_set_cmd("web_admin");
    cmd_tpl_standard_set();
    char word[5000];
    ncpy(word, form_find("cmd"), 4999);
    if (cmd_web_admin_check(c, 0)) {
        // A cross-site POST is refused whatever it asks.
        bool post = c->head && c->head->is_post;
        if ((post && !same_origin(c)) || (!post && request_changes(word))) {
            is_admin_cmd = 1;
            cmd_ok(0, "Changes are made with a form of this server's pages");
        } else {
            is_admin_cmd = 1;
            isroot = 1;
            tpl_set("root", "true");
            tpl_set("vref", "admin?");
            tpl_set("admin_program", "admin");
            if (!process_no_user_commands(c, word) && !process_any_user_commands(c, word) &&
                !process_local_user_commands(c, word)) {
                dmsg("processed nothing\n");
                if (users_num_total_local() == 0) tpl_set("is_first_time", "true");
                cmd_quick_config(c);
            }
        }
        is_admin_cmd = 0;
        isroot = 0;
    }
    if (!c->waiting) hsend(c, "text/html");
}

void cmd_admin_set_password(chan* c) {
    // A password set from the command line but not yet read counts.
    if (!cached_hash) cmd_web_admin_load_password();
    if (users_num_total_local() != 0 || cached_hash || unreadable || !c || !from_admin_address(c) || !c->head ||
        !c->head->is_post || !same_origin(c)) {
        tpl_show("admin_fail.htm");
        return;
    }
    const char* p1 = form_find("password");
    if (strcmp(p1, form_find("password2")) != 0) {
        show_password_form("Password confirmation did not match password");
        return;
    }
    if (!p1[0]) {
        show_password_form("Enter a password");
        return;
    }
    if (!cmd_admin_save_password(p1)) {
        cmd_okf(0, "Failed to save password to file %s\n", "admin.dat");
        return;
    }
    tpl_show("admin2.htm");
}

const char* cmd_admin_ip_wrong(chan* c) {
    const char* ip = c ? chan_remote_ip(c) : "";
    // Which folder holds the settings is not told to a stranger.
    return stringf("Administrator commands can't be performed from your ip address [%s]. To fix this, edit %s and "
                   "change the admin_from line to \"admin_from %s\" then reload the server using \"%s -reload\"",
                   ip, "kestrumsvr.ini", ip, "kestrumsvr");
}
