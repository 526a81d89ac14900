// The news server's listeners, connection table, command lines, login and
// per-command context.
#include "nntp.h"
#include "nntp_int.h"

#include "chan.h"
#include "chan_accept.h"
#include "cmd.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "email.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "mail_link.h"
#include "mfile.h"
#include "mivra.h"
#include "tcplib.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_pass.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int MAX_EXTRA = 10;
constexpr int WORD_MAX = 199;
constexpr int CMD_MAX = 99;

nntp_client* inlist = nullptr;
chan* echan = nullptr;
chan* extra_echans[MAX_EXTRA];
int extra_ports[MAX_EXTRA];
int num_extra_chans = 0;
int main_port = 0; // port of the main listener as last opened

bool fake_enabled = false;
bool in_command = false; // between nntp_command_begin and nntp_command_end
int cur_offset = 0;

nntp_client* table() {
    if (!inlist) inlist = static_cast<nntp_client*>(d_malloc(sizeof(nntp_client) * NNTP_MAX_CLIENTS));
    return inlist;
}

int next_free() {
    nntp_client* t = table();
    for (int i = 0; i < NNTP_MAX_CLIENTS; i++)
        if (t[i].state == NNTP_FREE) return i;
    return -1;
}

chan* nntp_close(chan* c) {
    dmsg("nntp_close listen handle\n");
    c->to_free = 1;
    nntp_client* n = nntp_client_of(c);
    if (!n) return c;
    nntp_post_abort(n, nntp_slot_of(n));
    if (n->u) uinfo_free(n->u);
    memset(n, 0, sizeof *n);
    n->state = NNTP_FREE;
    // A command that is still running may write on: the record lives until the idle sweep.
    n->c = c;
    c->nntp_slot = -1;
    return c;
}

chan* nntp_read(chan* c) {
    mivra_set_cmd("nntp_read");
    if (!chan_readin(c)) return c;
    const nntp_client* n = nntp_client_of(c);
    if (n && (n->checking || n->parked)) return c; // the lines wait in the input until the answer
    chan_lines(c, nntp_read_line);
    return c;
}

void accepted(int port, int s) {
    const char* users_from = ini_get(INI_nntp_users_from);
    const char* conn_from = ini_get(INI_connections_from);
    if ((users_from[0] && !lib_ip_from_match(s, users_from)) || (conn_from[0] && !lib_ip_from_match(s, conn_from))) {
        chan_refuse(s, stringf("400 %s (%s)", lang_get("Can't connect from your IP address"), tcp_remoteip(s)));
        return;
    }
    const std::string too_many = stringf("400 %s", lang_get("Rejecting connection - too many existing connections"));
    if (next_free() < 0) {
        emsg("Ran out of nntp channels, probably leaking\n");
        cmsg("New connection to port %d from %s, but closing since ran out of nntp channels\n", port,
             tcp_remoteip(s));
        chan_refuse(s, too_many.c_str());
        return;
    }
    chan* c = chan_admit(s, too_many.c_str(), "nntp");
    if (!c) return;
    cmsg("New Connection [%d] to port %d from [%s]\n", c->id, port, tcp_remoteip(s));
    c->socket = s;
    c->incoming = 1;
    c->local_port = port;
    nntp_open(c);
    chan_add(c);
    e_printf(c, "200 %s %s %s\r\n", lib_host_name(), mivra_program_name(), mivra_program_version());
}

chan* listen_read(chan* l) {
    tcp_set_cmd(stringf("Accept NNTP connection on port %d", l->port));
    chan_accept_each(l, stringf("400 %s", lang_get("Rejecting connection - too many existing connections")), accepted);
    return l;
}

chan* listen_close(chan* l) {
    l->to_free = 1;
    if (l == echan) echan = nullptr;
    for (int i = 0; i < num_extra_chans; i++)
        if (extra_echans[i] == l) extra_echans[i] = nullptr;
    return l;
}

chan* make_listener(int port) {
    chan* c = chan_new(2);
    if (!c) return nullptr;
    c->port = port;
    c->type = CHAN_LISTEN;
    c->host_id = -1;
    c->read_cb = listen_read;
    c->close_cb = listen_close;
    chan_add(c);
    return c;
}

void close_listener(chan** l) {
    if (!*l) return;
    chan* c = *l;
    *l = nullptr;
    c->close_cb = nullptr;
    chan_close2(c, 0, 1, 1);
}

