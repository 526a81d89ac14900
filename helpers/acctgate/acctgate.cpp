// acctgate: an external authentication process for kestrumsvr that checks
// and edits Unix passwd, shadow and group files (or an htpasswd file).
//
// Protocol: one request a line on standard input (at most 1023 characters,
// ended by a line feed), one reply line on standard output for each, flushed
// at once. Words end at a blank, tab, carriage return or line feed outside
// double quotes; a quote toggles quoting and stays part of the word.
//
//   check <user> <pass>        +OK <user> config <uid> <info>   | -ERR ...
//   lookup <user>              +OK <user> config <uid> <info>   | -ERR <user> not found
//   set <user> <pass>|(NULL) [label="value"]...
//                              +OK <user> added successfully    | -ERR ...
//   del <user>                 +OK <user> deleted               | -ERR ...
//   search <text> [-from n] [-max m]
//                              +DATA <name><domain> <info> per match, then
//                              +OK Search complete <found> items found out of <counted>
//   version                    +OK Acctgate 2.0h
//   help                       +DATA lines, then +OK done
//   exit | quit                no reply; the program ends
//
// <user> is the lower-case user part and the domain part ("@..." as given,
// or "@" and the `domain` setting). <info> is fwd="..." from ~/.forward
// followed by the line of ~/.acctgate_info. A start-up failure is one line
// "-DEAD ..." and exit status 1.
//
// Settings come from <program name>.ini in the -path folder (the current
// folder without it); when the caller is not root, -path and commands on the
// command line are refused and the settings come from the fixed folder.

#include "ualib.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef ACCTGATE_CONFIG_DIR
#define ACCTGATE_CONFIG_DIR "/usr/local/kestrum"
#endif

namespace {

const char kVersion[] = "2.0h";

enum Setting {
    S_USER_GROUP,
    S_USER_HOME,
    S_USER_BASEID,
    S_USER_SHELL,
    S_LOGLEVEL,
    S_DEBUG,
    S_DOMAIN,
    S_PASSWD_FILE,
    S_SHADOW_FILE,
    S_GROUP_FILE,
    S_NOSHADOW,
    S_GROUP_CHAR,
    S_PASSWD_CHAR,
    S_LOWERBOUND_UID,
    S_CHANGES_PROCESS,
    S_CHANGES_RETRIES,
    S_CRYPT_TYPE,
    S_HTPASSWD,
};

const ini_entry kSettings[] = {
    {"user_group", "<UID>"},
    {"user_home", "/home"},
    {"user_baseid", "500"},
    {"user_shell", "/bin/bash"},
    {"loglevel", "info"},
    {"debug", "false"},
    {"domain", ""},
    {"passwd_file", "/etc/passwd"},
    {"shadow_file", "/etc/shadow"},
    {"group_file", "/etc/group"},
    {"noshadow", "false"},
    {"group_char", "x"},
    {"passwd_char", "x"},
    {"lowerbound_uid", "1000"},
    {"changes_process", ""},
    {"changes_retries", "10"},
    {"crypt_type", "NORMAL"},
    {"htpasswd", "false"},
    {"", ""},
};

struct {
    ini_table ini;
    bool shadow = true;
    bool htpasswd = false;
    bool failed = false; // some reply was a refusal
} g;

const std::string& setting(Setting s) { return ini_value(g.ini, s); }
int setting_int(Setting s) { return atoi(setting(s).c_str()); }

void reply(const char* fmt, ...) UA_PRINTF(1, 2);
void reply(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stdout, fmt, ap);
    va_end(ap);
    fflush(stdout);
    if (fmt[0] == '-') g.failed = true;
}

// Puts a built temporary file in place, or leaves the file as it was;
// either way the file is unlocked. False when nothing was replaced.
bool finish(UaFile* f, bool built, const std::string& tmp) {
    if (!built) {
        ua_unlock(f);
        return false;
    }
    return ua_unlock(f, tmp) != 0;
}

int today() { return static_cast<int>(time(nullptr) / 86400); }

// uid 0 is never an account of this helper, whatever lowerbound_uid says.
bool below_bound(int uid) { return uid == 0 || uid < setting_int(S_LOWERBOUND_UID); }

struct Who {
    std::string user, domain;
    std::string shown() const { return user + domain; }
};

Who split_user(const std::string& text) {
    Who w;
    ua_stripname(text, w.user, w.domain);
    if (w.domain.empty() && !setting(S_DOMAIN).empty()) w.domain = "@" + setting(S_DOMAIN);
    return w;
}

