#include "winclient.h"

#include "chan.h"
#include "cgilib.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "timer.h"
#include "user.h"
#include "user_login.h"
#include "user_remember.h"
#include "vars.h"
#include "wild.h"
#include "zip_sfx.h"

#include <cctype>
#include <cstring>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <string>
#include <strings.h>
#include <vector>

namespace {

constexpr int MAX_ARCHIVES = 490;
constexpr int BASE_FILES = 999;    // a base archive list of 1000 slots
constexpr int PACKAGE_FILES = 29;  // a package list of 30 slots
constexpr int64_t BYTES_PER_SECOND = 7000;
constexpr int64_t LINK_TOKEN_LIFETIME = 7 * 24 * 3600;
constexpr size_t LINK_TOKENS_MAX = 1000;

struct package {
    std::string file_name, short_name, short_name2, sha256;
    int64_t size = 0;
};

struct hash_cache_entry {
    std::string path, sha256;
    lib_file_version version{};
};

struct link_token {
    std::string user, hash;
    int64_t expires = 0;
};

struct winclient_state {
    int version_number = 0;
    package packages[LANG_MAX];
    int num_langs = 0;
    std::string folder;
    std::vector<hash_cache_entry> hashes; // kept across rescans: a package is hashed once per version
    std::vector<link_token> tokens;
    std::string made_name;
    bool build_failed = false;
    // Test hook.
    bool test_set = false;
    package test_package;
    int test_version = 0;
    std::string test_time;
};
winclient_state S;

const package& current() {
    if (S.test_set) return S.test_package;
    static const package none;
    int n = lang_current_num();
    return n >= 0 && n < LANG_MAX ? S.packages[n] : none;
}

std::string sha256_of_file(const char* path) {
    FILE* f = my_fopen(path, "rb");
    if (!f) return "";
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
    static unsigned char buf[65536];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, f)) > 0) ok = EVP_DigestUpdate(ctx, buf, n) == 1;
    unsigned char md[32];
    unsigned len = 0;
    ok = ok && !ferror(f) && EVP_DigestFinal_ex(ctx, md, &len) == 1;
    EVP_MD_CTX_free(ctx);
    my_fclose(&f);
    if (!ok) return "";
    static const char hex[] = "0123456789abcdef";
    std::string s;
    for (unsigned i = 0; i < len; i++) {
        s += hex[md[i] >> 4];
        s += hex[md[i] & 15];
    }
    return s;
}

std::string cached_sha256(const std::string& path) {
    lib_file_version v{};
    if (!lib_file_version_of(path.c_str(), &v)) return "";
    for (hash_cache_entry& e : S.hashes)
        if (e.path == path) {
            if (!(e.version == v)) {
                e.version = v;
                e.sha256 = sha256_of_file(path.c_str());
            }
            return e.sha256;
        }
    S.hashes.push_back({path, sha256_of_file(path.c_str()), v});
    return S.hashes.back().sha256;
}

// A package just written: its digest is known without reading it again.
void remember_sha256(const std::string& path, const char* sha) {
    lib_file_version v{};
    if (!lib_file_version_of(path.c_str(), &v)) return;
    for (hash_cache_entry& e : S.hashes)
        if (e.path == path) {
            e.version = v;
            e.sha256 = sha;
            return;
        }
    S.hashes.push_back({path, sha, v});
}

void fill_slot(int lang) {
    if (lang < 0 || lang >= LANG_MAX) return;
    package& p = S.packages[lang];
    p.short_name = winclient_exe_name("Kestrum", S.version_number, lang_current());
    p.file_name = S.folder + "/" + p.short_name;
    p.short_name2 = winclient_exe_name(mivra_win_program_base_file_name(), S.version_number, lang_current());
    p.size = lib_file_size(p.file_name.c_str());
    p.sha256 = p.size > 0 ? cached_sha256(p.file_name) : "";
    S.num_langs = lang + 1;
    dmsg("got [%s],[%s],[%s],%d\n", p.file_name.c_str(), p.short_name.c_str(), p.short_name2.c_str(),
         static_cast<int>(p.size));
}

bool ends_with(const char* s, const char* end) {
    size_t n = strlen(s), m = strlen(end);
    return n >= m && !strcmp(s + n - m, end);
}

// The text up to its first "..".
std::string cut_dots(const char* text) {
    std::string s = text ? text : "";
    size_t at = s.find("..");
    if (at != std::string::npos) s.resize(at);
    return s;
}

