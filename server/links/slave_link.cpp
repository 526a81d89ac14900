/*
 * Keeps a slave's connection to its master and moves framed records over it, for both ends of the
 * link. slave_idle makes the channel and hangs the callbacks on it; slave_write queues the first
 * login message, and slave_read hands answers to slave_process until the login is done, then
 * dispatches records by their command word. master_read does the same dispatch for records that
 * arrive from a slave. The slave's view of the link is in slink and master_chan_id. Requests that
 * need an answer leave through slave_wait_send under a wait number, and slave_wait_answer resumes
 * the channel parked for it.
 */
#include "slave_link.h"

#include "chan.h"
#include "cmd.h"
#include "emsg.h"
#include "hosts.h"
#include "ini.h"
#include "lib.h"
#include "lib_encode.h"
#include "mivra.h"
#include "safe.h"
#include "slave.h"
#include "slave_users.h"
#include "slaves.h"
#include "timer.h"
#include "user.h"
#include "user_state.h"
#include "group.h"
#include "vars.h"
#include "web.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

slave_link_state slink;

namespace {

// The master channel is kept by id: a closed record is freed by the channel
// layer's sweep, and an id never names another channel.
int master_chan_id = 0;

chan* master_chan() { return master_chan_id ? chan_find(master_chan_id) : nullptr; }

// An accepted channel is marked to be freed once closed from the start, so
// only the socket and a close under way tell whether it is still open.
bool has_socket(const chan* c) { return c && c->socket != CHAN_NO_SOCKET && !c->shutting_down; }

// A length of 0 or less counts as sent without touching bytes, so a record with no data may pass a
// null pointer.
int send_piece(chan* c, const char* bytes, int len) { return len <= 0 || chan_send(c, bytes, len); }

// The data length of a record: the body length less its command line.
int data_length(const chan* c, const char* body, const char* data) {
    // With a Content-Length of 31 and data starting 15 bytes into the body the result is 16. A
    // length shorter than the command line gives 0, not a negative count.
    int64_t n = (c->head ? c->head->content_length : static_cast<int64_t>(strlen(body))) - (data - body);
    return n < 0 ? 0 : static_cast<int>(n);
}

chan* slave_write(chan* c) {
    dmsg("slave write chan %d\n", c->id);
    // The login request is queued just before chan_write, so the same event can send it. If it
    // cannot be queued, sent_login_request stays 0 and the next write event tries again; once it
    // is set, no second request goes out on this connection.
    if (!slink.loggedin && !slink.sent_login_request) slave_login(c);
    return chan_write(c);
}

chan* slave_close(chan* c) {
    imsg("slave_close\n");
    // Marked before the id test, so that a link given up earlier is freed as well.
    c->to_free = 1;
    // A link given up earlier (its close still under way) is no longer the master channel.
    if (c->id != master_chan_id) return c;
    const int64_t now = time_now();
    // A link that ends before the master said anything (a refused connect, a
    // certificate that does not verify) is tried again after the same wait.
    if (!slink.loggedin && (c->connect_failed || !slink.got_answer)) {
        imsg("Failed to connect to master - waiting 30 seconds to try again\n");
        // The wait is only lengthened here: at time 1000 it becomes 1030, but a wait until 1120
        // set by a refused login stays.
        if (slink.slave_wait < now + 30) slink.slave_wait = now + 30;
    } else {
        imsg("lost master connection\n");
    }
    // Must come before loggedin is cleared: only the loss of a logged-in link starts the 10
    // seconds after which slave_idle expires the remote users.
    if (slink.loggedin) slink.last_master_contact_time = now;
    slink.loggedin = slink.sent_login_request = 0;
    master_chan_id = 0;
    return c;
}

} // namespace

void slave_link_reset() {
    memset(&slink, 0, sizeof slink);
    master_chan_id = 0;
}

// ---- Sending ----

int slave_send_dataidl(chan* c, const char* word, int wait_id, const char* data, int len) {
    if (!c || !word) return 0;
    if (len < 0) len = 0;
    char line[5000];
    nsprintf(line, 4999, "cmd %s %d\r\n", word, wait_id);
    const int cmd_len = static_cast<int>(strlen(line));
    char head[5100];
    // The count covers the command line and the data, not the closing CR LF. For word "update",
    // wait id -1 and the 16 bytes "Slave still here", the command line is 15 bytes with its CR LF,
    // so the header says 31.
    const int head_len = nsprintf(head, sizeof head - 1, "Content-Length: %d\r\n\r\n%s", cmd_len + len, line);
    if (!chan_send(c, head, head_len) || !send_piece(c, data, len)) {
        imsg("Write overvlow in send_data %d\n", 1);
        return 0;
    }
    if (!chan_send(c, "\r\n", 2)) {
        imsg("Write overvlow in send_data 2\n");
        return 0;
    }
    return 1;
}