// The extra ports of the setting: at most ten.
int parse_extra(int* ports) {
    std::string text = ini_get(INI_nntp_extra_ports);
    int count = 0;
    char* tokens[MAX_EXTRA + 2];
    std::string copy = text;
    const int k = token_split(copy.data(), tokens, " ,\t\r\n", MAX_EXTRA + 1);
    for (int i = 0; i < k && count < MAX_EXTRA; i++) ports[count++] = atoi(tokens[i]);
    return count;
}

void authinfo(nntp_client* n, const char* sub, const char* value);

void password_answer(nntp_client* n, int ok, const char* text);

void password_checked(chan* c, int ok, const char* text) {
    nntp_client* n = nntp_client_of(c);
    if (!n) return;
    const bool resume = n->checking;
    n->checking = 0;
    // An answer that comes inside the AUTHINFO command is part of it; a later
    // one is a command of its own, timed and counted once.
    const bool own = !in_command;
    if (own) nntp_command_begin(n, "authinfo");
    password_answer(n, ok, text);
    if (own) nntp_command_end();
    // Commands sent behind the password were held back; they run now, in order.
    if (resume) {
        c->read_paused = 0;
        tcp_chan_changed(c);
        chan_lines(c, nntp_read_line);
    }
}

void password_answer(nntp_client* n, int ok, const char* text) {
    chan* c = n->c;
    if (!ok) {
        e_printf(c, "502 %s (%s)\r\n", lang_get("Authentication Failed"), text ? text : "");
        return;
    }
    uinfo* found = uinfo_find_name(host_id(), n->user_name, 0);
    if (!found) {
        e_printf(c, "502 %s (%s)\r\n", lang_get("Authentication Failed"), lang_get("Can't find username"));
        return;
    }
    uinfo* fresh = uinfo_dup(found);
    if (ini_true(INI_nntp_ban) && uinfo_getf(fresh, f_banned)) {
        e_printf(c, "502 %s\r\n", lang_stringf("You have been banned from %s", lib_program_name()));
        uinfo_free(fresh);
        return;
    }
    if (n->u) uinfo_free(n->u);
    n->u = fresh;
    n->uhid = fresh->hid;
    n->uid = fresh->uid;
    e_printf(c, "281 %s\r\n", lang_get("OK"));
}

void authinfo(nntp_client* n, const char* sub, const char* value) {
    if (!stricmp(sub, "user")) {
        ncpy(n->user_name, value, NNTP_NAME_MAX);
        e_printf(n->c, "381 %s\r\n", lang_get("Password Required"));
    } else if (!stricmp(sub, "pass")) {
        if (!n->user_name[0]) {
            e_printf(n->c, "482 %s\r\n", lang_get("Username not specified"));
            return;
        }
        // A check handed to the outside authority answers later through password_checked;
        // the finish stands in for the web request's decoding and sending, which a news line has not.
        if (user_password_check(n->user_name, value, n->c, ini_true(INI_nntp_ban), nullptr, password_checked)) {
            n->c->wait_finish_cb = [](chan*, int, const char*) {};
            n->checking = 1;
            // Nothing more is read meanwhile: a reader that sent its commands and
            // closed its side still gets every answer.
            n->c->read_paused = 1;
            tcp_chan_changed(n->c);
        }
    } else {
        e_printf(n->c, "502 %s\r\n", lang_get("authinfo command syntax error"));
    }
}

void help(nntp_client* n) {
    static const char* const lines[] = {
        "  authinfo user Name|pass Password", "  article [MessageID|Number]", "  body [MessageID|Number]",
        "  check MessageID", "  date", "  group newsgroup", "  head [MessageID|Number]", "  help", "  last",
        "  list [active|active.times|newsgroups|subscriptions]", "  listgroup newsgroup",
        "  newgroups yymmdd hhmmss [GMT] [<distributions>]", "  next", "  post", "  slave",
        "  stat [MessageID|Number]", "  takethis MessageID ", "  xhdr header [range|MessageID]", "  xover [range]"};
    e_printf(n->c, "100 Help text follows\r\n");
    for (const char* l : lines) e_printf(n->c, "%s\r\n", l);
    e_printf(n->c, ".\r\n");
}

// What this connection can do. POST is listed before a login too: readers
// take their posting right from the first list, and a POST that needs the
// login is answered 480 until it is given.
void capabilities(nntp_client* n) {
    e_printf(n->c, "101 Capability list:\r\n");
    e_printf(n->c, "VERSION 2\r\n");
    e_printf(n->c, "READER\r\n");
    e_printf(n->c, "POST\r\n");
    if (!n->u) e_printf(n->c, "AUTHINFO USER\r\n");
    e_printf(n->c, "LIST ACTIVE NEWSGROUPS OVERVIEW.FMT\r\n");
    e_printf(n->c, "OVER\r\n");
    e_printf(n->c, "IMPLEMENTATION %s %s\r\n", mivra_program_name(), mivra_program_version());
    e_printf(n->c, ".\r\n");
}

