#include "dfile.h"

#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int PATH_CHARS = 4999;
constexpr int USER_FLOOR = 10000;
constexpr int GROUP_FLOOR = 100;

typedef char path_bf[PATH_CHARS + 1];

struct dfile_state {
    int user_threshold = 0;
    int group_threshold = 0;
    int halvex = 0;
    int help = 0;
    int pages = 0;
    int (*highest_user)() = nullptr;
    int (*highest_group)() = nullptr;
    const char* (*lang)() = nullptr;
    const char* (*set)() = nullptr;
    path_bf root_ring[3] = {};
    int root_next = 0;
    path_bf user_file_ring[2] = {};
    int user_file_next = 0;
};
dfile_state S;

const char* root() { return ini_get(INI_path); }
const char* root_or_dot() { return root()[0] ? root() : "."; }

// Formats into dst (PATH_CHARS + 1 bytes), cutting at PATH_CHARS characters.
char* fmt_path(char* dst, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
char* fmt_path(char* dst, const char* fmt, ...) {
    char tmp[PATH_CHARS + 2];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(tmp, PATH_CHARS + 1, fmt, ap);
    va_end(ap);
    return ncpy(dst, tmp, PATH_CHARS);
}

// A name that would climb out of the folder it is joined to.
bool refused(const char* name) {
    if (!name || !dfile_has_dot_dot(name)) return false;
    emsg("Refused file name {%s} - it leaves its folder\n", name);
    return true;
}

char* empty(char* dst) {
    dst[0] = 0;
    return dst;
}

// The parts joined with '/' into dst (PATH_CHARS + 1 bytes), cut at
// PATH_CHARS characters: the paths of most requests are made here. A part
// may lie in dst.
char* join_path(char* dst, std::initializer_list<const char*> parts) {
    const size_t most = PATH_CHARS;
    auto inside = [dst, most](const char* p) {
        auto a = reinterpret_cast<uintptr_t>(p), d = reinterpret_cast<uintptr_t>(dst);
        return a >= d && a <= d + most;
    };
    for (const char* p : parts)
        if (inside(p)) {
            char tmp[PATH_CHARS + 1];
            return ncpy(dst, join_path(tmp, parts), PATH_CHARS);
        }
    size_t len = 0;
    bool first = true;
    for (const char* p : parts) {
        if (!first && len < most) dst[len++] = '/';
        first = false;
        size_t n = strnlen(p, most - len);
        memcpy(dst + len, p, n);
        len += n;
    }
    dst[len] = 0;
    return dst;
}

char* under(char* dst, const char* top, const char* folder, const char* name) {
    if (!name) name = "";
    if (refused(name)) return empty(dst);
    if (folder) return join_path(dst, {top, folder, name});
    return join_path(dst, {top, name});
}

int read_threshold(const char* path, int accept_above) {
    MFILE* h = mem_fopen(path, "r");
    if (!h) return 0;
    char line[99];
    int v = 0;
    if (mem_fgets(line, sizeof line, h)) v = atoi(line);
    mem_fclose(&h);
    return v > accept_above ? v : 0;
}

char* user_deep(int u, char* dst) {
    return fmt_path(dst, "%s/users/uhigh/u%d/u%d/u%d/u%d/%d", root(), u / 100000000, (u % 100000000) / 1000000,
                    (u % 1000000) / 10000, (u % 10000) / 100, u);
}

char* group_deep(int g, char* dst) { return fmt_path(dst, "%s/items/high/g%d/g%d/%d", root(), g / 10000, g / 100, g); }

// The numbers n of the entries named prefix + n (n as the builders write it)
// in a folder, smallest first.
std::vector<int> numbered(const std::string& dir, const char* prefix) {
    std::vector<int> out;
    DIR* h = opendir(dir.c_str());
    if (!h) return out;
    const size_t skip = strlen(prefix);
    while (const dirent* e = readdir(h)) {
        if (strncmp(e->d_name, prefix, skip) != 0) continue;
        const char* digits = e->d_name + skip;
        char* end = nullptr;
        errno = 0;
        const long v = strtol(digits, &end, 10);
        if (*digits < '0' || *digits > '9' || *end || errno || v > INT_MAX) continue;
        if (std::to_string(v) == digits) out.push_back(static_cast<int>(v));
    }
    closedir(h);
    std::sort(out.begin(), out.end());
    return out;
}

// One kind's folders: the shallow ones in {root}/folder, the deep ones in
// {root}/folder/high below levels of folders named prefix + a number.
struct folder_form {
    const char* folder;
    const char* high;
    int levels;
    const char* prefix;
    int floor; // the lowest threshold a file may hold
    char* (*deep)(int, char*);
};
const folder_form USER_FORM{"users", "uhigh", 4, "u", USER_FLOOR, user_deep};
const folder_form GROUP_FORM{"items", "high", 2, "g", GROUP_FLOOR, group_deep};

// The lowest number of at least the floor with a folder in the deep form
// below dir (levels left above the numbered folders), 0 when there is none.
// Smallest names first, so the first folder found where the deep form puts
// its number is the lowest; strays elsewhere are passed over.
int lowest_deep(const folder_form& f, const std::string& dir, int levels) {
    const char* prefix = levels ? f.prefix : "";
    for (int v : numbered(dir, prefix)) {
        const std::string sub = dir + "/" + prefix + std::to_string(v);
        if (levels) {
            if (int found = lowest_deep(f, sub, levels - 1)) return found;
            continue;
        }
        path_bf want;
        if (v >= f.floor && sub == f.deep(v, want) && lib_is_dir(sub.c_str())) return v;
    }
    return 0;
}

// The file holds what every later start takes the folders from, and it is
// written once per data root: synced with its entry, and with the folder's
// own when the folder is new.
void store_threshold(const char* path, const char* dir, bool dir_made, int v) {
    char line[32];
    nsprintf(line, sizeof line - 1, "%d\n", v);
    if (!lib_file_write(path, line, static_cast<int64_t>(strlen(line)))) {
        emsg("Could not write %s (%s)\n", path, strerror(errno));
        return;
    }
    path_bf parent;
    ncpy(parent, dir, PATH_CHARS);
    char* cut = strrchr(parent, '/');
    if (cut) *(cut == parent ? cut + 1 : cut) = 0;
    if (my_sync_dir(dir) != 0 || (dir_made && cut && my_sync_dir(parent) != 0))
        emsg("Could not sync the folders of %s (%s)\n", path, strerror(errno));
}

// Fixed once per run; a missing or implausible file is (re)written with a
// value above every number issued so far, or with the lowest number already
// in the deep form, so existing folders stay put.
int threshold(int* known, const folder_form& f, int (*highest)()) {
    if (*known > 0) return *known;
    path_bf path, dir, top;
    fmt_path(path, "%s/%s/hash_change.txt", root(), f.folder);
    int v = read_threshold(path, f.floor - 1);
    const int d = lowest_deep(f, fmt_path(top, "%s/%s/%s", root(), f.folder, f.high), f.levels);
    if (v) {
        // A build that never stored the file wrote one above its ids at its
        // second start: the deep folders below that value are no longer
        // found, and only an administrator can tell which copy to keep.
        if (d && d < v)
            wmsg("%s holds %d, but deep folders begin at %d: the records of %d up to %d are looked for in the "
                 "shallow folders\n",
                 path, v, d, d, v - 1);
    } else {
        // A data root started by a build that never stored the file has
        // deep folders already: the ids issued since are above the value it
        // used, and only its lowest deep folder tells where that was.
        v = d;
        if (v) {
            wmsg("No threshold in %s: the deep folders begin at %d, kept from now on\n", path, v);
        } else {
            int next = (highest ? highest() : 0) + 1;
            v = next > f.floor ? next : f.floor;
        }
        // A new data root has no such folder yet: unwritten, the next start
        // would take a value above the ids given out meanwhile, and the
        // folders of those above this one would no longer be found.
        const bool made = lib_mkdir_one(fmt_path(dir, "%s/%s", root(), f.folder)) == 0;
        store_threshold(path, dir, made, v);
    }
    *known = v;
    return v;
}

char* user_dir(int u, char* dst) {
    if (u < user_change_hash_at()) return fmt_path(dst, "%s/users/u%d/%d", root(), u / 100, u);
    return user_deep(u, dst);
}

char* group_dir(int g, char* dst) {
    if (g < group_change_hash_at()) return fmt_path(dst, "%s/items/%d", root(), g);
    return group_deep(g, dst);
}

char* in_folder(char* dst, const char* folder, const char* name) {
    if (!name) name = "";
    if (refused(name)) return empty(dst);
    path_bf f;
    ncpy(f, folder, PATH_CHARS);
    return fmt_path(dst, "%s/%s", f, name);
}

char* user_file(int u, const char* name, char* dst) {
    path_bf dir;
    return in_folder(dst, user_dir(u, dir), name);
}

char* group_file(int g, const char* name, char* dst) {
    path_bf dir;
    return in_folder(dst, group_dir(g, dir), name);
}

const char* safe_text(const char* (*fn)()) {
    const char* v = fn ? fn() : nullptr;
    return v ? v : "";
}

const char* tpl_base(char* dst) {
    const char* folder = S.pages ? "pages" : (S.help ? "help" : (S.halvex ? "tplhx" : "tpl"));
    return fmt_path(dst, "%s/%s", root_or_dot(), folder);
}

} // namespace