// A name listed in an .add file stays inside the client folder.
bool listed_name_ok(const char* name, const char* list) {
    if (name[0] == '/' || name[0] == '\\' || (isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') ||
        dfile_has_dot_dot(name) || strstr(name, "..")) {
        emsg("Refused file [%s] of %s: it must lie inside the client folder\n", name, list);
        return false;
    }
    return true;
}

// The file names of an .add list, in order (comments and empty lines skipped).
std::vector<std::string> add_list(const char* path) {
    std::vector<std::string> names;
    MFILE* f = mem_fopen(path, "r");
    if (!f) return names;
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        lib_chop_eol(line);
        if (!line[0] || line[0] == '#') continue;
        if (listed_name_ok(line, lib_file_name(path))) names.push_back(line);
    }
    mem_fclose(&f);
    return names;
}

struct file_list {
    std::vector<std::string> names, paths;
    void add(const std::string& name, const std::string& path) {
        names.push_back(name);
        paths.push_back(path);
    }
    int add_to(const char* archive) const {
        std::vector<const char*> n, p;
        for (size_t i = 0; i < names.size(); i++) {
            n.push_back(names[i].c_str());
            p.push_back(paths[i].c_str());
        }
        n.push_back(nullptr);
        p.push_back(nullptr);
        return zip_add(archive, n.data(), p.data());
    }
};

// Appends the lines of the first of two files that exists, each ended by one line feed.
bool append_lines(MFILE* out, const char* first, const char* second) {
    MFILE* in = mem_fopen(first, "r");
    if (!in) in = mem_fopen(second, "r");
    if (!in) return true;
    char line[5000];
    bool ok = true;
    while (ok && mem_fgets(line, sizeof line, in)) {
        lib_chop_eol(line);
        ok = mem_fprintf(out, "%s\n", line) >= 0;
    }
    mem_fclose(&in);
    return ok;
}

bool close_ok(MFILE** f, bool ok) { return mem_fclose(f) == 0 && ok; }

void remove_work_files() {
    for (const char* n : {"temp.zip", "config.ini", "config0.ini", "config1.ini", "languages.list", "temp.dat"}) {
        const char* p = winclient_file(n);
        if (lib_exists(p)) mem_remove(p);
    }
}

// Letters, digits, blank and \ : . _ - only: the folder goes into the extractor's command line in quotes.
bool plain_folder(const char* folder) {
    if (!folder || !folder[0]) return false;
    for (const char* p = folder; *p; p++)
        if (!isalnum(static_cast<unsigned char>(*p)) && !strchr(" \\:._-", *p)) return false;
    return true;
}

// A name as it may stand in a file name: letters, digits and . _ - (and the brackets of language names).
std::string file_safe(const std::string& name, bool brackets = false) {
    std::string s;
    for (char ch : name)
        if (isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '-' ||
            (brackets && (ch == '(' || ch == ')')))
            s += ch;
    return s;
}

std::string token_hash(const char* token) {
    unsigned char md[32];
    unsigned len = 0;
    EVP_Digest(token, strlen(token), md, &len, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<char*>(md), len);
}

bool take_link_token(const char* user, const char* token) {
    if (!token || !token[0]) return false;
    const int64_t now = time_now();
    const std::string h = token_hash(token);
    for (size_t i = 0; i < S.tokens.size(); i++) {
        const link_token& t = S.tokens[i];
        if (t.expires < now || strcasecmp(t.user.c_str(), user) || t.hash.size() != h.size() ||
            CRYPTO_memcmp(t.hash.data(), h.data(), h.size()))
            continue;
        S.tokens.erase(S.tokens.begin() + static_cast<long>(i));
        return true;
    }
    return false;
}

// The local user whose session the request carries, when it is user; else null.
const uinfo* session_user(const char* user) {
    int hid = 0, uid = 0;
    uint64_t token = 0;
    if (!user_token_parse(form_find("tok"), &hid, &uid, &token) || hid != host_id() ||
        !user_check_token(hid, uid, token))
        return nullptr;
    const uinfo* u = uinfo_find_name(host_id(), user, 0);
    return u && uinfo_uid(u) == uid ? u : nullptr;
}