// ---- home directories

bool is_sep(char c) { return c == '/' || c == '\\'; }

// Position of a $HASH token that starts at i, or 0 when there is none.
int token_at(const std::string& v, size_t i) {
    if (i == 0 || !is_sep(v[i - 1])) return 0;
    for (int n : {1, 2}) {
        const std::string tok = "$HASH" + std::to_string(n);
        if (v.compare(i, tok.size(), tok) != 0) continue;
        const size_t after = i + tok.size();
        if (after == v.size() || is_sep(v[after])) return n;
    }
    return 0;
}

std::string hash_user_home(const std::string& user) {
    const std::string& v = setting(S_USER_HOME);
    std::string out;
    for (size_t i = 0; i < v.size();) {
        const int tok = token_at(v, i);
        if (tok == 0) {
            out += v[i++];
            continue;
        }
        const char first = user.empty() ? '_' : user[0];
        out += first;
        if (tok == 2) {
            out += '/';
            out += user.size() > 1 ? user[1] : first;
        }
        i += 6;
    }
    return out;
}

std::string user_path(const std::string& user) { return hash_user_home(user) + "/" + user + "/"; }

// The folder every home must lie strictly under: user_home before its first token.
std::string home_base() {
    const std::string& v = setting(S_USER_HOME);
    for (size_t i = 0; i < v.size(); ++i)
        if (token_at(v, i)) return v.substr(0, i);
    return v;
}

// ---- info files

std::string getinfo(const std::string& home, uid_t uid) {
    std::string info;
    const std::string safe = ua_under(home, home_base());
    if (safe.empty()) {
        dmsg("Home '%s' is not under user_home, no info read", home.c_str());
        return info;
    }
    if (access(safe.c_str(), F_OK) != 0) return info;
    const int fd = ua_home_open(safe);
    if (fd < 0) return info;
    std::string text;
    if (ua_home_read(fd, safe, ".forward", uid, 65536, text) == 1) {
        std::string fwd;
        for (char c : text)
            if (c != '\r' && c != '\n') fwd += c;
        const size_t first = fwd.find_first_of("; ,");
        if (first != std::string::npos) {
            const char sep = fwd[first];
            for (auto& c : fwd)
                if (c == sep) c = ',';
        }
        info = "fwd=\"" + fwd + "\" ";
        if (info.size() > 1023) {
            emsg("Information buffer full reading .forward file");
            info.resize(1023);
        }
    }
    if (info.size() < 1023 && ua_home_read(fd, safe, ".acctgate_info", uid, 65536, text) == 1) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            strip_eol(line);
            info += line;
            pos = end + 1;
        }
        if (info.size() > 1023) {
            emsg("Information buffer full reading .acctgate_info file");
            info.resize(1023);
        }
    }
    close(fd);
    return info;
}

// A forward target must be a plain mail address: ".forward" also takes
// "|command", "/file" and ":include:" entries, which would run or write as
// the account on the mail system's behalf.
bool mail_address(const std::string& a) {
    const size_t at = a.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == a.size() || a.find('@', at + 1) != std::string::npos)
        return false;
    for (size_t i = 0; i < at; ++i) {
        const char c = a[i];
        if (!isalnum(static_cast<unsigned char>(c)) && !strchr(".!#$%&'*+=?^_`{}~-", c)) return false;
    }
    if (a[at + 1] == '.' || a[at + 1] == '-' || a.back() == '.' || a.back() == '-') return false;
    for (size_t i = at + 1; i < a.size(); ++i) {
        const char c = a[i];
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
    return true;
}

