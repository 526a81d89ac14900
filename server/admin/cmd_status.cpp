/*
 * Writes the server's status as plain text, and excerpts of log files as text or for a page. Each
 * report is a body function that writes to the current output, so the text commands can send it
 * alone, while status_cb collects the whole report in a buffer and encodes it for the status page.
 * cmd_admin_logs leaves the chosen path, search text and size in file-level variables, which
 * logs_cb reads when the template calls it, so they must be set before tpl_show2.
 */
#include "cmd_status.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_admin.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "expire.h"
#include "group.h"
#include "ini.h"
#include "item.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "slave.h"
#include "slave_link.h"
#include "slaves.h"
#include "timer.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"
#include "web.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void plain(const char* file_name) {
    ncpy(h_content, "text/plain", sizeof h_content - 1);
    if (file_name) ncpy(h_filename, file_name, sizeof h_filename - 1);
}

void status_head() {
    int64_t start = mivra_startup_time();
    hprintf("Server up for %s since %s. ", lib_time_approx3(time_now() - start), lib_datetime_string_no_adjust(start));
    hprintf("Server time now is %s\r\n\r\n", lib_datetime_string_no_adjust(time_now()));
    hprintf("%s\r\n\r\n", mivra_build_info());
}

// The usage and memory lines come without line ends, as the logs take them:
// each becomes a line of the status.
int status_line(const char* fmt, ...) {
    char bf[5000];
    va_list ap;
    va_start(ap, fmt);
    nvsprintf(bf, sizeof bf - 1, fmt, ap);
    va_end(ap);
    // Line ends already there are cut off first, so that "x" and "x\n" both give one line with no
    // empty one after it.
    size_t n = strlen(bf);
    while (n > 0 && (bf[n - 1] == '\n' || bf[n - 1] == '\r')) bf[--n] = 0;
    hprintf("%s\r\n", bf);
    return 0;
}

void usage(int lines) {
    recent_usage_log(status_line, lines, 10, 60, 1440, 1);
    hprint("\r\n");
}

void user_status_body() {
    user_status_log(hprintf);
    loggedin* r = user_loggedin();
    if (r) hprintf("%s Logged in users:\r\n", mivra_local_name());
    hprintf("%-7s %-15s %-20.20s %-40.40s %-20s\r\n", "User-ID", "User name", "Display Name", "Client & Platform",
            "IP");
    for (; r; r = r->next) {
        // The account may not be found; u is then null and the line is still written, from the
        // login entry alone, with client and last address empty.
        const uinfo* u = uinfo_find(r->hid, r->uid, 0);
        const int type = u ? static_cast<int>(uinfo_geti(u, field_last_used)) : 0;
        std::string client = type > 0 ? web_type_decode(type) : "";
        std::string ip = stringf("%s%s", r->using_ssl ? "SSL:" : "", u ? uinfo_get_num(u, field_last_ip) : "");
        if (r->listen_port > 0) ip += stringf(" %s:%d", r->listen_ip, r->listen_port);
        hprintf("%-7d %-15s %-20.20s %-40.40s %-20s\r\n", r->uid, r->user_name ? r->user_name : "",
                r->display ? r->display : "", client.c_str(), ip.c_str());
    }
    hprint("\r\n");
}

// local picks both the list and the link that is followed, and the two must agree. The closing
// count of global groups is written for the local list only, with the allowed maximum when
// slave_isloggedin() holds.
void group_lines(int local) {
    hprint("HID   GID   ischat isglobal title                  min     max     tot     users\r\n");
    int global = 0;
    for (gindex* e = gindex_get(local); e; e = local ? e->next_local : e->next_remote) {
        const gdat* g = e->g;
        if (!g) continue;
        int is_global = gdat_flag(g, GF_WORLD);
        if (is_global) global++;
        hprintf("%-5d %-5d %-6d %-8d %-22.20s %-7d %-7d %-7d %-7d\r\n", e->hid, e->gid, gdat_flag(g, GF_GROUP) ? 0 : 1,
                is_global, g->title, g->min, g->max, g->tot, g->users);
    }
    if (local && slave_isloggedin())
        hprintf("Hosting %d global groups (maximum of %d allowed)\r\n", global, slink.max_global_groups);
    else if (local) hprintf("Hosting %d global groups\r\n", global);
    hprint("\r\n");
}

// The storage lines end in CR LF like the rest of the report.
int crlf_hprintf(const char* fmt, ...) {
    char line[5000];
    va_list ap;
    va_start(ap, fmt);
    // Two bytes are held back for the line end: turning "\n" into "\r\n" lengthens the text by
    // one, and the terminating zero moves with it.
    vsnprintf(line, sizeof line - 2, fmt, ap);
    va_end(ap);
    size_t n = strlen(line);
    // "ab\n" becomes "ab\r\n"; text that ends in CR LF or has no line end passes unchanged. Only
    // the end is looked at, not line ends inside the text.
    if (n && line[n - 1] == '\n' && (n < 2 || line[n - 2] != '\r')) {
        line[n - 1] = '\r';
        line[n] = '\n';
        line[n + 1] = 0;
    }
    return hprint(line);
}