const char* file_root(const char* name) {
    char* dst = S.root_ring[S.root_next];
    S.root_next = (S.root_next + 1) % 3;
    return under(dst, root_or_dot(), nullptr, name);
}

char* file_root2(char* bf, const char* name) { return under(bf, root_or_dot(), nullptr, name); }

const char* file_shown(const char* path) {
    if (!path) return "";
    const char* top = root_or_dot();
    size_t n = strlen(top);
    while (n > 1 && top[n - 1] == '/') n--;
    if (!strncmp(path, top, n) && path[n] == '/') {
        const char* rest = path + n;
        while (*rest == '/') rest++;
        return rest;
    }
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

const char* file_work(const char* name) {
    static path_bf bf;
    return under(bf, root(), "work", name);
}

char* file_work2(char* bf, const char* name) { return under(bf, root(), "work", name); }

const char* file_client(const char* name) {
    static path_bf bf;
    return under(bf, root(), "client", name);
}

const char* file_lang(const char* name) {
    static path_bf bf;
    return under(bf, root_or_dot(), "lang", name);
}

const char* file_partn(int n) {
    static path_bf bf;
    return fmt_path(bf, "%s/work/part_%d.tmp", root(), n);
}

const char* file_smtp(int n) {
    static path_bf bf;
    return fmt_path(bf, "%s/work/m_%d.tmp", root(), n);
}

const char* file_nntp(int n) {
    static path_bf bf;
    return fmt_path(bf, "%s/work/n_%d.tmp", root(), n);
}

char* file_user_dir(int u, char* bf) {
    path_bf tmp;
    return ncpy(bf, user_dir(u, tmp), PATH_CHARS);
}

char* file_user_dir_file(int u, const char* name, char* bf) {
    path_bf tmp;
    return ncpy(bf, user_file(u, name, tmp), PATH_CHARS);
}

const char* file_user_file(int u, const char* name) {
    char* dst = S.user_file_ring[S.user_file_next];
    S.user_file_next = (S.user_file_next + 1) % 2;
    return user_file(u, name, dst);
}

const char* file_user(int u) {
    static path_bf bf;
    return user_file(u, "u_info.dat", bf);
}

const char* file_loggedin(int u) {
    static path_bf bf;
    return user_file(u, "u_login.dat", bf);
}

const char* file_sub(int u) {
    static path_bf bf;
    return user_file(u, "sub.dat", bf);
}

const char* file_sub_new(int u) {
    static path_bf bf;
    return user_file(u, "sub.new", bf);
}

char* file_items_dir(int g, char* bf) {
    path_bf tmp;
    return ncpy(bf, group_dir(g, tmp), PATH_CHARS);
}

char* file_items(int g, const char* name, char* bf) {
    path_bf tmp;
    return ncpy(bf, group_file(g, name, tmp), PATH_CHARS);
}

const char* file_item_dir(int g) {
    static path_bf bf;
    return group_dir(g, bf);
}

const char* file_ifile_dir(int g) {
    static path_bf bf;
    return group_dir(g, bf);
}

const char* file_group(int g, const char* name) {
    static path_bf bf;
    return group_file(g, name, bf);
}

const char* file_item_idx(int g, int n) {
    static path_bf bf;
    char name[32];
    nsprintf(name, sizeof name - 1, "i_%d.idx", n);
    return group_file(g, name, bf);
}

const char* file_item_itm(int g, int n) {
    static path_bf bf;
    char name[32];
    nsprintf(name, sizeof name - 1, "i_%d.itm", n);
    return group_file(g, name, bf);
}

const char* file_ifile_idx(int g) {
    static path_bf bf;
    return group_file(g, "ifile.idx", bf);
}

const char* file_ifile_idx_new(int g) {
    static path_bf bf;
    return group_file(g, "ifile.idx_new", bf);
}

const char* file_ifile_n(int g, int n) {
    static path_bf bf;
    char name[32];
    nsprintf(name, sizeof name - 1, "f_%d.dat", n);
    return group_file(g, name, bf);
}

const char* file_members(int g) {
    static path_bf bf;
    return group_file(g, "members.dat", bf);
}

const char* file_members_new(int g) {
    static path_bf bf;
    return group_file(g, "members.new", bf);
}

const char* file_tpl3(const char* base, const char* name, const char* lang, const char* set) {
    static path_bf bf;
    if (!name) name = "";
    if (!lang) lang = "";
    if (!set) set = "";
    // Template names come from requests: keep them inside the template folder.
    if (name[0] == '/' || name[0] == '\\' || dfile_has_dot_dot(name)) {
        emsg("Refused template name {%s} - it leaves its folder\n", name);
        return empty(bf);
    }
    path_bf b;
    ncpy(b, base ? base : "", PATH_CHARS);
    if (lang[0] && set[0]) {
        fmt_path(bf, "%s/%s/%s/%s", b, lang, set, name);
        if (lib_exists(bf)) return bf;
    }
    if (lang[0]) {
        fmt_path(bf, "%s/%s/%s", b, lang, name);
        if (lib_exists(bf)) return bf;
    }
    if (set[0]) {
        fmt_path(bf, "%s/%s/%s", b, set, name);
        if (lib_exists(bf)) return bf;
    }
    return fmt_path(bf, "%s/%s", b, name);
}

const char* file_tpl2(const char* base, const char* name) {
    return file_tpl3(base, name, safe_text(S.lang), safe_text(S.set));
}

const char* file_tpl(const char* name) {
    static path_bf bf;
    path_bf base;
    return ncpy(bf, file_tpl2(tpl_base(base), name), PATH_CHARS);
}

const char* file_define(const char* name) {
    static path_bf bf;
    path_bf base;
    return ncpy(bf, file_tpl2(tpl_base(base), name), PATH_CHARS);
}

int user_change_hash_at() { return threshold(&S.user_threshold, USER_FORM, S.highest_user); }

int group_change_hash_at() { return threshold(&S.group_threshold, GROUP_FORM, S.highest_group); }

int file_set_halvex_client(int flag) {
    S.halvex = flag ? 1 : 0;
    return 1;
}
int file_is_halvex_client() { return S.halvex; }

int file_set_is_help(int flag) {
    S.help = flag ? 1 : 0;
    return 1;
}
int file_is_help() { return S.help; }

int file_set_is_pages(int flag) {
    S.pages = flag ? 1 : 0;
    return 1;
}
int file_is_pages() { return S.pages; }

int lib_init() {
    // An empty root would put the work folder at /work; start-up refuses it anyway.
    if (root()[0]) {
        lib_mkdir(file_work("x.x"));
        // Control files live in the work folder: nobody else may plant them.
        path_bf work;
        fmt_path(work, "%s/work", root());
        chmod(work, 0700);
    }
    lib_randomize();
    return 1;
}

void lib_randomize() {
    srand(static_cast<unsigned>(time(nullptr)));
    for (int i = 0; i < 3; i++) rand();
}

int lib_rand() { return rand(); }

void dfile_set_id_sources(int (*highest_user)(), int (*highest_group)()) {
    S.highest_user = highest_user;
    S.highest_group = highest_group;
}

void dfile_set_lang_sources(const char* (*lang)(), const char* (*set)()) {
    S.lang = lang;
    S.set = set;
}

void dfile_forget_thresholds() {
    S.user_threshold = 0;
    S.group_threshold = 0;
}