int setinfo(const std::string& home, const std::string& labels, uid_t uid, gid_t gid) {
    const std::string safe = ua_under(home, home_base());
    if (safe.empty()) {
        set_error("Home directory '%s' is not under user_home", home.c_str());
        return 0;
    }
    // The fwd item starts a label; "xfwd=" is some other label.
    size_t at = labels.find("fwd=\"");
    while (at != std::string::npos && at > 0 && labels[at - 1] != ' ') at = labels.find("fwd=\"", at + 1);
    std::string info = labels;
    std::string forward;
    const bool has_fwd = at != std::string::npos;
    if (has_fwd) {
        const size_t open_q = at + 4;
        const size_t close_q = labels.find('"', open_q + 1);
        if (close_q == std::string::npos) {
            set_error("No enclosing \" on fwd= info variable");
            return 0;
        }
        const std::string raw = labels.substr(open_q + 1, close_q - open_q - 1);
        for (size_t i = 0; i < raw.size(); ++i) {
            const bool blank = raw[i] == ' ';
            const bool by_comma = (i + 1 < raw.size() && raw[i + 1] == ',') || (i > 0 && raw[i - 1] == ',');
            if (!(blank && by_comma)) forward += raw[i];
        }
        size_t pos = 0;
        while ((pos = forward.find_first_not_of(",; \t", pos)) != std::string::npos) {
            const size_t end = forward.find_first_of(",; \t", pos);
            const std::string addr = forward.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (!mail_address(addr)) {
                set_error("Forward entry '%s' is not a mail address", addr.c_str());
                return 0;
            }
            pos = end;
        }
        // The item and the blank after it go; when the item ends the text
        // there is nothing after its closing quote.
        info = labels.substr(0, at) + (close_q + 2 <= labels.size() ? labels.substr(close_q + 2) : "");
    }
    const int fd = ua_home_open(safe);
    if (fd < 0) return 0;
    if (has_fwd && !ua_home_write(fd, safe, ".forward", forward + "\n", uid, gid)) {
        close(fd);
        return 0;
    }
    dmsg("SAVE (%s)", info.c_str());
    const int ok = ua_home_write(fd, safe, ".acctgate_info", info + "\n", uid, gid);
    close(fd);
    return ok;
}

// ---- password hashes

struct Method {
    const char* type;
    const char* prefix;
    int salt_len;  // prefix included; 0: the library makes the salt
};

// Strongest first; a refused method falls back to the next one down.
const Method kMethods[] = {
    {"SHA512", "$6$", 0},
    {"BLOWFISH", "$2b$", 0},
    {"MD5", "$1$", 12},
    {"EXTENDED", "", 9},
    {"NORMAL", "", 2},
};

std::string acctgate_crypt(const std::string& password) {
    const std::string& type = setting(S_CRYPT_TYPE);
    size_t i = sizeof kMethods / sizeof kMethods[0] - 1;
    for (size_t k = 0; k < sizeof kMethods / sizeof kMethods[0]; ++k)
        if (type == kMethods[k].type) i = k;
    for (; i < sizeof kMethods / sizeof kMethods[0]; ++i) {
        const Method& m = kMethods[i];
        if (*m.prefix)
            dmsg("Using crypt_type of (%s), with prefix (%s) and salt length of %d", m.type, m.prefix, m.salt_len);
        else
            dmsg("Using crypt_type of (%s), with salt length of %d", m.type, m.salt_len);
        const std::string hash =
            m.salt_len == 0 ? ua_crypt_method(password, m.prefix) : ua_crypt(password, m.salt_len, m.prefix);
        if (!hash.empty()) return hash;
        if (*m.prefix)
            emsg("Encryption with (%s) prefix and %d character salt not supported", m.prefix, m.salt_len);
        else
            emsg("Encryption with %d character salt not supported", m.salt_len);
    }
    set_error("Password encryption failed");
    return "";
}

// ---- commands

bool name_refused(const Who& w) {
    if (ua_valid_name(w.user)) return false;
    reply("-ERR Invalid user name\n");
    return true;
}