void group_status_body() {
    expire_showuse(crlf_hprintf);
    hprint("\r\n");
    hprintf("Group index cache holds %d entries\r\n", idx_cache_size());
    hprint("Current Locally Hosted Group Status:\r\n");
    group_lines(1);
    hprint("Current Remote Global Group Status:\r\n");
    group_lines(0);
}

int global_groups_of(int hid) {
    int n = 0;
    for (gindex* e = gindex_get(0); e; e = e->next_remote)
        if (e->hid == hid && e->g && gdat_flag(e->g, GF_WORLD)) n++;
    return n;
}

// Both sides are reduced to true or false, so any nonzero connected counts as 1. Called with 1 and
// then 0, it puts each slave under one of the two headings.
void slave_lines(int connected) {
    for (slave* v = slaves_list(); v; v = v->next)
        if ((v->connected != 0) == (connected != 0))
            hprintf("hid:%d host:%s:%d:%s (using %d of %d allowed global groups)\r\n", v->hid, v->host, v->port,
                    v->program, global_groups_of(v->hid), v->max_groups);
    hprint("\r\n");
}

void connection_status_body() {
    chan_status_log(hprintf, 1);
    hprint("\r\n");
    if (!ini_def(INI_master) && slaves_exist()) {
        hprint("Connected Slave Servers:\r\n");
        slave_lines(1);
        hprint("Offline Slave Servers:\r\n");
        slave_lines(0);
    }
    chan_debug(hprintf);
    hprint("\r\n");
}

int list_user_line(uinfo* u) {
    const char* last = "Online";
    std::string ago;
    if (!user_online(uinfo_hid(u), uinfo_uid(u))) {
        int64_t at = uinfo_geti_num(u, field_last_online_real);
        int64_t since = time_now() - at;
        // "Never" stands for an unset time and also for one less than a second old or in the
        // future, where since is below 1.
        if (at <= 0 || since < 1) last = "Never";
        else {
            ago = stringf("%s ago", lib_time_approx(since));
            last = ago.c_str();
        }
    }
    hprintf("%-7d %-20s %-20.20s %-30s %-25.25s %-20s\r\n", uinfo_uid(u), uinfo_get_num(u, field_user),
            uinfo_display(u), uinfo_get_num(u, field_email), cmd_pgroup_text(u), last);
    return 1;
}

void status_body() {
    status_head();
    user_status_body();
    usage(5);
    lib_memory_log(status_line);
    show_open_files_do_brief(status_line);
    hprint("\r\n");
    group_status_body();
    connection_status_body();
}

// The row callback of the status page: the report, encoded, where the page
// places it (user and group names are outside input).
void status_cb(const char*) {
    // Holds up to 1048576 bytes of report. Output must be set back to standard before the encoded
    // text is written, or it would land in this buffer; the returned length then cuts off the
    // unused rest, and 0 or less leaves the text empty.
    std::string text(1 << 20, '\0');
    set_hprint_buffer(text.data(), static_cast<int>(text.size()));
    status_body();
    int len = set_hprint_buffer_standard();
    text.resize(len > 0 ? static_cast<size_t>(len) : 0);
    hprint(lib_html_encode(text.c_str()));
}

std::string log_path;
std::string log_search;

// Passes 0 bytes, which makes cmd_show_file_search take log_bytes.
void logs_cb(const char*) { cmd_show_file_search(cmd_cur_chan(), log_path.c_str(), 0, log_search.c_str(), 1); }

int64_t log_bytes = 0;

// Writes one excerpt line, encoded for a page.
void excerpt_line(const char* line, int html) {
    if (html) hprint(lib_html_encode(line));
    else hprint(line);
    hprint("\r\n");
}

} // namespace

void cmd_status(chan*) {
    if (!cmd_root_check()) return;
    plain("status.txt");
    status_body();
}

void cmd_user_status(chan*) {
    if (!cmd_root_check()) return;
    plain("user_status.txt");
    user_status_body();
}

void cmd_group_status(chan*) {
    if (!cmd_root_check()) return;
    plain("group_status.txt");
    group_status_body();
}

void cmd_connection_status(chan*) {
    if (!cmd_root_check()) return;
    plain("connection_status.txt");
    connection_status_body();
}

void cmd_performance(chan*) {
    if (!cmd_root_check()) return;
    plain("performance.txt");
    status_head();
    usage(1440);
}

