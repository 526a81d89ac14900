#include "ualib.h"

#include "flock.h"

#include <cerrno>
#include <crypt.h>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <shadow.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// ============================================================ text helpers

std::string stringf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    char small[512];
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    std::string out;
    if (n < 0) {
        va_end(ap2);
        return out;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.assign(small, n);
    } else {
        out.resize(n + 1);
        vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(n);
    }
    va_end(ap2);
    return out;
}

namespace {
bool is_sep(char c) { return c == '/' || c == '\\'; }
} // namespace

std::string attach_path(const std::string& path, const std::string& part, size_t size) {
    const bool path_ends = !path.empty() && is_sep(path.back());
    const bool part_starts = !part.empty() && is_sep(part.front());
    std::string out = path;
    if (path_ends && part_starts)
        out.append(part, 1, std::string::npos);
    else if (path.empty() || path_ends || part_starts)
        out += part;
    else
        out += "/" + part;
    if (size > 0 && out.size() > size - 1) out.resize(size - 1);
    return out;
}

void strip_eol(std::string& text) {
    const size_t at = text.find_first_of("\r\n");
    if (at != std::string::npos) text.resize(at);
}

void strtrm(std::string& text) {
    const size_t last = text.find_last_not_of(" \t\r\n");
    text.resize(last == std::string::npos ? 0 : last + 1);
}

int wmatch(const char* text, const char* pattern) {
    for (; *pattern; ++pattern, ++text) {
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (!*pattern) return 1;
            for (; *text; ++text)
                if (wmatch(text, pattern)) return 1;
            return 0;
        }
        if (!*text) return 0;
        if (*pattern != '?' && tolower(static_cast<unsigned char>(*pattern)) !=
                                   tolower(static_cast<unsigned char>(*text)))
            return 0;
    }
    return *text == 0;
}

int wild_match(const char* text, const char* pattern) {
    if (!text || !pattern) return 0;
    if (strcmp(pattern, "*") == 0) return 1;
    return wmatch(text, pattern);
}

// ============================================================ error and log

namespace {
struct {
    FILE* file = nullptr;
    int level = 1;
} g_log;

char g_error[1024];
bool g_root_hint = false;

const char* root_hint() { return g_root_hint ? " (need root access?)" : ""; }

void log_line(int level, const char* tag, const char* fmt, va_list ap) {
    if (!g_log.file || level > g_log.level) return;
    char msg[1024];
    vsnprintf(msg, sizeof msg, fmt, ap);
    char when[64];
    const time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    // The asctime form, without its line end.
    strftime(when, sizeof when, "%a %b %e %H:%M:%S %Y", &tm);
    fprintf(g_log.file, "%.24s%s%s\n", when, tag, msg);
    fflush(g_log.file);
}
} // namespace

void set_error(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(g_error, sizeof g_error, fmt, ap);
    va_end(ap);
    emsg("%s", g_error);
}

const char* get_error() { return g_error; }
void clr_error() { g_error[0] = 0; }
void ua_set_root_hint(bool on) { g_root_hint = on; }

int log_open(const std::string& path) {
    log_free();
    g_log.file = fopen(path.c_str(), "ae");
    g_log.level = 1;
    return g_log.file ? 1 : 0;
}

void log_setlvl(int level) {
    if (level >= 0 && level <= 2) g_log.level = level;
}

void log_flush() {
    if (g_log.file) fflush(g_log.file);
}

void log_free() {
    if (g_log.file) fclose(g_log.file);
    g_log.file = nullptr;
}

void emsg(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_line(0, " ERROR: ", fmt, ap);
    va_end(ap);
}

void imsg(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_line(1, " INFO : ", fmt, ap);
    va_end(ap);
}

void dmsg(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    log_line(2, " DEBUG: ", fmt, ap);
    va_end(ap);
}

// ============================================================ settings

ini_table ini_init(const ini_entry* table) {
    ini_table out;
    for (; table && !table->name.empty(); ++table) out.push_back(*table);
    return out;
}

