// Parking and resumption of requests that wait for another server or an
// outside password check, and the sending of host and master commands.
#include "cmd_wait.h"
#include "slave_link.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "host_cmd.h"
#include "ini.h"
#include "lang.h"
#include "mivra.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"
#include "web.h"

#include <cstring>

namespace {

// The extra seconds a password-check parking waits past auth_pop_timeout:
// the check answers its own time-out first, with its own text.
constexpr int auth_deadline_margin = 5;

// What a parking keeps beside the channel's own wait fields.
struct park_rec {
    int chan_id;
    int wait_no;
    int kind;
    int tag;
    wait_result_fn fn;
    park_rec* next;
};

struct {
    park_rec* recs;
    int next_wait_no;
} W = {nullptr, 0};

park_rec* rec_find(int chan_id) {
    for (park_rec* r = W.recs; r; r = r->next)
        if (r->chan_id == chan_id) return r;
    return nullptr;
}

void rec_drop(int chan_id) {
    for (park_rec** p = &W.recs; *p; p = &(*p)->next) {
        if ((*p)->chan_id == chan_id) {
            park_rec* r = *p;
            *p = r->next;
            d_free(r);
            return;
        }
    }
}

// Records of channels that went away while parked (channel numbers are not reused).
void rec_sweep() {
    for (park_rec** p = &W.recs; *p;) {
        if (!chan_find((*p)->chan_id)) {
            park_rec* r = *p;
            *p = r->next;
            d_free(r);
        } else {
            p = &(*p)->next;
        }
    }
}

int new_wait_no() {
    if (++W.next_wait_no <= 0) W.next_wait_no = 1;
    return W.next_wait_no;
}

char* copy_bytes(const char* data, int len) {
    if (len < 0) len = 0;
    char* p = static_cast<char*>(d_malloc(len + 1));
    if (data && len) memcpy(p, data, static_cast<size_t>(len));
    p[len] = 0;
    return p;
}

int park_with_result(chan* c, int kind, int tag, char* saved, wait_result_fn fn, int redo) {
    int n = cmd_wait_park(c, kind, saved, nullptr, redo);
    park_rec* r = rec_find(c->id);
    r->tag = tag;
    r->fn = fn;
    return n;
}

// The host command's answer or failure resumes the request parked for it.
void host_answer(int chan_id, int wait_no, int ok, int send, const char* text, chan*) {
    host_wait_command_cb(chan_id, wait_no, ok, send, text);
}

} // namespace

int cmd_wait_park(chan* c, int kind, char* saved, chan_wait_cb cb, int redo) {
    rec_sweep();
    rec_drop(c->id);
    c->waiting = 1;
    int64_t wait = kind == WAIT_AUTH ? ini_get_time(INI_auth_pop_timeout) + auth_deadline_margin
                                     : ini_get_time(INI_remote_server_timeout);
    c->wait_deadline = time_now() + wait;
    if (c->wait_text) d_free(c->wait_text);
    c->wait_text = saved;
    c->wait_cb = cb;
    c->wait_finish_cb = nullptr;
    c->wait_show = redo;
    c->web_request_id = new_wait_no();
    auto* r = static_cast<park_rec*>(d_malloc(sizeof(park_rec)));
    *r = park_rec{c->id, c->web_request_id, kind, 0, nullptr, W.recs};
    W.recs = r;
    return c->web_request_id;
}

int cmd_wait_park_result(chan* c, int kind, int tag, char* saved, wait_result_fn fn, int redo) {
    return park_with_result(c, kind, tag, saved, fn, redo);
}

int cmd_wait_number(const chan* c) { return c && c->waiting ? c->web_request_id : 0; }

int host_wait_command(chan* c, int tag, int hid, const char* word, const char* form, wait_result_fn cb, int redo) {
    int n = park_with_result(c, WAIT_REMOTE, tag, d_strdup(form ? form : ""), cb, redo);
    hosts_request(c->id, n, hid, word, form, host_answer);
    return n;
}

int host_wait_mime_command(chan* c, int tag, int hid, const char* word, const char* boundary, const char* body,
                           int len, wait_result_fn cb, int redo) {
    int n = park_with_result(c, WAIT_REMOTE, tag, copy_bytes(body, len), cb, redo);
    hosts_mime_request(c->id, n, hid, word, boundary, body, len, host_answer);
    return n;
}

