/*
 * Answers questions about the server's own identity: advertised ports and addresses, product
 * names, mail capabilities, and version and build texts. Ports, domain and mail answers are read
 * from the settings at each call, while the two site switches are decided once and then kept in S.
 * A name goes from product_name, which translates it, to lib_remove_chars, which filters it into
 * one shared buffer, so a caller must use or copy the result before the next such call.
 * mivra_iprogram turns the same name into a request path and keeps it until the name changes.
 */
#include "mivra.h"

#include "common.h"
#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "safe.h"
#include "version.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The maker's own installations, fixed at build time; no ordinary site matches.
#ifndef KESTRUM_DEV_HOST
#define KESTRUM_DEV_HOST "vesk.kestrum.invalid"
#endif
#ifndef KESTRUM_SITE_HOSTS
// The value is a list of quoted names with commas, which expands straight into the initialiser of
// site_hosts; a build that sets its own must keep that form.
#define KESTRUM_SITE_HOSTS "halvex.kestrum.invalid", "www.halvex.kestrum.invalid", "chat.halvex.kestrum.invalid"
#endif
const char* const dev_host = KESTRUM_DEV_HOST;
const char* const site_hosts[] = {KESTRUM_SITE_HOSTS};

constexpr int NAME_BF = 5000;
constexpr int SMALL_BF = 100;

struct mivra_state {
    int64_t startup_time = 0;
    int is_vesk = -1; // -1 until first asked
    int is_halvex = -1;
    char names[NAME_BF] = "";
    // This and program_path are separate from names, so pointers to them stay good when
    // lib_remove_chars runs again.
    char base_name[SMALL_BF] = "";
    char program_path[SMALL_BF] = "";
    int (*linked)() = nullptr;
    int (*local_groups)() = nullptr;
};
mivra_state S;

// Characters a product name may not carry: it becomes part of file names.
const char name_unsafe[] = "\\/:*?\"<>|.&";
const char base_unsafe[] = "\\/:*?\"<>|.& !@#$%^()";

const char* product_name() {
    const char* n = ini_get(INI_program_name);
    // A configured name goes through the translation as well, so the language can change it just
    // like the default.
    return lang_get(n[0] ? n : "Kestrum");
}

int port_or_tell(int port, int tell) {
    int64_t t = ini_get_int(tell);
    // With port 8080 and port_tell 80 the result is 80; with port_tell 0 it is 8080.
    return static_cast<int>(t >= 1 ? t : ini_get_int(port));
}

} // namespace

int mivra_port() { return port_or_tell(INI_port, INI_port_tell); }

int mivra_ssl_port() { return port_or_tell(INI_ssl_port, INI_ssl_port_tell); }

const char* mivra_domain() { return ini_get(INI_domain); }

const char* mivra_path() {
    const char* p = ini_get(INI_path);
    return p[0] ? p : ".";
}

const char* mivra_ref() {
    int p = mivra_port();
    // https describes a front end outside the server that forwards to the web port.
    if (ini_true(INI_using_https))
        return p == 443 ? stringf("https://%s", mivra_domain()) : stringf("https://%s:%d", mivra_domain(), p);
    return p == 80 ? stringf("http://%s", mivra_domain()) : stringf("http://%s:%d", mivra_domain(), p);
}

namespace {

const char* program_path_of(const char* name) {
    // "My Chat!" loses the blank and the exclamation mark and becomes "/mychat". The filtered text
    // is copied out at once because its buffer is shared.
    ncpy(S.base_name, lib_remove_chars(name, base_unsafe), SMALL_BF - 1);
    const char* base = S.base_name;
    if (!base[0]) return "/kestrum"; // a bare "/" would take over every path
    S.program_path[0] = '/';
    ncpy(S.program_path + 1, base, SMALL_BF - 2);
    strlwr(S.program_path);
    // Folders the server serves itself cannot be the program's path.
    static const char* const reserved[] = {"/img", "/help", "/tpl", "/tplhx", "/js", "/include", "/pages", "/files"};
    // Only the beginning is compared, so a product called "Helpdesk" gives "/helpdesk", which
    // starts with "/help" and falls back to "/kestrum".
    for (const char* r : reserved)
        if (strnicmp(S.program_path, r, static_cast<int>(strlen(r))) == 0) return "/kestrum";
    return S.program_path;
}

} // namespace

const char* mivra_iprogram() {
    const char* set = ini_get(INI_program);
    // The default value counts as not configured, so a site that leaves it in place gets a path
    // made from its product name.
    if (set[0] && strcmp(set, "/kestrum") != 0) return set;
    // Asked several times by every request: worked out again only when the
    // product name (setting or language) reads otherwise.
    static char made_from[SMALL_BF] = "";
    static const char* made = nullptr;
    const char* name = product_name();
    // A name of 100 or more bytes cannot be remembered whole, and comparing a cut copy could
    // confuse two names. Such a path is worked out at each call, and made is set to null so that
    // an older entry cannot match.
    const bool fits = strlen(name) < sizeof made_from;
    if (made && fits && !strcmp(name, made_from)) return made;
    const char* path = program_path_of(name);
    made = fits ? path : nullptr;
    if (fits) ncpy(made_from, name, SMALL_BF - 1);
    return path;
}

const char* mivra_iprogram_name() { return ini_get(INI_program_name); }

const char* mivra_program_name() { return lib_remove_chars(product_name(), name_unsafe); }

const char* mivra_win_program_name() { return mivra_program_name(); }