namespace {
// One line of any length, with its line end; false at the end of the file.
bool read_line(FILE* f, std::string& line) {
    char* buf = nullptr;
    size_t cap = 0;
    const ssize_t n = getline(&buf, &cap, f);
    if (n < 0) {
        free(buf);
        return false;
    }
    line.assign(buf, n);
    free(buf);
    return true;
}
} // namespace

int ini_load(ini_table& settings, const std::string& path) {
    imsg("Opening config file '%s'...", path.c_str());
    FILE* f = fopen(path.c_str(), "re");
    if (!f) {
        const int err = errno;
        set_error("%s", strerror(err));
        errno = err;
        return 0;
    }
    std::string line;
    while (read_line(f, line)) {
        if (line.empty() || line[0] == '#' || line[0] == '\r' || line[0] == '\n') continue;
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || strchr("\r\n", line[start])) continue;
        size_t end = line.find_first_of(" \t\r\n", start);
        if (end == std::string::npos) end = line.size();
        const std::string name = line.substr(start, end - start);
        const size_t vstart = line.find_first_not_of(" \t", end);
        std::string value = vstart == std::string::npos ? "" : line.substr(vstart);
        strtrm(value);
        if (value.size() > 1023) value.resize(1023);
        bool known = false;
        for (auto& e : settings) {
            if (e.name == name) {
                e.value = value;
                known = true;
                dmsg("Setting [%s]=[%s]", name.c_str(), value.c_str());
                break;
            }
        }
        if (!known) imsg("Unknown config setting [%s]", name.c_str());
    }
    fclose(f);
    return 1;
}

const std::string& ini_value(const ini_table& settings, int n) {
    static const std::string empty;
    if (n < 0 || static_cast<size_t>(n) >= settings.size()) return empty;
    return settings[n].value;
}

// ============================================================ locks