// Builds in the default language, as every package made on request.
const char* build_on_request(const char* user, const char* token, const char* folder, int stop) {
    static char path[5000];
    lang_set_num(0);
    char* made = folder ? winclient_create_silent_install(path, user, token, folder, stop)
                        : winclient_create_for_user(path, user, token);
    lang_revert();
    return made;
}

} // namespace

// ---- Versions and names ----

int string_to_version(const char* text) {
    size_t n = text ? strlen(text) : 0;
    if (n < 3) return 0;
    if (n > 30) return -1;
    char bf[40];
    memcpy(bf, text, n - 2);
    bf[n - 2] = '.';
    memcpy(bf + n - 1, text + n - 2, 3);
    for (size_t i = 0; i < n - 2; i++)
        if (!isdigit(static_cast<unsigned char>(bf[i]))) return -1;
    if (bf[n + 1]) return -1;
    return lib_version_to_int(bf);
}

int winclient_filename_to_version(const char* name) {
    const char* p = lib_file_name(name ? name : "");
    while (isalpha(static_cast<unsigned char>(*p))) p++;
    if (!*p) return 0;
    const char* cut = nullptr;
    for (const char* end : {".EXE", ".exe", ".ZIP", ".zip"})
        if (const char* at = strstr(p, end)) cut = at;
    if (!cut) return 0;
    char bf[100];
    ncpy(bf, p, static_cast<int>(cut - p) < 99 ? static_cast<int>(cut - p) : 99);
    return string_to_version(bf);
}

const char* winclient_exe_name(const char* base, int version, const char* language) {
    return stringf("%s%s_%s.exe", base, lib_int_to_version2(version, 0), language);
}

const char* winclient_exe_name_for_user(const char* base, int version, const char* user, const char* language) {
    return stringf("%s%s_%s_%s.exe", base, lib_int_to_version2(version, 0), language, user);
}

const char* winclient_exe_name_tmp(const char* base, int version) {
    return stringf("tmp_%s%s.exe", base, lib_int_to_version2(version, 0));
}

// ---- The package tables ----

void winclient_free() {
    for (package& p : S.packages) p = package{};
    S.num_langs = 0;
    S.version_number = 0;
}

const char* winclient_find_latest_name(const char* folder) {
    winclient_free();
    S.folder = folder;
    char* names[MAX_ARCHIVES] = {};
    int n = wild_find(stringf("%s/%s", folder, mivra_win_program_package_names()), names, MAX_ARCHIVES, nullptr);
    for (int i = 0; i < n; i++) {
        const char* name = lib_file_name(names[i]);
        dmsg("Found [%s]\n", name);
        // Server and gateway downloads share the folder.
        if (!strcasecmp(name, "kestrumsvr") || strcasestr(name, "svr") || strcasestr(name, "cgi")) continue;
        dmsg("Found2 [%s]\n", name);
        int v = winclient_filename_to_version(name);
        if (v > S.version_number) S.version_number = v;
    }
    wild_free(names, n);
    if (S.version_number > 0) lang_for_each(fill_slot);
    // Digests of packages no longer offered are of no use.
    for (size_t i = 0; i < S.hashes.size();) {
        bool offered = false;
        for (const package& p : S.packages) offered = offered || p.file_name == S.hashes[i].path;
        if (offered) i++;
        else S.hashes.erase(S.hashes.begin() + static_cast<long>(i));
    }
    return current().file_name.c_str();
}

int winclient_newversion_check() {
    winclient_find_latest_name(stringf("%s/client", mivra_path()));
    const int seen = vars[VAR_CLIENT_VERSION];
    if (S.version_number > seen) {
        if (seen > 0) {
            pmsg("We have detected a new version on the win-client (%s)\n", lib_int_to_version(S.version_number));
            vars[VAR_CLIENT_NEW_TIME] = static_cast<int32_t>(time_now());
        }
        vars[VAR_CLIENT_VERSION] = S.version_number;
        vars_save();
        return seen > 0 ? 1 : 0;
    }
    if (S.version_number < seen) {
        char old_text[40];
        ncpy(old_text, lib_int_to_version(seen), sizeof old_text - 1);
        pmsg("We can't find our old version of the win-client (%s) - using %s instead\n", old_text,
             lib_int_to_version(S.version_number));
        vars[VAR_CLIENT_VERSION] = S.version_number;
        vars_save();
    }
    return 0;
}