void cmd_list_users(chan*) {
    if (!cmd_root_check()) return;
    plain(nullptr);
    hprintf("There are %d users registered on this server\r\n", user_num_local());
    // The widths match those in list_user_line; change both together or the columns drift apart.
    hprintf("%-7s %-20s %-20.20s %-30s %-25.25s %-20s\r\n", "User-ID", "User Name", "Display Name", "Email Address",
            "Permission Group", "Last Online");
    user_for_each_local(list_user_line, 0, 1, -1);
}

void cmd_admin_status(chan*) {
    if (!cmd_root_check()) return;
    tpl_set("is_status_page", "true");
    tpl_set_callback(status_cb);
    tpl_show2("config_status.htm");
}

// Text without a number, null and 0 all give 10; the rest is held within 1 to 10240. So "abc"
// gives 10, "-5" gives 1 and "20000" gives 10240.
int cmd_log_size_kb(const char* text) {
    long n = atol(text ? text : "");
    if (n == 0) return 10;
    if (n < 1) return 1;
    return n > 10240 ? 10240 : static_cast<int>(n);
}

// name2 goes before name, and error.log stands in when both are empty or null. A name with "..",
// "/" or "\" is replaced by error.log too, as cmd_admin_logs puts the result straight after log/
// in a path.
const char* cmd_log_name(const char* name2, const char* name) {
    const char* n = name2 && *name2 ? name2 : name && *name ? name : "error.log";
    if (strstr(n, "..") || strchr(n, '/') || strchr(n, '\\')) return "error.log";
    return n;
}

void cmd_admin_logs(chan* c) {
    if (!cmd_root_check()) return;
    const char* name2 = form_find("log_name2");
    if (*name2) tpl_set("log_name2", name2);
    const char* name = cmd_log_name(name2, form_find("log_name"));
    int kb = cmd_log_size_kb(form_find("log_size"));
    tpl_set(stringf("name_selected_%s", name), "selected");
    tpl_set(stringf("size_selected_%d", kb), "selected");
    log_search = form_find("log_search");
    tpl_set("log_search", log_search.c_str());
    tpl_set("is_admin_logs", "true");
    log_path = file_root(stringf("log/%s", name));
    log_bytes = static_cast<int64_t>(kb) * 1024;
    if (is_halvex_client) {
        cmd_show_file_search(c, log_path.c_str(), log_bytes, log_search.c_str(), 0);
        return;
    }
    tpl_set_callback(logs_cb);
    tpl_show2("admin_logs.htm");
}

// With html set each line is encoded for a page. A size of 0 or less falls back to the last one
// chosen on the logs page, then to 10240 bytes. The root check is left to the caller.
void cmd_show_file_search(chan*, const char* path, int64_t bytes, const char* search, int html) {
    if (bytes <= 0) bytes = log_bytes > 0 ? log_bytes : 10 * 1024;
    imsg_flush();
    if (is_halvex_client && !html) hprint("result success\r\n");
    const char* shown = file_shown(path);
    auto line = [html](const std::string& text) { excerpt_line(text.c_str(), html); };
    if (!lib_exists(path)) {
        line(stringf("That file (%s) does not exist", shown));
        return;
    }
    imsg_close();
    line(stringf("Showing last %s bytes of %s matching search \"%s\"", lib_comma(bytes), shown, search));
    int64_t size = lib_file_size(path);
    int64_t when = lib_file_time(path);
    std::string changed = my_ctime(&when);
    while (!changed.empty() && (changed.back() == '\n' || changed.back() == '\r')) changed.pop_back();
    line(stringf("Contents of [%s]. File Size = %s bytes. Last modified on %s:", shown, lib_comma(size),
                 changed.c_str()));
    FILE* f = my_fopen(path, "r");
    if (!f) {
        line(stringf("Can't read [%s] (%s)", shown, strerror(errno)));
        return;
    }
    char buf[5000];
    // With a file of 50000 bytes and a limit of 10240, reading starts at 39760, and what is left
    // of the line there is dropped. A file within the limit is read from its start, first line
    // included.
    if (size > bytes) {
        fseeko(f, static_cast<off_t>(size - bytes), SEEK_SET);
        // The first line read begins inside a line.
        if (!fgets(buf, sizeof buf, f)) buf[0] = 0;
    }
    // A line longer than 4999 characters arrives in several pieces; each is searched and written
    // as a line of its own.
    while (fgets(buf, sizeof buf, f)) {
        buf[strcspn(buf, "\r\n")] = 0;
        if (*search && !strcasestr(buf, search)) continue;
        line(buf);
    }
    my_fclose(&f);
    line(stringf("[End of file (%s)]", shown));
}

void cmd_show_log(chan* c) {
    if (!cmd_root_check()) return;
    // Flushed first, so that the file shown holds the messages buffered so far.
    imsg_flush();
    cmd_show_file(c, imsg_getfile());
}

void cmd_show_error_log(chan* c) {
    if (!cmd_root_check()) return;
    imsg_flush();
    cmd_show_file(c, emsg_getfile());
}