// The account files are replaced by a rename, so a lock on the file itself
// would stay with the old inode and a second helper waiting on it would
// read stale data. The lock lives on a file that is never replaced: for the
// system files the one the shadow tools take (lckpwdf), elsewhere a
// ".pwd.lock" in the account file's folder. Locks are counted per lock file:
// fcntl locks belong to the process, so a second open and close of the same
// lock file would drop the lock that an outer step still relies on.
namespace {
const char kSystemLock[] = "lckpwdf";

struct HeldLock {
    std::string key;
    int fd = -1;
    int count = 0;
};
std::vector<HeldLock> g_locks;

std::string dir_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string lock_key(const std::string& path) {
    std::string dir = ua_resolve(dir_of(path));
    if (dir.empty()) dir = dir_of(path);
    if (dir == "/etc") return kSystemLock;
    return attach_path(dir, ".pwd.lock", 0);
}

bool lock_take(const std::string& key) {
    for (auto& h : g_locks) {
        if (h.key == key) {
            ++h.count;
            return true;
        }
    }
    HeldLock h;
    h.key = key;
    h.count = 1;
    if (key == kSystemLock) {
        if (lckpwdf() != 0) {
            const int err = errno ? errno : EAGAIN;
            set_error("Failed to open '%s', %s%s", "/etc/.pwd.lock", strerror(err), root_hint());
            return false;
        }
    } else {
        h.fd = open(key.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (h.fd < 0 || myflock(h.fd, UA_LOCK_EX) != 0) {
            const int err = errno;
            if (h.fd >= 0) close(h.fd);
            set_error("Failed to open '%s', %s%s", key.c_str(), strerror(err), root_hint());
            return false;
        }
    }
    g_locks.push_back(h);
    return true;
}

void lock_drop(const std::string& key) {
    for (size_t i = 0; i < g_locks.size(); ++i) {
        HeldLock& h = g_locks[i];
        if (h.key != key) continue;
        if (--h.count > 0) return;
        if (key == kSystemLock)
            ulckpwdf();
        else
            close(h.fd); // closing ends the fcntl lock
        g_locks.erase(g_locks.begin() + i);
        return;
    }
}
} // namespace

struct UaFile {
    FILE* f = nullptr;
    std::string path;
    std::string lock;
    struct stat st {};
};

UaFile* ua_lock(const std::string& path) {
    const std::string key = lock_key(path);
    if (!lock_take(key)) return nullptr;
    FILE* f = fopen(path.c_str(), "re");
    if (!f) {
        const int err = errno;
        lock_drop(key);
        set_error("Failed to open '%s', %s%s", path.c_str(), strerror(err), root_hint());
        return nullptr;
    }
    auto* file = new UaFile;
    file->f = f;
    file->path = path;
    file->lock = key;
    fstat(fileno(f), &file->st);
    dmsg("Locked [%s], fileno=%d", path.c_str(), fileno(f));
    return file;
}

int ua_unlock(UaFile* file, const std::string& tmp_path) {
    if (!file) return 0;
    int ok = 1;
    if (!tmp_path.empty()) {
        dmsg("Replacing [%s] with [%s]", file->path.c_str(), tmp_path.c_str());
        if (rename(tmp_path.c_str(), file->path.c_str()) != 0) {
            set_error("Failed to rename '%s' to '%s', %s", tmp_path.c_str(), file->path.c_str(),
                      strerror(errno));
            unlink(tmp_path.c_str());
            ok = 0;
        }
    }
    dmsg("Un-Locking [%s], fileno=%d", file->path.c_str(), fileno(file->f));
    fclose(file->f);
    // Only now may another helper read the file: the rename came first.
    lock_drop(file->lock);
    delete file;
    return ok;
}

// ============================================================ account lines

namespace {
// The line's text before its line end, split at ':'.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> out;
    const size_t end = line.find_first_of("\r\n");
    const std::string text = line.substr(0, end);
    size_t start = 0;
    for (;;) {
        const size_t colon = text.find(':', start);
        out.push_back(text.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return out;
}

std::string name_of(const std::string& line) { return line.substr(0, line.find_first_of(":\r\n")); }

int number(const std::string& field) { return static_cast<int>(strtol(field.c_str(), nullptr, 10)); }

int day_field(const std::string& field) { return field.empty() ? -1 : number(field); }

std::string day_text(int v) { return v == -1 ? std::string() : std::to_string(v); }

// A copied line always ends in a line feed, so that nothing appended after
// a last line without one is glued onto it.
void copy_line(std::string& out, const std::string& line) {
    out += line;
    if (out.empty() || out.back() != '\n') out += '\n';
}

bool parse_passwd(const std::string& line, bool htpasswd, ua_passwd& out) {
    const auto f = fields_of(line);
    if (f.size() >= 7) {
        out = ua_passwd{f[0], f[1], number(f[2]), number(f[3]), f[4], f[5], f[6]};
        return true;
    }
    if (htpasswd && f.size() >= 2) {
        out = ua_passwd{};
        out.name = f[0];
        out.passwd = f[1];
        return true;
    }
    return false;
}

bool parse_shadow(const std::string& line, ua_shadow& out) {
    const auto f = fields_of(line);
    if (f.size() < 9) return false;
    out.name = f[0];
    out.passwd = f[1];
    out.lastchg = day_field(f[2]);
    out.min = day_field(f[3]);
    out.max = day_field(f[4]);
    out.warn = day_field(f[5]);
    out.inact = day_field(f[6]);
    out.expire = day_field(f[7]);
    out.flag = day_field(f[8]);
    return true;
}

// A group line: name, password, gid and the member list (the rest of the line).
struct GroupLine {
    std::string name, passwd, gid, members;
};

bool parse_group(const std::string& line, GroupLine& out) {
    const std::string text = line.substr(0, line.find_first_of("\r\n"));
    size_t c1 = text.find(':');
    if (c1 == std::string::npos) return false;
    size_t c2 = text.find(':', c1 + 1);
    if (c2 == std::string::npos) return false;
    size_t c3 = text.find(':', c2 + 1);
    if (c3 == std::string::npos) return false;
    out.name = text.substr(0, c1);
    out.passwd = text.substr(c1 + 1, c2 - c1 - 1);
    out.gid = text.substr(c2 + 1, c3 - c2 - 1);
    out.members = text.substr(c3 + 1);
    return true;
}

std::vector<std::string> split_members(const std::string& list) {
    std::vector<std::string> out;
    if (list.empty()) return out;
    size_t start = 0;
    for (;;) {
        const size_t comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

bool is_member(const std::string& list, const std::string& user) {
    for (const auto& m : split_members(list))
        if (m == user) return true;
    return false;
}

std::string passwd_text(const ua_passwd& e, bool htpasswd) {
    if (htpasswd) return e.name + ":" + e.passwd + "\n";
    return stringf("%s:%s:%d:%d:%s:%s:%s\n", e.name.c_str(), e.passwd.c_str(), e.uid, e.gid,
                   e.comment.c_str(), e.home.c_str(), e.shell.c_str());
}

std::string shadow_text(const ua_shadow& e) {
    return e.name + ":" + e.passwd + ":" + day_text(e.lastchg) + ":" + day_text(e.min) + ":" +
           day_text(e.max) + ":" + day_text(e.warn) + ":" + day_text(e.inact) + ":" +
           day_text(e.expire) + ":" + day_text(e.flag) + "\n";
}

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The new version of an account file, beside it: a fresh file (a stale one
// from an earlier failure is removed first; we hold the lock), the old
// file's owner and mode, every write checked, fsync before close. The
// caller's ua_unlock renames it into place.
int write_tmp(const UaFile* file, const std::string& tmp, const std::string& text) {
    if (unlink(tmp.c_str()) != 0 && errno != ENOENT) {
        set_error("Failed to create '%s', %s%s", tmp.c_str(), strerror(errno), root_hint());
        return 0;
    }
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        set_error("Failed to create '%s', %s%s", tmp.c_str(), strerror(errno), root_hint());
        return 0;
    }
    bool ok = write_all(fd, text);
    // Owner before mode: a chown may clear mode bits.
    if (ok && (file->st.st_uid != geteuid() || file->st.st_gid != getegid()))
        ok = fchown(fd, file->st.st_uid, file->st.st_gid) == 0;
    ok = ok && fchmod(fd, file->st.st_mode & 07777) == 0;
    ok = ok && fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        set_error("Failed to create '%s', %s%s", tmp.c_str(), strerror(err), root_hint());
        unlink(tmp.c_str());
        return 0;
    }
    return 1;
}
} // namespace

bool ua_passwd_get(UaFile* file, bool htpasswd, ua_passwd& out) {
    std::string line;
    while (read_line(file->f, line))
        if (parse_passwd(line, htpasswd, out)) return true;
    return false;
}

bool ua_passwd_find(UaFile* file, const std::string& name, bool htpasswd, ua_passwd& out) {
    rewind(file->f);
    std::string line;
    while (read_line(file->f, line))
        if (name_of(line) == name) return parse_passwd(line, htpasswd, out);
    return false;
}

int ua_passwd_set(UaFile* file, const ua_passwd& entry, const std::string& tmp_path, bool htpasswd) {
    rewind(file->f);
    std::string out, line;
    bool replaced = false;
    const std::string text = passwd_text(entry, htpasswd);
    while (read_line(file->f, line)) {
        if (name_of(line) == entry.name) {
            out += text;
            replaced = true;
        } else {
            copy_line(out, line);
        }
    }
    if (!replaced) out += text;
    return write_tmp(file, tmp_path, out);
}

int ua_passwd_freeid(UaFile* file, int base, const std::set<int>& taken) {
    rewind(file->f);
    std::set<int> used = taken;
    ua_passwd e;
    while (ua_passwd_get(file, false, e)) used.insert(e.uid);
    // uid 0 is root's whatever the base says.
    for (int uid = base < 1 ? 1 : base; uid < 1000000; ++uid)
        if (!used.count(uid)) return uid;
    return -1;
}

bool ua_shadow_get(UaFile* file, ua_shadow& out) {
    std::string line;
    while (read_line(file->f, line))
        if (parse_shadow(line, out)) return true;
    return false;
}

bool ua_shadow_find(UaFile* file, const std::string& name, ua_shadow& out) {
    rewind(file->f);
    std::string line;
    while (read_line(file->f, line))
        if (name_of(line) == name) return parse_shadow(line, out);
    return false;
}

int ua_shadow_set(UaFile* file, const ua_shadow& entry, const std::string& tmp_path) {
    rewind(file->f);
    std::string out, line;
    bool replaced = false;
    const std::string text = shadow_text(entry);
    while (read_line(file->f, line)) {
        if (name_of(line) == entry.name) {
            out += text;
            replaced = true;
        } else {
            copy_line(out, line);
        }
    }
    if (!replaced) out += text;
    return write_tmp(file, tmp_path, out);
}

int ua_del(UaFile* file, const std::string& name, const std::string& tmp_path) {
    rewind(file->f);
    std::string out, line;
    while (read_line(file->f, line))
        if (name_of(line) != name) copy_line(out, line);
    return write_tmp(file, tmp_path, out);
}

int ua_group_get(UaFile* file, const std::string& group) {
    rewind(file->f);
    std::string line;
    while (read_line(file->f, line)) {
        if (name_of(line) != group) continue;
        const auto f = fields_of(line);
        if (f.size() < 3 || f[2].empty()) return -1;
        return number(f[2]);
    }
    return -1;
}

std::set<int> ua_group_ids(UaFile* file) {
    rewind(file->f);
    std::set<int> out;
    std::string line;
    GroupLine g;
    while (read_line(file->f, line))
        if (parse_group(line, g) && !g.gid.empty()) out.insert(number(g.gid));
    return out;
}

int ua_group_addmember(UaFile* file, const std::string& group, const std::string& user,
                       const std::string& tmp_path, int gid, const std::string& password) {
    rewind(file->f);
    std::string out, line;
    bool found = false;
    while (read_line(file->f, line)) {
        GroupLine g;
        if (!found && name_of(line) == group) {
            found = true;
            if (parse_group(line, g) && !is_member(g.members, user)) {
                std::string text = line.substr(0, line.find_first_of("\r\n"));
                if (!g.members.empty()) text += ",";
                out += text + user + "\n";
                dmsg("Writing group line [%s%s]", text.c_str(), user.c_str());
                continue;
            }
        }
        copy_line(out, line);
    }
    if (!found) out += stringf("%s:%s:%d:\n", group.c_str(), password.c_str(), gid);
    return write_tmp(file, tmp_path, out);
}

int ua_group_member_del(UaFile* file, const std::string& group, const std::string& user,
                        const std::string& tmp_path) {
    rewind(file->f);
    std::string out, line;
    bool deleted = group.empty();
    dmsg("Looking for group [%s]...", group.c_str());
    while (read_line(file->f, line)) {
        if (!deleted && name_of(line) == group) {
            deleted = true;
            continue;
        }
        GroupLine g;
        if (parse_group(line, g) && is_member(g.members, user)) {
            dmsg("[%s] is a member of [%s], remove...", user.c_str(), g.name.c_str());
            // Every occurrence goes, each with one neighbouring comma.
            std::string list;
            bool first = true;
            for (const auto& m : split_members(g.members)) {
                if (m == user) continue;
                if (!first) list += ",";
                list += m;
                first = false;
            }
            const std::string text = g.name + ":" + g.passwd + ":" + g.gid + ":" + list;
            dmsg("Writing group line [%s]", text.c_str());
            out += text + "\n";
        } else {
            copy_line(out, line);
        }
    }
    return write_tmp(file, tmp_path, out);
}

void ua_stripname(const std::string& text, std::string& user, std::string& domain, size_t size) {
    const size_t at = text.find('@');
    user = text.substr(0, at);
    for (auto& c : user) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    domain = at == std::string::npos ? "" : text.substr(at);
    if (size > 0) {
        if (user.size() > size - 1) user.resize(size - 1);
        if (domain.size() > size - 1) domain.resize(size - 1);
    }
}

bool ua_valid_name(const std::string& name) {
    if (name.empty() || name.size() > 32) return false;
    const char first = name[0];
    if (!((first >= 'a' && first <= 'z') || first == '_')) return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-'))
            return false;
    return name != "." && name != "..";
}

// ============================================================ directories

std::string ua_resolve(const std::string& path) {
    if (path.empty()) return "";
    std::string abs = path;
    if (abs[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return "";
        abs = attach_path(cwd, abs, 0);
    }
    if (char* real = realpath(abs.c_str(), nullptr)) {
        std::string out = real;
        free(real);
        return out;
    }
    if (errno != ENOENT) return "";
    struct stat st;
    if (lstat(abs.c_str(), &st) == 0) return ""; // a dangling link
    while (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    const size_t slash = abs.rfind('/');
    const std::string parent = ua_resolve(slash == 0 ? "/" : abs.substr(0, slash));
    const std::string last = abs.substr(slash + 1);
    if (parent.empty()) return "";
    // What is missing holds no link, so its "." and ".." are plain text.
    if (last == "." || last.empty()) return parent;
    if (last == "..") return dir_of(parent);
    return parent == "/" ? "/" + last : parent + "/" + last;
}

std::string ua_under(const std::string& path, const std::string& base) {
    const std::string rp = ua_resolve(path);
    const std::string rb = ua_resolve(base);
    if (rp.empty() || rb.empty()) return "";
    if (rb == "/") return rp != "/" ? rp : "";
    if (rp.size() > rb.size() && rp.compare(0, rb.size(), rb) == 0 && rp[rb.size()] == '/') return rp;
    return "";
}

int ua_mkdir(const std::string& path, uid_t uid, gid_t gid) {
    std::string at;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos) next = path.size();
        at = path.substr(0, next);
        pos = next + 1;
        if (at.empty() || at.back() == '/') continue;
        if (mkdir(at.c_str(), 0775) != 0 && errno != EEXIST) {
            set_error("%s", strerror(errno));
            return 0;
        }
    }
    // The last directory is given away without following a link there.
    std::string last = path;
    while (last.size() > 1 && last.back() == '/') last.pop_back();
    const int fd = open(last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        set_error("%s", strerror(errno));
        return 0;
    }
    const bool ok = fchown(fd, uid, gid) == 0;
    const int err = errno;
    close(fd);
    if (!ok) {
        set_error("%s", strerror(err));
        return 0;
    }
    return 1;
}

namespace {
// Removal by descriptors: every step is relative to a directory already
// opened without following links, so a link swapped in meanwhile is removed
// as a link and never entered.
int remove_tree_at(int dirfd, const std::string& name, const std::string& shown) {
    const int fd = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        set_error("Failed to remove dir '%s', %s", shown.c_str(), strerror(errno));
        return 0;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        set_error("Failed to remove dir '%s', %s", shown.c_str(), strerror(errno));
        return 0;
    }
    while (struct dirent* e = readdir(dir)) {
        const std::string child = e->d_name;
        if (child == "." || child == "..") continue;
        const std::string child_shown = shown + "/" + child;
        struct stat st;
        if (fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            set_error("Failed to remove file '%s', %s", child_shown.c_str(), strerror(errno));
            closedir(dir);
            return 0;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!remove_tree_at(fd, child, child_shown)) {
                closedir(dir);
                return 0;
            }
        } else if (unlinkat(fd, child.c_str(), 0) != 0) {
            set_error("Failed to remove file '%s', %s", child_shown.c_str(), strerror(errno));
            closedir(dir);
            return 0;
        }
    }
    closedir(dir);
    if (unlinkat(dirfd, name.c_str(), AT_REMOVEDIR) != 0) {
        set_error("Failed to remove dir '%s', %s", shown.c_str(), strerror(errno));
        return 0;
    }
    return 1;
}
} // namespace

int ua_rmdir(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        set_error("Failed to remove dir '%s', %s", path.c_str(), strerror(EINVAL));
        return 0;
    }
    const int pfd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (pfd < 0) {
        set_error("Failed to remove dir '%s', %s", path.c_str(), strerror(errno));
        return 0;
    }
    const int ok = remove_tree_at(pfd, name, p);
    close(pfd);
    return ok;
}