void acctgate_check(const std::vector<std::string>& p, bool lookup) {
    imsg(lookup ? "Performing lookup..." : "Performing check...");
    const Who w = split_user(p[0]);
    const std::string who = w.shown();
    if (name_refused(w)) return;
    const char* not_found = lookup ? "-ERR %s not found\n" : "-ERR %s not found or password incorrect\n";

    std::string hash;
    bool have_hash = false;
    if (g.shadow) {
        UaFile* f = ua_lock(setting(S_SHADOW_FILE));
        if (!f) {
            reply("-ERR %s Failed to lock shadow file, %s\n", who.c_str(), get_error());
            return;
        }
        ua_shadow s;
        const bool found = ua_shadow_find(f, w.user, s);
        ua_unlock(f);
        if (!found) {
            imsg("%s shadow password not found", who.c_str());
        } else if (!lookup) {
            if (s.passwd.empty()) {
                imsg("%s shadow entry contains no password", who.c_str());
                reply("-ERR %s not found or password incorrect\n", who.c_str());
                return;
            }
            const int now = today();
            if ((s.expire > 0 && now > s.expire) || (s.max > 0 && now > s.lastchg + s.max)) {
                reply("-ERR %s password expired\n", who.c_str());
                return;
            }
            hash = s.passwd;
            have_hash = true;
        }
    }

    UaFile* f = ua_lock(setting(S_PASSWD_FILE));
    if (!f) {
        reply("-ERR %s Failed to lock passwd file, %s\n", who.c_str(), get_error());
        return;
    }
    ua_passwd e;
    const bool found = ua_passwd_find(f, w.user, g.htpasswd, e);
    ua_unlock(f);
    if (!found) {
        imsg("%s passwd entry not found", who.c_str());
        reply(not_found, who.c_str());
        return;
    }
    if (!g.htpasswd && below_bound(e.uid)) {
        imsg("%s uid is below lower bound %d", who.c_str(), setting_int(S_LOWERBOUND_UID));
        reply(not_found, who.c_str());
        return;
    }
    if (!lookup) {
        if (!have_hash) {
            if (e.passwd.empty()) {
                imsg("%s passwd entry contains no password", who.c_str());
                reply(not_found, who.c_str());
                return;
            }
            hash = e.passwd;
        }
        if (!ua_crypt_check(p[1], hash)) {
            reply("-ERR %s not found or password incorrect\n", who.c_str());
            return;
        }
    }
    const uid_t uid = g.htpasswd ? geteuid() : static_cast<uid_t>(e.uid);
    const std::string home = g.htpasswd ? user_path(w.user) : e.home;
    reply("+OK %s config %d %s\n", who.c_str(), static_cast<int>(uid), getinfo(home, uid).c_str());
}

// Runs changes_process; false after answering the failure.
bool run_changes(const std::string& who) {
    const std::string& cmd = setting(S_CHANGES_PROCESS);
    if (cmd.empty()) return true;
    spawn_rec* rec = spawn_init(0, 0);
    if (!spawn_start(rec, cmd)) {
        reply("-ERR %s spawn failed, %s\n", who.c_str(), get_error());
        spawn_free(rec);
        return false;
    }
    const int done = spawn_waitforstop(rec, setting_int(S_CHANGES_RETRIES));
    spawn_free(rec);
    if (done < 0) {
        reply("-ERR %s spawn failed, %s\n", who.c_str(), get_error());
        return false;
    }
    if (done == 0) {
        reply("-ERR %s spawn did not finish, increase changes_retries\n", who.c_str());
        return false;
    }
    return true;
}

// Why a new user cannot be made, as its reply, or "" when it can. Asked
// before anything is written, so that a refusal leaves no shadow entry
// behind; the same tests are made again under the locks.
std::string new_user_refusal(const Who& w) {
    const std::string home = user_path(w.user);
    if (ua_under(home, home_base()).empty())
        return stringf("-ERR Failed to create user's home directory '%s', %s\n", home.c_str(), "not under user_home");
    const std::string& user_group = setting(S_USER_GROUP);
    if (g.htpasswd || (!user_group.empty() && isdigit(static_cast<unsigned char>(user_group[0])))) return "";
    UaFile* gf = ua_lock(setting(S_GROUP_FILE));
    if (!gf) return stringf("-ERR Failed to lock group file, %s\n", get_error());
    std::string out;
    if (user_group == "<UID>") {
        if (ua_group_get(gf, w.user) >= 0)
            out = stringf("-ERR Cannot add %s, group %s already exists\n", w.shown().c_str(), w.user.c_str());
    } else if (ua_group_get(gf, user_group) < 0) {
        out = stringf("-ERR Cannot add %s to group %s it does not exist\n", w.shown().c_str(), user_group.c_str());
    }
    ua_unlock(gf);
    return out;
}

