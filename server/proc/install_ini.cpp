// Installation: the settings file a new installation writes from the table,
// the lines an upgrade appends, and the default word replacements.
#include "install.h"

#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set through install_ini_set_domain before install_ini runs; the page written by
// install_create_htm_files reads it too.
std::string domain;

// Each pair is the text to find and its replacement. The settings file and the in-memory list are
// both filled from this table, so they hold the same pairs in the same order.
const char* const replace_words[16][2] = {
    {"friend", "contact"},
    {"friends", "contacts"},
    {"discussion group", "forum"},
    {"discussion groups", "forums"},
    {"discussion", "forum"},
    {"discussions", "forums"},
    {"user group", "user group"},
    {"user groups", "user groups"},
    {"news group", "news group"},
    {"news groups", "news groups"},
    {"permission group", "permission group"},
    {"permission groups", "permission groups"},
    {"group of", "group of"},
    {"groups.htm", "groups.htm"},
    {"group", "discussion"},
    {"groups", "discussions"},
};

// Host names of the four built-in transports; deployment values.
const char* const gateways[4] = {
    "icq.localhost icq.localhost @icq 'ICQ' 'ICQ Number' 'ICQ Password' 1",
    "msn.localhost msn.localhost @msn 'MSN' 'MSN Name' 'MSN Password' 1",
    "yahoo.localhost yahoo.localhost @yahoo 'Yahoo!' 'Yahoo Name' 'Yahoo Password' 1",
    "aim.localhost aim.localhost @aim 'AIM (AOL)' 'AIM Name' 'AIM Password' 1",
};

// The table ends at the row whose name is null. Separator rows are passed over even if their
// number matches, since they carry a heading and no setting.
const ini* row_of(int num) {
    for (const ini* r = ini_table; r->name; r++)
        if (r->num == num && r->type != INI_T_SEPARATOR) return r;
    return nullptr;
}

const char* help_of(int num) {
    const ini* r = row_of(num);
    return r ? r->help : "";
}

// The settings file holds secrets: it is created private and stays so.
MFILE* open_private(const char* path, const char* mode) {
    // There is no O_TRUNC here because the append callers need the old content; the mode given to
    // mem_fopen decides whether it is kept.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // The mode given to open counts only when the file is created. This brings an existing
        // file, say one at 0644, down to 0600 before secrets are written.
        fchmod(fd, 0600);
        close(fd);
    }
    return mem_fopen(path, mode);
}

// The rest of the first line whose first word is name (case-blind), "" when none.
std::string first_value(const char* path, const char* name) {
    MFILE* f = mem_fopen(path, "r");
    if (!f) return "";
    char line[5000];
    std::string found;
    size_t len = strlen(name);
    while (mem_fgets(line, sizeof line, f)) {
        const char* p = line;
        while (*p == ' ' || *p == '\t') p++;
        if (strncasecmp(p, name, len) != 0) continue;
        // A match of len characters means p[len] is at worst the terminating null, so reading it
        // stays inside the line.
        char after = p[len];
        // The name must end here: a search for "path" rejects a line starting "path_old" but
        // accepts "path" followed by a blank or the line end.
        if (after && after != ' ' && after != '\t' && after != '\r' && after != '\n') continue;
        std::string rest = p + len;
        size_t b = rest.find_first_not_of(" \t");
        rest = b == std::string::npos ? "" : rest.substr(b);
        while (!rest.empty() && strchr(" \t\r\n", rest.back())) rest.pop_back();
        found = rest;
        break;
    }
    mem_fclose(&f);
    return found;
}

// Appends the help line and the default lines of a multi-value setting the file lacks.
bool append_defaults_when_absent(const char* path, int num, void (*writer)(MFILE*)) {
    const char* name = ini_name(num);
    // A number without a name leaves nothing to append; this counts as success so that the upgrade
    // goes on.
    if (!name) return true;
    std::string commented = std::string("#") + name;
    // A line such as "#auto_login 1 ..." also counts as present, so entries that were commented
    // out are not added again.
    if (!first_value(path, name).empty() || !first_value(path, commented.c_str()).empty()) return true;
    MFILE* f = open_private(path, "a");
    if (!f) {
        emsg("Can't append to %s %s\n", path, strerror(errno));
        return false;
    }
    // The leading newline keeps the help text off a last line that lacks its own line end.
    mem_fprintf(f, "\n#%s\n", help_of(num));
    writer(f);
    mem_fclose(&f);
    return true;
}

void write_single(MFILE* f, const ini* r, const char* value) {
    // A line too long to be read back whole would cut into the next one; without it the setting keeps its default.
    mem_fprintf(f, "\n");
    if (!ini_write_line(f, r->name, value)) emsg("The setting %s was not written to %s\n", r->name, ini_file());
    mem_fprintf(f, "\n");
    // The leading # keeps install_upgrade_ini2 from taking the example for a setting that is
    // present.
    if (r->example[0]) mem_fprintf(f, "#Example:\n#%s %s\n\n", r->name, r->example);
}

} // namespace

// The pointer leads into the stored string, so it holds only until the next
// install_ini_set_domain.
const char* install_ini_domain() { return domain.c_str(); }
void install_ini_set_domain(const char* d) { domain = d ? d : ""; }