int ua_home_open(const std::string& home) {
    std::string p = home;
    // A trailing "/" would make the kernel follow a link at the end.
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const int fd = open(p.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) set_error("Failed to open '%s', %s%s", p.c_str(), strerror(errno), root_hint());
    return fd;
}

int ua_home_read(int dirfd, const std::string& dir, const std::string& name, uid_t uid, size_t max,
                 std::string& out) {
    out.clear();
    const std::string shown = attach_path(dir, name, 0);
    // O_NONBLOCK: a fifo put there must not hang the helper.
    const int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        set_error("Failed to open '%s' for read, %s", shown.c_str(), strerror(errno));
        return 0;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != uid) {
        close(fd);
        set_error("Failed to open '%s' for read, %s", shown.c_str(), "not a regular file owned by the account");
        return 0;
    }
    char buf[4096];
    while (out.size() < max) {
        const ssize_t n = read(fd, buf, std::min(sizeof buf, max - out.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, n);
    }
    close(fd);
    return 1;
}

namespace {
std::string random_letters(size_t n) {
    std::string out;
    unsigned char rnd[64];
    while (out.size() < n) {
        const ssize_t got = getrandom(rnd, sizeof rnd, 0);
        if (got <= 0) continue;
        for (ssize_t i = 0; i < got && out.size() < n; ++i)
            if (rnd[i] < 250) out += static_cast<char>('a' + rnd[i] % 25); // no modulo bias
    }
    return out;
}
} // namespace