void acctgate_set(const std::vector<std::string>& p) {
    imsg("Performing set...");
    const Who w = split_user(p[0]);
    const std::string who = w.shown();
    if (name_refused(w)) return;
    const bool keep = p[1] == "(NULL)";
    std::string labels;
    for (size_t i = 2; i < p.size() && p[i].find('=') != std::string::npos; ++i)
        labels += (labels.empty() ? "" : " ") + p[i];

    std::string hash;
    if (!keep) {
        hash = acctgate_crypt(p[1]);
        if (hash.empty()) {
            reply("-ERR Failed to add user %s, %s\n", who.c_str(), get_error());
            return;
        }
    }
    const std::string& passwd_file = setting(S_PASSWD_FILE);
    const int bound = setting_int(S_LOWERBOUND_UID);

    UaFile* f = ua_lock(passwd_file);
    if (!f) {
        reply("-ERR Failed to lock passwd file, %s\n", get_error());
        return;
    }
    ua_passwd e;
    bool exists = ua_passwd_find(f, w.user, g.htpasswd, e);
    ua_unlock(f);
    if (exists && !g.htpasswd && below_bound(e.uid)) {
        reply("-ERR %s UID is below lowerbound of %d\n", who.c_str(), bound);
        return;
    }
    if (!exists) {
        const std::string refusal = new_user_refusal(w);
        if (!refusal.empty()) {
            reply("%s", refusal.c_str());
            return;
        }
    }

    if (g.shadow && !keep) {
        const std::string& shadow_file = setting(S_SHADOW_FILE);
        UaFile* s = ua_lock(shadow_file);
        if (!s) {
            reply("-ERR Failed to lock shadow file, %s\n", get_error());
            return;
        }
        ua_shadow se;
        if (!ua_shadow_find(s, w.user, se)) se = ua_shadow{w.user, "", 0, 0, 99999, 7, -1, -1, 0};
        se.passwd = hash;
        se.lastchg = today();
        const std::string tmp = shadow_file + ".tmp";
        const bool built = ua_shadow_set(s, se, tmp);
        if (!finish(s, built, tmp)) {
            emsg("Add %s to shadow file failed", who.c_str());
            reply("-ERR Failed to add user %s, %s\n", who.c_str(), get_error());
            return;
        }
    }

    // From here to the rewrite the passwd lock is held, so that the uid
    // chosen for a new user is still free when its entry is written.
    f = ua_lock(passwd_file);
    if (!f) {
        reply("-ERR Failed to lock passwd file, %s\n", get_error());
        return;
    }
    exists = ua_passwd_find(f, w.user, g.htpasswd, e);
    if (exists && !g.htpasswd && below_bound(e.uid)) {
        ua_unlock(f);
        reply("-ERR %s UID is below lowerbound of %d\n", who.c_str(), bound);
        return;
    }
    std::string home;
    uid_t uid = 0;
    gid_t gid = 0;
    bool write_entry = true;
    if (exists) {
        home = g.htpasswd ? user_path(w.user) : e.home;
        uid = g.htpasswd ? geteuid() : static_cast<uid_t>(e.uid);
        gid = g.htpasswd ? getegid() : static_cast<gid_t>(e.gid);
        if (g.shadow || keep)
            write_entry = false;
        else
            e.passwd = hash;
    } else {
        if (!g.htpasswd) {
            const std::string& user_group = setting(S_USER_GROUP);
            const int base = std::max(setting_int(S_USER_BASEID), bound);
            if (!user_group.empty() && isdigit(static_cast<unsigned char>(user_group[0]))) {
                const int id = ua_passwd_freeid(f, base);
                if (id < 0) {
                    ua_unlock(f);
                    reply("-ERR Failed to add user %s, %s\n", who.c_str(), "no free uid");
                    return;
                }
                uid = id;
                gid = atoi(user_group.c_str());
            } else {
                const std::string& group_file = setting(S_GROUP_FILE);
                UaFile* gf = ua_lock(group_file);
                if (!gf) {
                    ua_unlock(f);
                    reply("-ERR Failed to lock group file, %s\n", get_error());
                    return;
                }
                const bool personal = user_group == "<UID>";
                // A personal group must be new: joining an existing group of
                // the same name ("sudo", "adm") would hand out its rights, and
                // its gid must be nobody else's group.
                if (personal && ua_group_get(gf, w.user) >= 0) {
                    ua_unlock(gf);
                    ua_unlock(f);
                    reply("-ERR Cannot add %s, group %s already exists\n", who.c_str(), w.user.c_str());
                    return;
                }
                const int id = ua_passwd_freeid(f, base, personal ? ua_group_ids(gf) : std::set<int>{});
                if (id < 0) {
                    ua_unlock(gf);
                    ua_unlock(f);
                    reply("-ERR Failed to add user %s, %s\n", who.c_str(), "no free uid");
                    return;
                }
                uid = id;
                dmsg("New user id=%d", id);
                if (personal) {
                    const std::string tmp = group_file + ".tmp";
                    const bool built = ua_group_addmember(gf, w.user, w.user, tmp, id, setting(S_GROUP_CHAR));
                    if (!finish(gf, built, tmp)) {
                        ua_unlock(f);
                        reply("-ERR %s\n", get_error());
                        return;
                    }
                    gid = id;
                } else {
                    const int found = ua_group_get(gf, user_group);
                    ua_unlock(gf);
                    if (found < 0) {
                        ua_unlock(f);
                        reply("-ERR Cannot add %s to group %s it does not exist\n", who.c_str(), user_group.c_str());
                        return;
                    }
                    gid = found;
                }
            }
        } else {
            uid = geteuid();
            gid = getegid();
        }
        home = user_path(w.user);
        const std::string safe = ua_under(home, home_base());
        if (safe.empty()) {
            ua_unlock(f);
            reply("-ERR Failed to create user's home directory '%s', %s\n", home.c_str(), "not under user_home");
            return;
        }
        if (!ua_mkdir(safe, uid, gid) || ua_under(home, home_base()) != safe) {
            ua_unlock(f);
            reply("-ERR Failed to create user's home directory '%s', %s\n", home.c_str(), get_error());
            return;
        }
        e = ua_passwd{w.user, (g.shadow || keep) ? setting(S_PASSWD_CHAR) : hash,
                      static_cast<int>(uid), static_cast<int>(gid), "", home, setting(S_USER_SHELL)};
    }
    if (write_entry) {
        const std::string tmp = passwd_file + ".tmp";
        const bool built = ua_passwd_set(f, e, tmp, g.htpasswd);
        if (!finish(f, built, tmp)) {
            emsg("Add %s to passwd file failed", who.c_str());
            reply("-ERR Failed to add user %s, %s\n", who.c_str(), get_error());
            return;
        }
    } else {
        ua_unlock(f);
    }

    if (!setinfo(home, labels, uid, gid)) {
        reply("-ERR Failed to save user %s info, %s\n", who.c_str(), get_error());
        return;
    }
    if (!run_changes(who)) return;
    reply("+OK %s added successfully\n", who.c_str());
}