const char* install_jabber_gateway_default(int n) { return n >= 0 && n < 4 ? gateways[n] : ""; }

void install_ini_add_auto_login(MFILE* f) {
    const char* a = "http://$(server)/cgi-bin/";
    const char* s = ".cgi";
    const char* p = "$(kestrum_path)/../";
    mem_fprintf(f, "auto_login 1 %ssorvel%s %ssorvel show=passwd.tpl\n", a, s, p);
    mem_fprintf(f, "auto_login 2 %spindrake%s %spindrake\n", a, s, p);
    mem_fprintf(f, "auto_login 3 %starnuweb%s %starnuweb\n", a, s, p);
    mem_fprintf(f, "auto_login 4 %squillmere%s %squillmere\n", a, s, p);
    mem_fprintf(f, "auto_login 5 %spelvox%s %spelvox\n", a, s, p);
    mem_fprintf(f, "auto_login 6 %svelquin%s %svelquin\n\n", a, s, p);
}

void install_ini_add_jabber_gateways(MFILE* f) {
    for (int n = 0;; n++) {
        const char* g = install_jabber_gateway_default(n);
        // Index 4 is past the table and gives "", which ends the loop after four lines; the size
        // is known only to install_jabber_gateway_default.
        if (!g || !g[0]) break;
        mem_fprintf(f, "jabber_gateway %s\n", g);
    }
}

void install_ini_english_replace_words(MFILE* f) {
    for (const auto& w : replace_words) mem_fprintf(f, "english_replace_words \"%s\"->\"%s\"\n", w[0], w[1]);
}

void install_set_default_english_replace_words() {
    // Cleared first so that the defaults replace the current list instead of being added to it.
    ini_clear_multi(INI_english_replace_words);
    for (const auto& w : replace_words)
        ini_add_multi(INI_english_replace_words, stringf("\"%s\"->\"%s\"", w[0], w[1]));
}

void install_ini() {
    const char* path = ini_file();
    // Mode "w" drops whatever the file held; an upgrade goes through install_upgrade_ini, which
    // appends instead.
    MFILE* f = open_private(path, "w");
    if (!f) {
        pmsg("%s: %s\n", path, strerror(errno));
        return;
    }
    mem_fprintf(f, "# %s Configuration Settings\n\n", mivra_program_name());
    for (const ini* r = ini_table; r->name; r++) {
        if (r->type == INI_T_SEPARATOR) {
            mem_fprintf(f, "# %s :\n\n", r->name);
            continue;
        }
        mem_fprintf(f, "#%s\n", r->help);
        // The settings with their own writers are tested before the general multi-value branch,
        // which would write only a commented example. Path, domain and service user take the
        // installer's values, and the remaining rows their table default.
        if (r->num == INI_auto_login)
            install_ini_add_auto_login(f);
        else if (r->num == INI_jabber_gateway)
            install_ini_add_jabber_gateways(f);
        else if (r->num == INI_english_replace_words)
            install_ini_english_replace_words(f);
        else if (r->type == INI_T_MULTI)
            mem_fprintf(f, "# %s %s\n\n", r->name, r->example);
        else if (r->num == INI_path)
            write_single(f, r, install_dest());
        else if (r->num == INI_domain)
            write_single(f, r, domain.c_str());
        else if (r->num == INI_service_user)
            write_single(f, r, install_service_user());
        else
            write_single(f, r, r->def);
    }
    mem_fclose(&f);
}

// These two lists are handled here because install_upgrade_ini2 skips multi-value rows. If the
// file cannot be opened for either append, the later steps are not tried.
void install_upgrade_ini() {
    const char* path = ini_file();
    if (!append_defaults_when_absent(path, INI_auto_login, install_ini_add_auto_login)) return;
    if (!append_defaults_when_absent(path, INI_jabber_gateway, install_ini_add_jabber_gateways)) return;
    install_upgrade_ini2();
}

int install_upgrade_ini2() {
    const char* path = ini_file();
    std::set<std::string> present; // first words of the setting lines
    MFILE* f = mem_fopen(path, "r");
    // Leaving here also keeps open_private from creating a new file when there is none to upgrade.
    if (!f) return 0;
    char line[5000];
    while (mem_fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        const char* p = line + strspn(line, " \t\r\n");
        size_t n = strcspn(p, " \t\r\n");
        // A line "port 80" stores "port"; a blank line gives n = 0 and stores nothing.
        if (n) present.emplace(p, n);
    }
    // The names are complete and the reader closed before the same file is opened for appending.
    mem_fclose(&f);
    f = open_private(path, "a");
    if (!f) return 0;
    mem_fprintf(f, "\n# Settings appended for version %s:\n\n", mivra_program_version());
    for (const ini* r = ini_table; r->name; r++) {
        if (r->type == INI_T_SEPARATOR || r->type == INI_T_MULTI) continue;
        if (present.count(r->name)) continue;
        mem_fprintf(f, "#%s\n", r->help);
        // Unlike install_ini, this writes the table default for every missing row, path, domain
        // and service user included.
        write_single(f, r, r->def);
    }
    mem_fclose(&f);
    return 1;
}