int ua_home_write(int dirfd, const std::string& dir, const std::string& name, const std::string& text,
                  uid_t uid, gid_t gid) {
    const std::string shown = attach_path(dir, name, 0);
    mode_t mode = 0644;
    struct stat st;
    if (fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != uid) {
            set_error("Failed to create '%s', %s", shown.c_str(), "not a regular file owned by the account");
            return 0;
        }
        mode = st.st_mode & 0777;
    } else if (errno != ENOENT) {
        set_error("Failed to create '%s', %s%s", shown.c_str(), strerror(errno), root_hint());
        return 0;
    }
    const std::string tmp = name + "." + random_letters(8);
    const int fd = openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        set_error("Failed to create '%s', %s%s", shown.c_str(), strerror(errno), root_hint());
        return 0;
    }
    bool ok = write_all(fd, text);
    if (ok && (uid != geteuid() || gid != getegid())) ok = fchown(fd, uid, gid) == 0;
    ok = ok && fchmod(fd, mode) == 0;
    ok = ok && fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && renameat(dirfd, tmp.c_str(), dirfd, name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlinkat(dirfd, tmp.c_str(), 0);
        set_error("Failed to create '%s', %s%s", shown.c_str(), strerror(err), root_hint());
        return 0;
    }
    return 1;
}