// This server always reads. 200 says posting is or may become available
// (AUTHINFO can give it); 201 that it never will on this connection.
void mode(nntp_client* n, const char* variant) {
    if (stricmp(variant, "reader")) {
        e_printf(n->c, "501 %s\r\n", lang_get("Unknown MODE variant"));
        return;
    }
    const bool never = n->u && ini_true(INI_nntp_ban) && uinfo_getf(n->u, f_banned);
    if (never) e_printf(n->c, "201 %s\r\n", lang_get("Reader mode, posting prohibited"));
    else e_printf(n->c, "200 %s\r\n", lang_get("Reader mode, posting permitted"));
}

void date(nntp_client* n) {
    const time_t now = static_cast<time_t>(time_now());
    tm t{};
    gmtime_r(&now, &t);
    e_printf(n->c, "111 %04d%02d%02d%02d%02d%02d\r\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
             t.tm_sec);
}

} // namespace

int nntp_read_line(chan* c, char* line) {
    nntp_client* n = nntp_client_of(c);
    if (!n) return 1;
    line[strcspn(line, "\r")] = 0; // a line ends at its first CR, as at its LF
    if (gmsg_log_enabled(LOG_DEBUG)) dmsg("nntp[%d,%d]  < %s\n", nntp_slot_of(n), n->state, e_masked_line(line).c_str());
    if (n->state == NNTP_DATA) {
        nntp_data_line(n, line);
        return n->parked ? 0 : 1; // a post waiting for its sync holds the rest back
    }
    std::string cmd = mlink_word(line, 0, CMD_MAX);
    const std::string w1 = mlink_word(line, 1, WORD_MAX), w2 = mlink_word(line, 2, WORD_MAX),
                      w3 = mlink_word(line, 3, WORD_MAX);
    strlwr(cmd.data());
    nntp_command_begin(n, cmd.c_str());
    if (cmd == "quit") {
        e_printf(c, "205 Goodbye\r\n");
        c->keepalive = 0; // closed once the reply is out
        nntp_flush(n);
        nntp_command_end();
        return 0;
    }
    if (cmd == "help") help(n);
    else if (cmd == "capabilities") capabilities(n);
    else if (cmd == "mode") mode(n, w1.c_str());
    else if (cmd == "authinfo") {
        authinfo(n, w1.c_str(), w2.c_str());
        if (n->checking) {
            nntp_command_end();
            return 0; // the rest of the input waits for the check's answer
        }
    }
    else if (ini_true(INI_nntp_must_auth) && !n->u)
        e_printf(c, "480 %s\r\n", lang_get("You must be authenticated. Setup your news-server name and password"));
    else if (cmd == "article") nntp_article(n, w1.c_str());
    else if (cmd == "post") nntp_post(n);
    else if (cmd == "body") nntp_body(n, w1.c_str());
    else if (cmd == "head") nntp_head(n, w1.c_str());
    else if (cmd == "stat") nntp_stat(n, w1.c_str());
    else if (cmd == "group") nntp_group(n, w1.c_str());
    else if (cmd == "last") nntp_last(n);
    else if (cmd == "list") nntp_list(n, w1.c_str(), w2.c_str());
    else if (cmd == "listgroup") nntp_listgroup(n, w1.c_str());
    else if (cmd == "newgroups") nntp_newgroups(n, w1.c_str(), w2.c_str(), w3.c_str());
    else if (cmd == "newnews") nntp_newnews(n);
    else if (cmd == "next") nntp_next(n);
    else if (cmd == "slave") e_printf(c, "202 Slave status noted\r\n");
    else if (cmd == "xover" || cmd == "over") nntp_xover(n, w1.c_str());
    else if (cmd == "xhdr") nntp_xhdr(n, w1.c_str(), w2.c_str());
    else if (cmd == "date") date(n);
    else e_printf(c, "500 %s\r\n", lang_get("Command not recognized"));
    nntp_command_end();
    return 1;
}