int slave_send_dataid(chan* c, const char* word, int wait_id, const char* text) {
    return slave_send_dataidl(c, word, wait_id, text, text ? static_cast<int>(strlen(text)) : 0);
}

// Wait id -1 means that no parked request expects an answer; parse_body gives the same value for a
// line without a number.
int slave_send_data(chan* c, const char* word, const char* text) { return slave_send_dataid(c, word, -1, text); }

int slave_send_datal(chan* c, const char* word, const char* data, int len) {
    return slave_send_dataidl(c, word, -1, data, len);
}

namespace {

// One login-phase message: first line, the common header lines, the body
// (cut to 27000 bytes) and an uncounted CR LF.
int login_message(chan* c, const char* first, const char* body, const char* who) {
    static char msg[32000];
    int len = static_cast<int>(strlen(body));
    // Cut before the header is written, so that Content-Length states the bytes really copied.
    if (len > 27000) len = 27000;
    int n = nsprintf(msg, 4999,
                     "%s\r\nServer: %s %s\r\nConnection: keep-alive\r\nMIME-version: 1.0\r\n"
                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n",
                     first, "Kestrum", mivra_program_version(), len);
    memcpy(msg + n, body, static_cast<size_t>(len));
    n += len;
    memcpy(msg + n, "\r\n", 2);
    n += 2;
    if (!chan_send(c, msg, n)) {
        imsg("Write overvlow in %s %d\n", who, n);
        return 0;
    }
    return 1;
}

} // namespace

int slave_post(chan* c, const char* body) { return login_message(c, "POST /kestrum HTTP/1.0 200", body, "slave_post"); }

int master_respond(chan* c, const char* body) { return login_message(c, "HTTP/1.0 200 OK", body, "master_respond"); }

// Works by writing zeros into body, so word and data point into it and live no longer than it
// does. "cmd user_search 17" followed by CR LF and "abc" gives word "user_search", wait id 17 and
// data "abc". On a 0 return word and data are not set.
int parse_body(const char* who, char* body, char** word, char** data, int* wait_id) {
    if (!body) {
        imsg("No data in %s\n", who);
        return 0;
    }
    *wait_id = -1;
    char* nl = strchr(body, '\n');
    if (!nl || strncasecmp(body, "cmd ", 4) != 0) {
        imsg("%s data should begin with \"cmd \"\n", who);
        imsg("%s data beginning is {%.40s}\n", who, body);
        return 0;
    }
    *nl = 0;
    *data = nl + 1;
    // Without this a line that has no wait id would leave the CR at the end of the word, and no
    // strcmp in the dispatchers would match it.
    if (nl > body && nl[-1] == '\r') nl[-1] = 0;
    *word = body + 4;
    if (char* blank = strchr(*word, ' ')) {
        *blank = 0;
        *wait_id = atoi(blank + 1);
    }
    return 1;
}

// ---- Channels ----

chan* get_master_chan() {
    chan* c = master_chan();
    // Null during the login phase even though the socket is open, which keeps callers from putting
    // a framed record among the form messages.
    return slink.loggedin && has_socket(c) ? c : nullptr;
}

int slave_isloggedin() { return mivra_isslave() && slink.loggedin; }

int slave_link_up(const chan* c) { return c && c->is_slave && has_socket(c); }

// is_slave is set by tomaster_login_now only after an accepted login, so a channel still logging
// in is not found here.
chan* slave_chan(int hid) {
    for (chan* c = chan_getlist(); c; c = c->next)
        if (c->host_id == hid && slave_link_up(c)) return c;
    return nullptr;
}

int master_tellslave(int hid, const char* word, const char* text) {
    imsg("Telling slave %d cmd=%s data=%s\n", hid, word, text ? text : "");
    chan* c = slave_chan(hid);
    return c ? slave_send_data(c, word, text) : 0;
}

int slave_disconnect(int hid) {
    chan* c = slave_chan(hid);
    if (!c) return 0;
    chan_do_close(c);
    return 1;
}

// ---- Requests parked for the master ----

namespace {

// Wait numbers sent and not yet answered, with the channel parked for each;
// a full table forgets the oldest (its request ends by its own time-out).
struct pending_wait {
    int wait_no;
    int chan_id;
};
// Used as a ring: slot 0 follows slot 255. A chan_id of 0 marks a slot where nothing waits.
pending_wait pending[256];
int pending_next = 0;

} // namespace