// ============================================================ passwords

namespace {
std::string crypt_with(const std::string& password, const std::string& setting) {
    static struct crypt_data data;
    memset(&data, 0, sizeof data);
    const char* out = crypt_rn(password.c_str(), setting.c_str(), &data, sizeof data);
    // A refused setting gives null or a failure token that starts with "*".
    if (!out || out[0] == '*') return "";
    return out;
}
} // namespace

std::string ua_crypt(const std::string& password, int salt_len, const std::string& prefix) {
    std::string salt = prefix;
    if (static_cast<int>(salt.size()) < salt_len) salt += random_letters(salt_len - salt.size());
    return crypt_with(password, salt);
}

std::string ua_crypt_method(const std::string& password, const std::string& prefix) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(prefix.c_str(), 0, nullptr, 0, salt, sizeof salt)) return "";
    return crypt_with(password, salt);
}

bool ua_crypt_check(const std::string& password, const std::string& hash) {
    if (hash.empty()) return false;
    const std::string out = crypt_with(password, hash);
    return !out.empty() && out == hash;
}

// ============================================================ child process

spawn_rec* spawn_init(uid_t uid, gid_t gid) {
    signal(SIGPIPE, SIG_IGN);
    auto* rec = new spawn_rec;
    rec->uid = uid;
    rec->gid = gid;
    imsg("Spawn initialised");
    return rec;
}