const char* winclient_latest_name() { return current().file_name.c_str(); }
const char* winclient_latest_short_name() { return current().short_name.c_str(); }
const char* winclient_latest_short_name2() { return current().short_name2.c_str(); }
const char* winclient_latest_sha256() { return current().sha256.c_str(); }
int winclient_latest_version() { return S.test_set ? S.test_version : S.version_number; }

int64_t winclient_size() {
    const package& p = current();
    dmsg("client_size(%d,%d)\n", lang_current_num(), static_cast<int>(p.size));
    return p.size;
}

const char* winclient_download_time() {
    static char bf[200];
    if (S.test_set) return S.test_time.c_str();
    ncpy(bf, lib_time_approx2(current().size / BYTES_PER_SECOND), sizeof bf - 1);
    return bf;
}

const char* winclient_name_translate(const char* name) {
    static char bf[100];
    const char* base = mivra_win_program_base_file_name();
    size_t n = strlen(base);
    if (!n || strncmp(name, base, n)) return "";
    nsprintf(bf, 99, "Kestrum%s", name + n);
    return bf;
}

int winclient_match(char* name) {
    // Only a package of the folder itself: no path, nothing beside the packages.
    if (strlen(name) > 100 || strstr(name, "..") || strchr(name, '/') || strchr(name, '\\') ||
        !ends_with(name, ".exe") || strncmp(name, "Kestrum", 7))
        return 0;
    tmsg("real_name=[%s]\n", name);
    if (lib_is_file(winclient_file(name))) return 1;
    const char* under = strchr(name, '_');
    if (!under) return 0;
    char lang[101];
    ncpy(lang, under + 1, 100);
    lang[strlen(lang) - 4] = 0; // the ".exe"
    const char* matched = lang_match(lang);
    if (!matched) return 0;
    const char* full = lang_name(lang_get_num(matched)); // as the package names write it
    dmsg("lang_match=[%s]\n", full);
    char bf[200];
    nsprintf(bf, sizeof bf - 1, "%.*s_%s.exe", static_cast<int>(under - name), name, full);
    if (strlen(bf) > 100) return 0;
    dmsg("real_name2=[%s]\n", bf);
    if (!lib_is_file(winclient_file(bf))) return 0;
    strcpy(name, bf);
    return 1;
}

// ---- Building ----

const char* winclient_file(const char* name) { return stringf("%s/client/%s", mivra_path(), name); }

char* winclient_temp_zip_name(char* bf) {
    nsprintf(bf, 4999, "%s/client/Kestrum%s.tmp", mivra_path(), lib_int_to_version2(S.version_number, 0));
    return bf;
}

int winclient_default_use_ssl() { return ini_true(INI_win_default_use_ssl) ? 1 : 0; }

int winclient_create_base(const char* source, const char* dest) {
    imsg("Creating %s from %s\n", dest, source);
    if (!zip_copy_work_file(source, dest)) return 0;
    file_list list;
    for (const std::string& n : add_list(winclient_file("client.add"))) {
        tmsg("Adding windows client file [%s]\n", n.c_str());
        list.add(n, winclient_file(n.c_str()));
    }
    std::vector<std::string> common = {"ColorSchemes.default", "TipsSource.txt", "Kestrum.ini", "main.ico"};
    for (int i = 0; i <= 11; i++) common.push_back(stringf("icon%d.ico", i));
    common.push_back("rating_none.gif");
    for (int i = 1; i <= 5; i++) {
        common.push_back(stringf("rating%d.gif", i));
        if (i < 5) common.push_back(stringf("rating%db.gif", i));
    }
    for (const char* n : {"tick.gif", "cross.gif", "signature.gif", "encrypted.gif", "watch.gif", "ignore.gif",
                          "marble1.jpg"})
        common.push_back(n);
    const char* bg = ini_get(INI_client_background_image);
    if (bg[0] && strcasecmp(bg, "marble1.jpg") && listed_name_ok(bg, "client_background_image")) common.push_back(bg);
    for (const std::string& n : common)
        if (lib_is_file(winclient_file(n.c_str()))) list.add(n, winclient_file(n.c_str()));
    while (list.names.size() > BASE_FILES) {
        emsg("Too many zip files to add to client\n");
        list.names.pop_back();
        list.paths.pop_back();
    }
    if (list.names.empty()) return 1;
    if (list.add_to(dest) != 0) {
        emsg("failed to create client base zip file (%s from %s)\n", dest, source);
        return 0;
    }
    imsg("created base zip file\n");
    return 1;
}

