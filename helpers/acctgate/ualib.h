// Account file library of acctgate: reading and rewriting passwd (or
// htpasswd), shadow and group files under a lock, home directories and the
// files in them, password hashes, a child command, the settings file, the
// levelled log and the error text.
#pragma once

#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

#define UA_PRINTF(f, a) __attribute__((format(printf, f, a)))

// ---- Text helpers

// printf into a std::string.
std::string stringf(const char* fmt, ...) UA_PRINTF(1, 2);
// Joins two path parts with exactly one separator; cut to size-1 characters.
std::string attach_path(const std::string& path, const std::string& part, size_t size = 1024);
// Cuts the text at its first carriage return or line feed.
void strip_eol(std::string& text);
// Removes trailing blanks, tabs, carriage returns and line feeds.
void strtrm(std::string& text);
// 1 when text matches the pattern ("*" any run, "?" any one character,
// letters without regard to case), else 0; also 0 when either is missing.
int wild_match(const char* text, const char* pattern);
// The matcher behind wild_match.
int wmatch(const char* text, const char* pattern);

// ---- Error text and log

// Sets the error text (at most 1023 characters) and logs it as an error.
void set_error(const char* fmt, ...) UA_PRINTF(1, 2);
const char* get_error();
void clr_error();

// Opens the log for appending at level 1; 0 on failure (errno set).
int log_open(const std::string& path);
// Sets the level: 0 errors, 1 also information, 2 also debug; others ignored.
void log_setlvl(int level);
void log_flush();
void log_free();
void emsg(const char* fmt, ...) UA_PRINTF(1, 2);
void imsg(const char* fmt, ...) UA_PRINTF(1, 2);
void dmsg(const char* fmt, ...) UA_PRINTF(1, 2);
// Adds " (need root access?)" to open and create errors from now on.
void ua_set_root_hint(bool on);

// ---- Settings

struct ini_entry {
    std::string name;
    std::string value;
};
using ini_table = std::vector<ini_entry>;

// A settings table from entries ended by one with an empty name; the values
// are the defaults.
ini_table ini_init(const ini_entry* table);
// Reads "name value" lines into the table; 0 when the file cannot be opened.
int ini_load(ini_table& settings, const std::string& path);
// The value of setting number n, or the empty text outside the table.
const std::string& ini_value(const ini_table& settings, int n);

// ---- Account files

struct ua_passwd {
    std::string name, passwd;
    int uid = 0, gid = 0;
    std::string comment, home, shell;
};

// Day counts are days since 1 January 1970; -1 stands for an empty field.
struct ua_shadow {
    std::string name, passwd;
    int lastchg = -1, min = -1, max = -1, warn = -1, inact = -1, expire = -1, flag = -1;
};

// An account file opened for reading under its lock.
struct UaFile;

// Takes the lock that guards the file and opens it; null with the error set.
UaFile* ua_lock(const std::string& path);
// With a temporary path, renames it over the file first; then closes the
// file and releases the lock. 0 when the rename failed (the file stays).
int ua_unlock(UaFile* file, const std::string& tmp_path = "");

// Reads on to the next line that parses as an entry; false at the end.
bool ua_passwd_get(UaFile* file, bool htpasswd, ua_passwd& out);
// The entry of the first line named name; false when none or it does not parse.
bool ua_passwd_find(UaFile* file, const std::string& name, bool htpasswd, ua_passwd& out);
// Writes tmp_path: the file with every line of the entry's name replaced by
// the entry, or the entry appended. 0 with the error set.
int ua_passwd_set(UaFile* file, const ua_passwd& entry, const std::string& tmp_path, bool htpasswd);
// The smallest uid from base up (never 0) that no entry uses and that is not
// in taken; -1 when every uid below 1000000 is used.
int ua_passwd_freeid(UaFile* file, int base, const std::set<int>& taken = {});