namespace {
std::vector<std::string> make_args(const std::string& command) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (;;) {
        pos = command.find_first_not_of(" \t\r\n", pos);
        if (pos == std::string::npos) break;
        const size_t end = command.find_first_of(" \t\r\n", pos);
        out.push_back(command.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end;
    }
    return out;
}
} // namespace

int spawn_start(spawn_rec* rec, const std::string& command) {
    dmsg("Spawn executing [%s]", command.c_str());
    const auto args = make_args(command);
    if (args.empty()) {
        set_error("Spawn cannot execute 'NULL'");
        return 0;
    }
    int to_child[2], from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0) {
        set_error("Spawn pipe creation failed, %s", strerror(errno));
        return 0;
    }
    if (pipe2(from_child, O_CLOEXEC) != 0) {
        set_error("Spawn pipe creation failed, %s", strerror(errno));
        close(to_child[0]);
        close(to_child[1]);
        return 0;
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);

    const pid_t pid = fork();
    if (pid < 0) {
        set_error("Spawn pipe creation failed, %s", strerror(errno));
        for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1], devnull})
            if (fd >= 0) close(fd);
        return 0;
    }
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        // A child without descriptor 2 would write its errors into the
        // first file it opens.
        if (devnull >= 0) dup2(devnull, 2);
        // Group first: after setuid the process may no longer change it.
        if (rec->gid != 0 && setgid(rec->gid) != 0) {
            emsg("Spawn error setting gid=%d", static_cast<int>(rec->gid));
            _exit(127);
        }
        if (rec->uid != 0 && setuid(rec->uid) != 0) {
            emsg("Spawn error setting uid=%d", static_cast<int>(rec->uid));
            _exit(127);
        }
        execve(argv[0], argv.data(), environ);
        emsg("Spawn error executing '%s', %s", argv[0], strerror(errno));
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    if (devnull >= 0) close(devnull);
    rec->in = to_child[1];
    rec->out = from_child[0];
    rec->pid = pid;
    return 1;
}