int winclient_create_ini_files(const char* user, const char* login_token) {
    int port = mivra_port();
    if (port == 80 && strstr(ini_get(INI_extra_ports), "8132")) port = 8132;
    int ssl_port = mivra_ssl_port();
    if (ssl_port == 443 && strstr(ini_get(INI_extra_ssl_ports), "8133")) ssl_port = 8133;
    if (ssl_port == 0) ssl_port = 8133;
    const char* lang = lang_current();

    MFILE* f = mem_fopen(winclient_file("config.ini"), "w");
    if (!f) return 0;
    const int bg = !ini_true(INI_client_background_image_on) ? 0
                   : ini_true(INI_client_background_image_off_low_color) ? 2
                                                                          : 1;
    bool ok = mem_fprintf(f, "language %s\n", lang) >= 0 && mem_fprintf(f, "default_ssl_port %d\n", ssl_port) >= 0 &&
              mem_fprintf(f, "default_use_ssl %d\n", winclient_default_use_ssl()) >= 0 &&
              mem_fprintf(f, "default_background_image %d %s\n", bg, ini_get(INI_client_background_image)) >= 0 &&
              mem_fprintf(f, "default_background_adjust %s\n", ini_get(INI_client_background_image_adjust)) >= 0 &&
              mem_fprintf(f, "default_user_data_in_profile_directory %d\n",
                          ini_true(INI_client_data_in_user_directory) ? 1 : 0) >= 0 &&
              mem_fprintf(f, "default_set_windows_user_name %d\n",
                          ini_true(INI_client_use_windows_login_name) ? 1 : 0) >= 0;
    char first[5000], second[5000];
    ncpy(first, winclient_file(stringf("%s.ini", lang)), sizeof first - 1);
    ncpy(second, winclient_file("client.ini"), sizeof second - 1);
    ok = ok && append_lines(f, first, second);
    if (!close_ok(&f, ok)) return 0;

    f = mem_fopen(winclient_file("config0.ini"), "w");
    if (!f) return 0;
    ok = mem_fprintf(f, "program_name %s\n", mivra_program_name()) >= 0 &&
         (!ini_true(INI_client_no_server_change) || mem_fprintf(f, "no_server_change true\n") >= 0);
    if (!close_ok(&f, ok)) return 0;

    f = mem_fopen(winclient_file("config1.ini"), "w");
    if (!f) return 0;
    const char* host_port = ini_get(INI_win_host_port);
    ok = (host_port[0] ? mem_fprintf(f, "host_port %s\n", host_port)
                       : mem_fprintf(f, "host_port %s %d\n", mivra_domain(), port)) >= 0;
    if (user && user[0]) ok = ok && mem_fprintf(f, "default_user %s\n", user) >= 0;
    // Only a one-time login token: a package is a file that travels.
    if (login_token && login_token[0]) ok = ok && mem_fprintf(f, "default_pass %s\n", login_token) >= 0;
    ncpy(first, winclient_file(stringf("%s.ini1", lang)), sizeof first - 1);
    ncpy(second, winclient_file("client.ini1"), sizeof second - 1);
    ok = ok && append_lines(f, first, second);
    if (!close_ok(&f, ok)) return 0;

    f = mem_fopen(winclient_file("languages.list"), "wb");
    if (f) {
        for (const char* const* l = lang_language_list(); *l; l++) mem_fprintf(f, "%s\r\n", *l);
        mem_fclose(&f);
    }
    return 1;
}

int winclient_create_temp_dat(const char* source) {
    const char* target = winclient_file("temp.dat");
    if (lib_exists(target)) mem_remove(target);
    MFILE* in = mem_fopen(source, "r");
    if (!in) return 0;
    MFILE* out = mem_fopen(target, "w");
    if (!out) {
        mem_fclose(&in);
        return 0;
    }
    static char line[60000];
    bool ok = true;
    while (ok && mem_fgets(line, sizeof line, in))
        if (line[0] != '#') ok = mem_fprintf(out, "%s", line) >= 0;
    mem_fclose(&in);
    return close_ok(&out, ok) ? 1 : 0;
}