const char* mivra_win_program_base_file_name() {
    ncpy(S.base_name, lib_remove_chars(product_name(), base_unsafe), SMALL_BF - 1);
    return S.base_name;
}

const char* mivra_win_program_package_names() { return "Kestrum*.zip"; }

const char* mivra_local_name() {
    const char* n = ini_get(INI_local_name);
    return lang_get(n[0] ? n : "Local");
}

int mivra_can_send_email() { return ini_get(INI_smtp_host)[0] ? 1 : 0; }

int mivra_allow_outgoing_discussion_email() {
    return mivra_can_send_email() && ini_true(INI_allow_discussion_email) ? 1 : 0;
}

int mivra_users_can_send_email() { return mivra_can_send_email() && ini_true(INI_users_can_send_email) ? 1 : 0; }

int mivra_accepts_email() { return ini_true(INI_smtp_listen) ? 1 : 0; }

int mivra_accepts_email_instant_messages() {
    return mivra_accepts_email() && ini_true(INI_smtp_accepts_instant_messages) ? 1 : 0;
}

int mivra_is_vesk() {
    // The first answer is kept for the whole run, so the domain must be loaded before anyone asks,
    // and a domain changed by a reload is not noticed. It also means the message appears once.
    if (S.is_vesk < 0) {
        S.is_vesk = stricmp(mivra_domain(), dev_host) == 0 ? 1 : 0;
        if (S.is_vesk) pmsg("Running on Vesk's machine. Some things will be slightly different");
    }
    return S.is_vesk;
}

int mivra_is_halvex() {
    if (S.is_halvex < 0) {
        const char* d = mivra_domain();
        S.is_halvex = stricmp(d, dev_host) == 0 ? 1 : 0;
        for (const char* h : site_hosts)
            if (stricmp(d, h) == 0) S.is_halvex = 1;
        if (S.is_halvex) pmsg("is_halvex");
    }
    return S.is_halvex;
}

int mivra_warning_time_difference() {
    // Asked first because the developer's machine also counts as one of the maker's sites and
    // would otherwise get 2000.
    if (mivra_is_vesk()) return 500;
    return mivra_is_halvex() ? 2000 : 6000;
}

int version_24c() {
    static const int v = lib_version_to_int("2.4c");
    return v;
}

int mivra_show_group_search_options() {
    if (S.linked && S.linked()) return 1;
    // Without a source the count is 0, so the options then show only if the setting is 0 or less.
    // With a setting of 5, four groups hide them and five show them.
    int groups = S.local_groups ? S.local_groups() : 0;
    return groups >= ini_get_int(INI_show_find_groups_options) ? 1 : 0;
}

void mivra_set_group_search_sources(int (*linked)(), int (*local_groups)()) {
    S.linked = linked;
    S.local_groups = local_groups;
}

const char* lib_remove_chars(const char* text, const char* chars) {
    // Forward copy, so the shared buffer may itself be the text.
    int n = 0;
    // The limit counts characters kept, not read. A null text gives an empty result, and null
    // chars removes nothing.
    for (const char* p = text ? text : ""; *p && n < NAME_BF - 2; p++)
        if (!strchr(chars ? chars : "", *p)) S.names[n++] = *p;
    S.names[n] = 0;
    return S.names;
}

const char* mivra_support_email() { return "support@localhost"; }

const char* mivra_program_version() { return KESTRUM_VERSION; }
const char* mivra_win_program_version_required_local() { return "0.4c"; }
const char* mivra_win_program_version_required_any_user() { return "0.4b"; }
const char* mivra_master_version_required() { return "1.5s"; }
const char* mivra_slave_version_required() { return "1.5s"; }
int mivra_is_beta_version() { return 0; }
int mivra_is_service() { return 0; }

const char* mivra_platform() {
    static char bf[SMALL_BF];
    if (!bf[0]) {
        struct utsname u;
        if (uname(&u) == 0) nsprintf(bf, SMALL_BF - 1, "%s (%s)", u.sysname, u.machine);
        else ncpy(bf, "Linux", SMALL_BF - 1);
    }
    return bf;
}

const char* mivra_build_info() {
    static char bf[200];
    // The name and the platform come from different buffers, so both pointers are valid in the
    // same call.
    nsprintf(bf, 199, "%s %s Version %s (Built on %s at %s)", mivra_program_name(), mivra_platform(),
             mivra_program_version(), __DATE__, __TIME__);
    return bf;
}

const char* mivra_server_info() {
    static char bf[200];
    static int built_for = -1;
    // Built in the current language, so rebuilt only when that changes.
    if (built_for != lang_current_num() || !bf[0]) {
        built_for = lang_current_num();
        lang_nsprintf(bf, 199, "%s %s Server Version %s (%s)", mivra_program_name(), mivra_platform(),
                      mivra_program_version(), __DATE__);
    }
    return bf;
}

int64_t mivra_startup_time() { return S.startup_time; }

void mivra_set_startup_time(int64_t t) { S.startup_time = t; }

void mivra_did_malloc_fail() {
    // Reached when memory has run out: no allocation, no stdio.
    char path[4200];
    const char* root = ini_get(INI_path);
    if (!root[0]) return;
    snprintf(path, sizeof path, "%s/work/did.mallocfail", root);
    // O_NOFOLLOW makes the open fail when the marker's name is a symbolic link, so O_TRUNC cannot
    // empty the file behind it. A repeated failure simply writes the same marker again.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (write(fd, "x", 1) < 0) {
        // nothing more can be done on this path
    }
    close(fd);
}