int spawn_waitforstop(spawn_rec* rec, int tries) {
    if (rec->pid == 0) return 1;
    for (int i = 0; i < tries; ++i) {
        int status = 0;
        const pid_t r = waitpid(rec->pid, &status, WNOHANG);
        if (r < 0) {
            set_error("Waitpid error, %s", strerror(errno));
            return -1;
        }
        if (r == rec->pid) {
            rec->pid = 0;
            if (WIFSIGNALED(status)) {
                set_error("Child failed, signal %d", WTERMSIG(status));
                return -1;
            }
            const int code = WEXITSTATUS(status);
            if (code != 0) {
                set_error("Child failed, status %d", code);
                return -1;
            }
            dmsg("Child exited successfully with %d", code);
            return 1;
        }
        if (i + 1 < tries) usleep(100 * 1000);
    }
    return 0;
}

void spawn_free(spawn_rec* rec) {
    if (!rec) return;
    if (rec->pid != 0) {
        if (kill(rec->pid, SIGTERM) != 0) emsg("Spawn error terminating process, %s", strerror(errno));
        bool gone = false;
        for (int left = 30; left > 0; --left) {
            int status;
            if (waitpid(rec->pid, &status, WNOHANG) != 0) {
                gone = true;
                break;
            }
            dmsg("Spawn waiting for process to close, %d more times...", left);
            usleep(100 * 1000);
        }
        if (!gone) {
            // Leave no child behind that could still change the files.
            kill(rec->pid, SIGKILL);
            waitpid(rec->pid, nullptr, 0);
        }
    } else {
        dmsg("Spawn already exited.");
    }
    if (rec->in >= 0) close(rec->in);
    if (rec->out >= 0) close(rec->out);
    delete rec;
}