nntp_client* nntp_open(chan* c) {
    const int slot = next_free();
    if (slot < 0) return nullptr;
    chan_set_dialogue(c, CHAN_NNTP, nntp_read, nntp_close);
    nntp_client* n = &table()[slot];
    memset(n, 0, sizeof *n);
    n->state = NNTP_COMMAND;
    n->c = c;
    n->uhid = n->uid = -1;
    c->nntp_slot = slot;
    return n;
}

nntp_client* nntp_client_of(chan* c) {
    if (!c || !inlist || c->type != CHAN_NNTP || c->nntp_slot < 0 || c->nntp_slot >= NNTP_MAX_CLIENTS) return nullptr;
    nntp_client* n = &inlist[c->nntp_slot];
    return n->state != NNTP_FREE && n->c == c ? n : nullptr;
}

int nntp_slot_of(const nntp_client* n) { return static_cast<int>(n - inlist); }

void nntp_set_gdat_fake(const gdat* g) { cur_offset = fake_enabled && g ? g->nntp_offset : 0; }

void nntp_set_group_fake(int gid) { nntp_set_gdat_fake(fake_enabled ? group_getrec_fast(host_id(), gid) : nullptr); }

int nntp_real_to_fake(int n) { return n + cur_offset; }

int nntp_fake_to_real(int n) { return n - cur_offset; }

void nntp_command_begin(nntp_client* n, const char* cmd) {
    mivra_set_cmd(stringf("NNTP %s", cmd));
    in_command = true;
    fake_enabled = n->c && n->c->local_port == main_port;
    cur_offset = 0;
    if (n->u) lang_set(uinfo_gets(n->u, field_language));
    else lang_set_default();
    cmd_begin_request(0);
}

void nntp_command_end() {
    in_command = false;
    cmd_end_request("NNTP");
    lang_set_default();
    fake_enabled = false;
    cur_offset = 0;
}

void nntp_flush(nntp_client* n) {
    if (n->c && n->c->out && n->c->socket != CHAN_NO_SOCKET) chan_write(n->c);
}

void nntp_ini_loaded() {
    if (echan && (!ini_true(INI_nntp_listen) || ini_get_int(INI_nntp_port) != main_port)) close_listener(&echan);
    int ports[MAX_EXTRA];
    // With nntp_listen off the extra ports close too: none may take readers.
    const int count = ini_true(INI_nntp_listen) ? parse_extra(ports) : 0;
    bool changed = count != num_extra_chans;
    for (int i = 0; i < num_extra_chans && !changed; i++)
        if (extra_echans[i] && extra_ports[i] != ports[i]) changed = true;
    if (changed) {
        for (int i = 0; i < num_extra_chans; i++) close_listener(&extra_echans[i]);
        num_extra_chans = count;
        for (int i = 0; i < count; i++) {
            extra_ports[i] = ports[i];
            extra_echans[i] = nullptr;
        }
    }
    nntp_add_init();
}

int nntp_closed_port() {
    if (!ini_true(INI_nntp_listen)) return 0;
    if (!echan) return static_cast<int>(ini_get_int(INI_nntp_port));
    if (echan->socket == CHAN_NO_SOCKET) return echan->port;
    for (int i = 0; i < num_extra_chans; i++)
        if (!extra_echans[i] || extra_echans[i]->socket == CHAN_NO_SOCKET) return extra_ports[i];
    return 0;
}

void nntp_idle() {
    if (!ini_true(INI_nntp_listen)) return;
    if (!echan) {
        main_port = static_cast<int>(ini_get_int(INI_nntp_port));
        echan = make_listener(main_port);
    }
    if (echan) chan_try_listen2(echan, " NNTP");
    for (int i = 0; i < num_extra_chans; i++) {
        if (!extra_echans[i]) extra_echans[i] = make_listener(extra_ports[i]);
        if (extra_echans[i]) chan_try_listen2(extra_echans[i], " NNTP");
    }
}

void nntp_free() {
    nntp_add_free();
    if (inlist) {
        for (int i = 0; i < NNTP_MAX_CLIENTS; i++) {
            nntp_client* n = &inlist[i];
            if (n->state == NNTP_FREE) continue;
            nntp_post_abort(n, i);
            if (n->u) uinfo_free(n->u);
            if (n->c) n->c->nntp_slot = -1;
        }
        d_free(inlist);
        inlist = nullptr;
    }
    echan = nullptr;
    for (int i = 0; i < MAX_EXTRA; i++) extra_echans[i] = nullptr;
    num_extra_chans = 0;
}

void nntp_resume(nntp_client* n) {
    chan* c = n->c;
    c->read_paused = 0;
    tcp_chan_changed(c);
    chan_lines(c, nntp_read_line);
}