int slave_wait_send(int chan_id, int wait_no, const char* word, const char* text) {
    chan* m = get_master_chan();
    if (!m || !slave_send_dataid(m, word, wait_no, text ? text : "")) return 0;
    // Entered only once the record is queued, so a failed send leaves nothing behind and pushes
    // out no older entry.
    pending[pending_next] = {wait_no, chan_id};
    pending_next = (pending_next + 1) % 256;
    return 1;
}

void slave_wait_answer(int wait_no, const char* data) {
    for (pending_wait& p : pending)
        if (p.wait_no == wait_no && p.chan_id) {
            // The id is copied and the slot emptied before the request resumes, so a second answer
            // with the same number finds nothing and is only logged.
            const int id = p.chan_id;
            p = {};
            wait_command_results(id, wait_no, 1, 1, data);
            return;
        }
    imsg("No request waits for answer %d from the master\n", wait_no);
}

// ---- The slave's idle step ----

void slave_idle() {
    // Each step copes with a missing channel: give up a closing link, make a channel unless
    // slave_wait holds it back, open its socket, then see to a lost login, the remote users and
    // the keep-alive. What cannot be done now is tried again on a later call.
    const int64_t now = time_now();
    chan* c = master_chan();
    // A link whose orderly close is still under way is given up now, so that
    // the next one need not wait for the old socket.
    if (c && (c->to_free || c->shutting_down)) {
        if (slink.loggedin) slink.last_master_contact_time = now;
        slink.loggedin = slink.sent_login_request = 0;
        master_chan_id = 0;
        c = nullptr;
    }
    if (!c) {
        if (slink.slave_wait > now) {
            dmsg("Waiting for %d seconds before attempting master connection again\n",
                 static_cast<int>(slink.slave_wait - now));
        } else if ((c = chan_new(2))) {
            imsg("new master chan\n");
            chan_add(c);
            master_chan_id = c->id;
        }
    }
    if (c) {
        // Set before the socket is opened, because a failed open closes the channel at once and
        // slave_close does the bookkeeping for that.
        c->read_cb = web_read;
        c->write_cb = slave_write;
        c->close_cb = slave_close;
        // While the master's name is still being looked up there is no socket either; without the
        // second test each call would start another open.
        if (c->socket == CHAN_NO_SOCKET && !c->lookup_pending) {
            imsg("new master socket\n");
            ncpy(slink.master_name, ini_get(INI_master), 4999);
            const int ssl = ini_true(INI_master_ssl);
            // got_answer is cleared with the login flags, so that slave_close judges this
            // connection and not the one before it.
            slink.loggedin = slink.sent_login_request = slink.got_answer = 0;
            c->sending = 1;
            c->type = CHAN_TO_MASTER;
            c->keepalive = 1;
            c->last_read = now;
            // A port in the setting wins; else the master's default plain or secure port.
            if (!chan_tcp_openx(c, slink.master_name, ssl ? 8133 : 8132, ssl)) {
                // slave_close reads this flag to choose the 30-second wait, so it has to be set
                // before the close.
                c->connect_failed = 1;
                chan_do_close(c);
                c = nullptr;
            }
        }
        if (c) {
            c->type = CHAN_TO_MASTER;
            c->keepalive = 1;
        }
    }
    // Looked up again by id, since the steps above may have closed or replaced the channel.
    c = master_chan();
    if (slink.loggedin && !has_socket(c)) {
        imsg("lost master connection\n");
        slink.last_master_contact_time = now;
        slink.loggedin = slink.sent_login_request = 0;
    }
    // A link that comes back quickly keeps its remote users. Lost at 1000, they are still kept at
    // 1010 and expire at 1011 if no login has succeeded by then.
    if (slink.last_master_contact_time && !slink.loggedin && slink.last_master_contact_time + 10 < now) {
        imsg("expiring remote users\n");
        // Zero means no loss is pending, so the expiry runs once for a loss and not on every later
        // call.
        slink.last_master_contact_time = 0;
        user_state_expire_remote();
        group_remote_clear_up_to_date();
    }
    // The stamp is 0 after slave_link_reset, so the first keep-alive follows the login at the next
    // idle step; later ones go out once more than 30 seconds have passed.
    if (slink.loggedin && has_socket(c) && slink.last_update_send_time + 30 < now) {
        slave_send_data(c, "update", "Slave still here");
        slink.last_update_send_time = now;
    }
}