int master_wait_command(chan* c, int tag, const char* word, char* text, wait_result_fn cb, int redo) {
    imsg("master_wait command on chan %d {%s} request {%s}\n", c->id, word, text ? text : "");
    int n = park_with_result(c, WAIT_REMOTE, tag, text, cb, redo);
    // The parked text lives until the answer, so it is sent from there.
    if (!slave_wait_send(c->id, n, word, text))
        wait_command_results(c->id, n, 0, 0, lang_get("Master server could not be contacted"));
    return n;
}

int host_wait_command_cb(int chan_id, int wait_no, int ok, int send, const char* answer) {
    tmsg("host_wait_command_cb(%d,%d,%d,%d,%s)\n", chan_id, wait_no, ok, send, answer ? answer : "");
    wait_command_results(chan_id, wait_no, ok, send, answer);
    return chan_id;
}

void chan_vars_reset(chan* c) {
    set_global_vars(c);
    dmsg("Reseting standard vars on chan %d\n", c->id);
    if (!c->head) imsg("Warning - chanel head is NULL\n");
    cmd_set_cur_chan(c);
    cmd_tpl_standard_set();
}

void cmd_setstuff(chan* c) {
    cur_chan = c;
    ncpy(h_content, c->is_halvex_client ? "text" : "text/html", 4999);
    tpl_set("action", mivra_iprogram());
    is_halvex_client = c->is_halvex_client;
    file_set_halvex_client(c->is_halvex_client);
    file_set_is_help(0);
}

void wait_command_results(int id, int wait_id, int ok, int show, const char* text) {
    park_rec* rec = rec_find(id);
    if (rec && rec->wait_no != wait_id) rec = nullptr;
    // The answer of a password check may be the password itself; only the
    // answers of a known wait for another server are shown.
    const bool secret = rec && rec->kind == WAIT_AUTH;
    const bool shown = rec && rec->kind == WAIT_REMOTE;
    const char* logged = !shown ? "********" : text ? text : "";
    dmsg("wait_command_results(%d,%d,%d,%d,[%s])\n", id, wait_id, ok, show, logged);
    chan* c = chan_find(id);
    if (!c || !c->waiting || c->web_request_id != wait_id) {
        imsg("channel no longer waiting for results\n");
        return;
    }
    const int tag = rec ? rec->tag : wait_id;
    wait_result_fn fn = rec ? rec->fn : nullptr;
    if (rec) rec_drop(id);
    chan_wait_cb cb = c->wait_cb, finish = c->wait_finish_cb;
    int send = show || c->wait_show;
    if (!finish) {
        // Other requests used the module state meanwhile: decode this one again.
        cmd_clear_and_decode(c);
        if (send) {
            chan_vars_reset(c);
            cmd_setstuff(c);
        }
    }
    char* saved = c->wait_text;
    c->wait_text = nullptr;
    c->waiting = 0;
    c->wait_deadline = 0;
    c->wait_cb = c->wait_finish_cb = nullptr;
    c->wait_show = 0;
    int r = 1;
    if (fn) r = fn(ok, tag, send, saved, text);
    else if (cb) cb(c, ok, text);
    else if (send && !finish) cmd_ok(ok, secret && ok ? lang_get("OK") : text ? text : ""); // the answer is the outcome
    if (saved) d_free(saved);
    if (finish) {
        finish(c, ok, text);
        return;
    }
    // Called inside the request's first pass: its driver sends and clears.
    if (!send) return;
    const bool answered = r && !c->waiting;
    if (answered) hsend(c, h_content);
    // The pass ends here also when the continuation parked the request again
    // or answered on its own: a login's answer held for its record leaves
    // its user (and the right of an administrator) set otherwise, for the
    // next request of any channel to run as.
    form_and_query_clear();
    tpl_clear();
    cmd_free();
    if (answered) web_request_process(c, 1);
}

void cmd_wait_free() {
    while (W.recs) {
        park_rec* r = W.recs;
        W.recs = r->next;
        d_free(r);
    }
}