void acctgate_del(const std::vector<std::string>& p) {
    imsg("Performing del...");
    const Who w = split_user(p[0]);
    const std::string who = w.shown();
    if (name_refused(w)) return;
    const std::string& passwd_file = setting(S_PASSWD_FILE);

    UaFile* f = ua_lock(passwd_file);
    if (!f) {
        reply("-ERR Failed to lock passwd file, %s\n", get_error());
        return;
    }
    ua_passwd e;
    const bool exists = ua_passwd_find(f, w.user, g.htpasswd, e);
    ua_unlock(f);
    if (exists && !g.htpasswd && below_bound(e.uid)) {
        reply("-ERR %s UID is below lowerbound of %d\n", who.c_str(), setting_int(S_LOWERBOUND_UID));
        return;
    }

    if (g.shadow) {
        const std::string& shadow_file = setting(S_SHADOW_FILE);
        UaFile* s = ua_lock(shadow_file);
        if (!s) {
            reply("-ERR Failed to lock shadow file, %s\n", get_error());
            return;
        }
        const std::string tmp = shadow_file + ".tmp";
        const bool built = ua_del(s, w.user, tmp);
        if (!finish(s, built, tmp)) {
            reply("-ERR Deleting shadow record, %s\n", get_error());
            return;
        }
    }

    f = ua_lock(passwd_file);
    if (!f) {
        reply("-ERR Failed to lock passwd file, %s\n", get_error());
        return;
    }
    {
        const std::string tmp = passwd_file + ".tmp";
        const bool built = ua_del(f, w.user, tmp);
        if (!finish(f, built, tmp)) {
            reply("-ERR Deleting passwd record, %s\n", get_error());
            return;
        }
    }

    if (!g.htpasswd) {
        const std::string& group_file = setting(S_GROUP_FILE);
        UaFile* gf = ua_lock(group_file);
        if (!gf) {
            reply("-ERR Failed to lock group file, %s\n", get_error());
            return;
        }
        // Only the user's own personal group goes (named like the user, its
        // gid the user's uid and primary gid); a system group that merely
        // shares the name stays.
        const int gid = ua_group_get(gf, w.user);
        const bool personal = exists && gid >= 0 && gid == e.uid && gid == e.gid;
        const std::string tmp = group_file + ".tmp";
        const bool built = ua_group_member_del(gf, personal ? w.user : "", w.user, tmp);
        if (!finish(gf, built, tmp)) {
            reply("-ERR Deleting group record, %s\n", get_error());
            return;
        }
    }

    if (!exists) {
        // Nothing of this name had a home to remove.
        reply("+OK %s deleted\n", who.c_str());
        return;
    }
    const std::string home = g.htpasswd ? user_path(w.user) : e.home;
    const uid_t owner = g.htpasswd ? geteuid() : static_cast<uid_t>(e.uid);
    const std::string safe = ua_under(home, home_base());
    struct stat st;
    const bool owned = !safe.empty() && lstat(safe.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner;
    if (!owned) {
        emsg("Home '%s' of %s is missing, outside user_home or not the account's", home.c_str(), who.c_str());
        reply("-ERR Failed to remove users home directory (%s)\n", home.c_str());
        return;
    }
    if (!ua_rmdir(safe)) {
        reply("-ERR Failed to remove users home directory (%s)\n", home.c_str());
        return;
    }
    reply("+OK %s deleted\n", who.c_str());
}

void acctgate_search(const std::vector<std::string>& p) {
    imsg("Performing search...");
    UaFile* f = ua_lock(setting(S_PASSWD_FILE));
    if (!f) {
        reply("-ERR Failed to lock passwd file, %s\n", get_error());
        return;
    }
    const Who w = split_user(p[0]);
    const std::string& text = w.user;
    int from = 0, max = -1;
    for (size_t i : {1, 3}) {
        if (i + 1 >= p.size()) break;
        if (p[i].rfind("-from", 0) == 0) from = atoi(p[i + 1].c_str());
        if (p[i].rfind("-max", 0) == 0) max = atoi(p[i + 1].c_str());
    }
    if (from == 1) from = 0;
    const int bound = setting_int(S_LOWERBOUND_UID);
    dmsg("Search for [%s] from %d, max %d, lowerbound %d", text.c_str(), from, max, bound);
    const bool wild = text.find_first_of("*?") != std::string::npos;
    int counted = 0, found = 0;
    ua_passwd e;
    while (ua_passwd_get(f, g.htpasswd, e)) {
        if (!g.htpasswd && below_bound(e.uid)) continue;
        const int n = counted++;
        if (n < from || (max != -1 && n >= from + max)) continue;
        const bool match =
            wild ? wild_match(e.name.c_str(), text.c_str()) : e.name.find(text) != std::string::npos;
        if (!match) continue;
        ++found;
        const uid_t uid = g.htpasswd ? geteuid() : static_cast<uid_t>(e.uid);
        const std::string home = g.htpasswd ? user_path(e.name) : e.home;
        reply("+DATA %s%s %s\n", e.name.c_str(), w.domain.c_str(), getinfo(home, uid).c_str());
    }
    ua_unlock(f);
    reply("+OK Search complete %d items found out of %d\n", found, counted);
}

void acctgate_help() {
    static const char* const usage[][2] = {
        {"check", "<user> <pass>"},
        {"lookup", "<user>"},
        {"set", "<user> <pass>|(NULL) [label=\"value\"]"},
        {"del", "<user>"},
        {"search", "<string> [-from n] [-max m]"},
        {"version", ""},
        {"help", ""},
        {"exit", ""},
        {"quit", ""},
    };
    reply("+DATA Acctgate %s help\n", kVersion);
    for (const auto& u : usage) reply("+DATA %s %s\n", u[0], u[1]);
    reply("+OK done\n");
}

// Answers one request; false for exit and quit.
bool run_command(const std::vector<std::string>& words) {
    if (words.empty()) {
        reply("-ERR No command string given to parse\n");
        return true;
    }
    const std::string& cmd = words[0];
    const std::vector<std::string> p(words.begin() + 1, words.end());
    dmsg("Command [%s], args=%d", cmd.c_str(), static_cast<int>(p.size()));
    clr_error();
    if (cmd == "check") {
        if (p.empty())
            reply("-ERR The [check] command requires two parameters\n");
        else if (p.size() == 1)
            reply("-ERR %s not found or password incorrect\n", p[0].c_str());
        else
            acctgate_check(p, false);
    } else if (cmd == "lookup") {
        if (p.empty())
            reply("-ERR The [lookup] command requires a parameter\n");
        else
            acctgate_check(p, true);
    } else if (cmd == "set") {
        if (p.size() < 2)
            reply("-ERR The [set] command requires at least two parameters\n");
        else
            acctgate_set(p);
    } else if (cmd == "del") {
        if (p.empty())
            reply("-ERR The [del] command requires a parameter\n");
        else
            acctgate_del(p);
    } else if (cmd == "search") {
        if (p.empty())
            reply("-ERR The [search] command requires a parameter\n");
        else
            acctgate_search(p);
    } else if (cmd == "version") {
        reply("+OK Acctgate %s\n", kVersion);
    } else if (cmd == "help") {
        acctgate_help();
    } else if (cmd == "exit" || cmd == "quit") {
        return false;
    } else {
        reply("-ERR Command [%s] not found\n", cmd.c_str());
    }
    return true;
}

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    for (const char c : line) {
        if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            words.push_back(word);
            word.clear();
            if (words.size() == 100) return words;
            continue;
        }
        if (c == '"') quoted = !quoted;
        word += c;
    }
    words.push_back(word);
    return words;
}