char* winclient_create3(char* bf, int, const char* user_in, const char* token_in, const char* folder, int stop) {
    const char* lang = lang_current();
    pmsg("Creating client download for %s...\n", lang);
    const std::string user = cut_dots(user_in);
    const std::string token = cut_dots(token_in);
    const bool on_request = !user.empty() || (folder && folder[0]);
    if (folder && folder[0] && !plain_folder(folder)) {
        emsg("Refused install folder [%s]: letters, digits, blanks and \\ : . _ - only\n", folder);
        return nullptr;
    }
    char base[5000], temp_zip[5000];
    winclient_temp_zip_name(base);
    ncpy(temp_zip, winclient_file("temp.zip"), sizeof temp_zip - 1);
    if (!winclient_create_ini_files(user.c_str(), token.c_str()) || !zip_copy_work_file(base, temp_zip)) {
        remove_work_files();
        return nullptr;
    }
    file_list list;
    for (const char* n : {"config.ini", "config0.ini", "config1.ini", "languages.list"}) list.add(n, winclient_file(n));
    if (winclient_create_temp_dat(lang_current_cl_file()) && lib_exists(winclient_file("temp.dat")))
        list.add(stringf("%s.dat", lang), winclient_file("temp.dat"));
    const char* msgpost = file_root("msgpost.exe");
    if (lib_is_file(msgpost)) list.add("msgpost.exe", msgpost);
    char cert[5000];
    ncpy(cert, winclient_file("trusted_server_certificates.pem"), sizeof cert - 1);
    if (!lib_is_file(cert)) chan_server_certificate_name(cert);
    if (cert[0] && lib_is_file(cert)) list.add("trusted_server_certificates.pem", cert);
    const char* license = lang_current_cl_license_file();
    if (license && license[0] && lib_is_file(license)) list.add("license.txt", license);
    for (const std::string& n : add_list(winclient_file(stringf("%s.add", lang)))) {
        tmsg("Adding windows client file for %s [%s]\n", lang, n.c_str());
        if (list.names.size() >= PACKAGE_FILES) {
            emsg("Too many files for the client package of %s: [%s] left out\n", lang, n.c_str());
            continue;
        }
        list.add(n, winclient_file(n.c_str()));
    }
    if (list.add_to(temp_zip) != 0) {
        remove_work_files();
        return nullptr;
    }
    char out[5000];
    const std::string safe_user = file_safe(user);
    if (on_request) {
        char rnd[2 * REMEMBER_TOKEN_BYTES + 1];
        if (!user_random_token(rnd, sizeof rnd)) {
            remove_work_files();
            return nullptr;
        }
        // A name no download request can match, while it waits to be sent.
        ncpy(out, winclient_file(stringf("made_%s.part", rnd)), sizeof out - 1);
        // It goes into a reply header: nothing but file-name characters.
        S.made_name = file_safe(!user.empty() ? winclient_exe_name_for_user(mivra_win_program_base_file_name(),
                                                                            S.version_number, safe_user.c_str(), lang)
                                              : winclient_exe_name_tmp(mivra_win_program_base_file_name(),
                                                                       S.version_number),
                                true);
    } else {
        ncpy(out, winclient_file(winclient_exe_name("Kestrum", S.version_number, lang)), sizeof out - 1);
    }
    dmsg("exe-name=[%s]\n", out);
    char* header = nullptr;
    int64_t header_len = 0;
    const char* header_path = winclient_file("client_header.dat");
    if (!lib_file_read(header_path, &header, &header_len)) {
        dmsg("Failed to read client header (%s)\n", header_path);
        header = nullptr;
    }
    char* icon = nullptr;
    int64_t icon_len = 0;
    const char* icon_path = winclient_file("Installer.ico");
    if (!lib_exists(icon_path)) {
        icon = nullptr; // optional: the extractor keeps its own
    } else if (!lib_file_read(icon_path, &icon, &icon_len)) {
        emsg("Failed to read client installer icon (%s)\n", icon_path);
        icon = nullptr;
    } else if (icon_len != ZIP_ICON_SIZE) {
        emsg("Client installer icon must be a 32x32 256 color 2238 byte icon\n");
    }
    // The extractor runs the client's set-up from the folder it unpacked.
    std::string command = "./MivraClient -setup";
    if (folder && folder[0]) {
        command += " \"" + std::string(folder) + "\"";
        if (stop) command += " -stop";
    }
    int ok = zip_make_sfx2(out, temp_zip, "kestrum", mivra_program_name(), command.c_str(),
                           reinterpret_cast<const unsigned char*>(header), header_len,
                           icon_len == ZIP_ICON_SIZE ? reinterpret_cast<const unsigned char*>(icon) : nullptr, 0);
    if (ok) {
        imsg("Created [%s] OK\n", out);
        if (!on_request) remember_sha256(out, zip_last_sfx_sha256());
    }
    else wmsg("Failed to create client self-extracting file [%s]\n", out);
    remove_work_files();
    if (header) d_free(header);
    if (icon) d_free(icon);
    if (!ok) return nullptr;
    ncpy(bf, out, 4999);
    return bf;
}