bool ua_shadow_get(UaFile* file, ua_shadow& out);
bool ua_shadow_find(UaFile* file, const std::string& name, ua_shadow& out);
int ua_shadow_set(UaFile* file, const ua_shadow& entry, const std::string& tmp_path);

// Writes tmp_path: the file without the lines named name. 0 with the error set.
int ua_del(UaFile* file, const std::string& name, const std::string& tmp_path);

// The gid of the first group line named group; -1 when none or no gid field.
int ua_group_get(UaFile* file, const std::string& group);
// Every gid that a group line uses.
std::set<int> ua_group_ids(UaFile* file);
// Writes tmp_path with user added to the group's member list, or the group
// appended as "group:password:gid:". 0 with the error set.
int ua_group_addmember(UaFile* file, const std::string& group, const std::string& user,
                       const std::string& tmp_path, int gid, const std::string& password);
// Writes tmp_path without the first line named group (none when group is
// empty) and with user taken out of every member list. 0 with the error set.
int ua_group_member_del(UaFile* file, const std::string& group, const std::string& user,
                        const std::string& tmp_path);

// Splits user@domain: the user part in lower case, the domain part "@..."
// or empty; each cut to size-1 characters.
void ua_stripname(const std::string& text, std::string& user, std::string& domain, size_t size = 1024);
// True for a portable account name: [a-z_][a-z0-9_.-]{0,31}.
bool ua_valid_name(const std::string& name);

// ---- Directories

// The path with every link resolved; parts that do not exist yet are joined
// as written. Empty when it cannot be resolved.
std::string ua_resolve(const std::string& path);
// The resolved path when it lies strictly under the resolved base, else empty.
std::string ua_under(const std::string& path, const std::string& base);
// Creates each missing directory (mode 0775 less the umask) and gives the
// last one to uid and gid. 0 with the error set.
int ua_mkdir(const std::string& path, uid_t uid, gid_t gid);
// Removes the directory and everything in it without following any link.
// 0 with the error set at the first failure.
int ua_rmdir(const std::string& path);

// Opens a home directory without following a link at its end; -1 with the
// error set.
int ua_home_open(const std::string& home);
// Reads at most max bytes of name in the open home dir (dir names it in errors). The file must be a
// regular file owned by uid; -1 when absent, 0 with the error set when it
// exists but cannot be read, else 1.
int ua_home_read(int dirfd, const std::string& dir, const std::string& name, uid_t uid, size_t max,
                 std::string& out);
// Replaces name in the open home through a temporary file and a rename; an
// existing file must be a regular file owned by uid. 0 with the error set.
int ua_home_write(int dirfd, const std::string& dir, const std::string& name, const std::string& text,
                  uid_t uid, gid_t gid);

// ---- Passwords

// crypt() of the password with a salt of the prefix and random letters a..y
// up to salt_len characters; empty when crypt refuses the salt.
std::string ua_crypt(const std::string& password, int salt_len, const std::string& prefix);
// crypt() with a salt made by the library for the method prefix ("$2b$",
// "$6$"); empty when the method is not available.
std::string ua_crypt_method(const std::string& password, const std::string& prefix);
// True when the password hashes to the stored hash.
bool ua_crypt_check(const std::string& password, const std::string& hash);

// ---- Child process

struct spawn_rec {
    int in = -1;  // the child's standard input (written by us)
    int out = -1; // the child's standard output (read by us)
    pid_t pid = 0;
    uid_t uid = 0; // 0: unchanged
    gid_t gid = 0;
};

spawn_rec* spawn_init(uid_t uid, gid_t gid);
// Starts the command line (words split at blanks, no quoting). 0 with the error set.
int spawn_start(spawn_rec* rec, const std::string& command);
// Looks up to tries times, 100 ms apart, whether the child ended: 1 with
// status 0, -1 failed (other status, signal, wait error), 0 still running.
int spawn_waitforstop(spawn_rec* rec, int tries);
// Ends a child not yet waited for, closes the pipes and frees the record.
void spawn_free(spawn_rec* rec);