[[noreturn]] void dead(const std::string& text) {
    fputs(text.c_str(), stdout);
    fflush(stdout);
    log_free();
    exit(1);
}

std::string exename(const char* argv0) {
    std::string name = argv0 ? argv0 : "acctgate";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.size() > 1023) name.resize(1023);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

std::string fixed_dir() {
#ifdef ACCTGATE_TEST_HOOKS
    if (const char* dir = getenv("ACCTGATE_FIXED_DIR")) return dir;
#endif
    return ACCTGATE_CONFIG_DIR;
}

size_t param_count(const std::string& cmd, size_t left) {
    if (cmd == "check") return std::min<size_t>(2, left);
    if (cmd == "lookup" || cmd == "del") return std::min<size_t>(1, left);
    if (cmd == "set" || cmd == "search") return left;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Whoever started us, not the owner of a set-user-id file: the helper
    // is not meant to be installed that way, and a caller who is not root
    // must not point it at files of their choosing.
    const bool root = getuid() == 0;

    std::string path;
    bool have_path = false, debug = false;
    std::vector<std::vector<std::string>> commands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-path") {
            if (i + 1 >= argc) dead("-DEAD Error with cmd line parameters, Expected parameter following '-path'\n");
            path = argv[++i];
            have_path = true;
        } else if (arg == "-debug") {
            debug = true;
        } else {
            std::vector<std::string> words{arg.size() > 1 ? arg.substr(1) : ""};
            const size_t n = param_count(words[0], static_cast<size_t>(argc - i - 1));
            for (size_t k = 0; k < n; ++k) words.push_back(argv[++i]);
            commands.push_back(words);
        }
    }
    if (!root && have_path) dead("-DEAD Error with cmd line parameters, -path is only taken from root\n");
    if (!root && !commands.empty())
        dead("-DEAD Error with cmd line parameters, commands on the command line are only taken from root\n");

    const std::string dir = !root ? fixed_dir() : (have_path ? path : ".");
    const std::string name = root ? exename(argv[0]) : "acctgate";
    const std::string log_path = attach_path(dir, name + ".log", 0);
    if (!log_open(log_path))
        dead(stringf("-DEAD Unable to append to logfile '%s', %s\n", log_path.c_str(), strerror(errno)));

    imsg("Acctgate running as (%d)(%d)", static_cast<int>(getuid()), static_cast<int>(geteuid()));
    if (geteuid() != 0) {
        imsg("Acctgate is not running as root and this may cause it to fail.");
        imsg("to make it run as root, make the program running it run as root");
        ua_set_root_hint(true);
    }

    g.ini = ini_init(kSettings);
    if (!ini_load(g.ini, attach_path(dir, name + ".ini", 0)))
        dead(stringf("-DEAD Failed to load config settings, %s\n", get_error()));
    const std::string& level = setting(S_LOGLEVEL);
    log_setlvl(level == "debug" ? 2 : level == "error" ? 0 : 1);
    if (debug) log_setlvl(2);
    if (!root && !setting(S_CHANGES_PROCESS).empty())
        dead("-DEAD Failed to load config settings, changes_process is only run when root runs acctgate\n");

    if (setting(S_HTPASSWD) == "true") {
        imsg("Acctgate is running in htpasswd mode");
        g.htpasswd = true;
    }
    if (setting(S_NOSHADOW) == "true") g.shadow = false;
    if (g.shadow && g.htpasswd) dead("-DEAD CANNOT run in shadow AND htpasswd modes");
    if (g.shadow) imsg("Acctgate is running in shadow password mode");

    if (!commands.empty()) {
        for (const auto& words : commands)
            if (!run_command(words)) break;
        log_free();
        return g.failed ? 1 : 0;
    }

    char* buf = nullptr;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&buf, &cap, stdin)) >= 0) {
        std::string line(buf, static_cast<size_t>(n));
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // The text up to a NUL is the request, as in any C string.
        line.resize(strnlen(line.c_str(), line.size()));
        if (line.size() > 1023) {
            // Never cut a long line into a request and a second one.
            reply("-ERR Request line too long\n");
            continue;
        }
        if (!run_command(split_words(line))) break;
    }
    free(buf);
    log_free();
    return 0;
}