void winclient_create2(int lang) {
    char bf[5000];
    if (!winclient_create3(bf, lang, nullptr, nullptr, nullptr, 0)) S.build_failed = true;
}

int winclient_create() {
    if (!ini_true(INI_use_windows_client)) return 0;
    if (S.version_number < 1) return 1;
    const int64_t started = lib_milli_time();
    const char* v = lib_int_to_version2(S.version_number, 0);
    char source[5000], dest[5000];
    ncpy(source, winclient_file(stringf("Kestrum%s.zip", v)), sizeof source - 1);
    winclient_temp_zip_name(dest);
    if (!winclient_create_base(source, dest)) return 0;
    S.build_failed = false;
    lang_for_each(winclient_create2);
    winclient_find_latest_name(stringf("%s/client", mivra_path()));
    // The whole build runs in one loop turn: its length is worth seeing.
    pmsg("Client packages of %d language(s) built in %s milli-seconds\n", lang_num_languages(),
         lib_comma(lib_milli_time() - started));
    return S.build_failed ? 0 : 1;
}

char* winclient_create_for_user(char* bf, const char* user, const char* login_token) {
    return winclient_create3(bf, lang_current_num(), user, login_token, nullptr, 0);
}

char* winclient_create_silent_install(char* bf, const char* user, const char* login_token, const char* folder,
                                      int stop) {
    return winclient_create3(bf, lang_current_num(), user, login_token, folder, stop);
}

// ---- Requests ----

const char* winclient_request_for_user(const char* user, const char* link_token) {
    if (!user || !user[0] || S.version_number < 1 || !ini_true(INI_use_windows_client)) return nullptr;
    char token[2 * REMEMBER_TOKEN_BYTES + 1] = "";
    if (link_token && !take_link_token(user, link_token)) {
        const uinfo* u = session_user(user);
        if (!u) {
            imsg("Refused a client package for [%s]: no valid link or session\n", user);
            return nullptr;
        }
        if (!user_handoff_make(uinfo_uid(u), token, sizeof token)) return nullptr;
    }
    const char* made = build_on_request(user, token, nullptr, 0);
    OPENSSL_cleanse(token, sizeof token);
    return made;
}

const char* winclient_request_silent(const char* user, const char*, const char* folder, int start_after) {
    if (S.version_number < 1 || !ini_true(INI_use_windows_client)) return nullptr;
    char token[2 * REMEMBER_TOKEN_BYTES + 1] = "";
    if (user && user[0])
        if (const uinfo* u = session_user(user)) user_handoff_make(uinfo_uid(u), token, sizeof token);
    const char* made = build_on_request(user, token, folder, start_after ? 0 : 1);
    OPENSSL_cleanse(token, sizeof token);
    return made;
}

const char* winclient_made_download_name() { return S.made_name.c_str(); }

int winclient_link_token_make(const char* user, char* out, int size) {
    if (size < 2 * REMEMBER_TOKEN_BYTES + 1 || !user_random_token(out, size)) {
        if (size > 0) out[0] = 0;
        return 0;
    }
    const int64_t now = time_now();
    for (size_t i = 0; i < S.tokens.size();)
        if (S.tokens[i].expires < now) S.tokens.erase(S.tokens.begin() + static_cast<long>(i));
        else i++;
    if (S.tokens.size() >= LINK_TOKENS_MAX) S.tokens.erase(S.tokens.begin());
    S.tokens.push_back({user, token_hash(out), now + LINK_TOKEN_LIFETIME});
    return 1;
}

void winclient_link_tokens_free() { std::vector<link_token>().swap(S.tokens); }

void winclient_set_latest_for_test(int version, const char* name, int64_t size, const char* download_time) {
    S.test_set = name != nullptr;
    S.test_package = package{};
    S.test_version = 0;
    S.test_time.clear();
    if (!name) return;
    S.test_version = version;
    S.test_package.short_name2 = name;
    S.test_package.size = size;
    S.test_time = download_time ? download_time : "";
}