void slave_recheck_ini_vals() {
    char* kept = reinterpret_cast<char*>(&vars[VAR_MASTER_NAME]);
    const char* now_master = ini_get(INI_master);
    // The kept name holds at most 127 characters, so only that many are compared; a longer setting
    // would otherwise count as changed on every call.
    if (strncmp(kept, now_master, 127) != 0) {
        char old[128];
        ncpy(old, kept, 127);
        wmsg("Master Server has changed from [%s] to [%s]\n", old, now_master);
        users_register(1);
        memset(kept, 0, 128);
        ncpy(kept, now_master, 127);
        vars_save();
    }
    chan* c = master_chan();
    // The running link is checked against the name it was opened to, apart from the kept name.
    // Closing is enough here, as slave_idle then connects to the new master.
    if (c && strcmp(slink.master_name, now_master) != 0) chan_do_close(c);
}

// ---- Reading ----

void master_read(chan* c) {
    c->keepalive = 1;
    char *word, *data;
    int wait_id;
    if (!parse_body("master_read", c->body, &word, &data, &wait_id)) return;
    // Taken from the channel's header, because the handlers of group records need the byte count
    // along with the text.
    const int len = data_length(c, c->body, data);
    imsg("master cmd=%s\ndata={%s}\n", word, data);
    // The handlers for states and updates get the host id of the channel, not one named in the
    // record, so what a slave reports is booked under the host it logged in as.
    if (!strcmp(word, "update")) dmsg("Got [%s]\n", data);
    else if (!strcmp(word, "user_states")) user_states_receive(c->host_id, 0, data);
    else if (!strcmp(word, "user_details")) tomaster_user_details(c, data);
    else if (!strcmp(word, "user_updates")) user_updates_receive(c, c->host_id, data);
    else if (!strcmp(word, "reply_resend_users")) tomaster_reply_resend_users(c);
    else if (!strcmp(word, "user_search")) tomaster_user_search(c, wait_id, data);
    else if (!strcmp(word, "user_list")) tomaster_user_list(c, wait_id, data);
    else if (!strcmp(word, "group_details")) tomaster_group_details(c, len);
    else if (!strcmp(word, "group_details2")) tomaster_group_details2(c, data, len);
    else if (!strcmp(word, "group_update")) toboth_group_update(c, data, 1);
    else if (!strcmp(word, "full_group_details")) tomaster_full_group_details(c, data, len, 0);
    else if (!strcmp(word, "full_group_details2")) tomaster_full_group_details(c, data, len, 1);
    else emsg("unknown master cmd {%s}\n", word);
}

void slave_read(chan* c) {
    dmsg("slave read on chan %d\n", c->id);
    c->keepalive = 1;
    // Set before anything is parsed: even a refusal shows that the master was reached, and
    // slave_close then leaves out its 30-second wait.
    slink.got_answer = 1;
    // Until loggedin is set the body is a form message, which parse_body would reject for lack of
    // a command line. toslave_login_status sets the flag, so the next answer is read as a record.
    if (!slink.loggedin) {
        slave_process(c);
        return;
    }
    char *word, *data;
    int wait_id;
    if (!parse_body("slave_read", c->body, &word, &data, &wait_id)) return;
    const int len = data_length(c, c->body, data);
    imsg("slave cmd=%s\ndata={%s}\n", word, data);
    if (!strcmp(word, "hosts_data")) toslave_hosts_data(data);
    else if (!strcmp(word, "update")) dmsg("Got [%s]\n", data);
    else if (!strcmp(word, "max_groups")) slink.max_global_groups = atoi(data);
    else if (!strcmp(word, "user_states")) user_states_receive(c->host_id, 1, data);
    else if (!strcmp(word, "user_details_confirm")) toslave_user_details_confirm(data);
    else if (!strcmp(word, "resend_users")) toslave_resend_users(c);
    else if (!strcmp(word, "user_search_results") || !strcmp(word, "reply_user_list")) slave_wait_answer(wait_id, data);
    else if (!strcmp(word, "group_details")) toslave_group_details(len);
    else if (!strcmp(word, "group_details2")) toslave_group_details2(data, len, 0);
    else if (!strcmp(word, "group_update")) toboth_group_update(c, data, 0);
    else if (!strcmp(word, "group_rejected")) toslave_group_rejected(data);
    else if (!strcmp(word, "full_group_details")) toslave_full_group_details(data, len, 0);
    else if (!strcmp(word, "full_group_details2")) toslave_full_group_details(data, len, 1);
    else imsg("unknown slave cmd {%s}\n", word);
}
