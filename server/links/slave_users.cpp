// Users over the master link: a slave registers its users' records with the
// master, which confirms each version; states go both ways as user_states
// lines; a slave asks the master for the changes of remote users its users
// follow; the master can ask a slave to send all its users again.
#include "slave_users.h"

#include "chan.h"
#include "common.h"
#include "emsg.h"
#include "lib.h"
#include "lib_time.h"
#include "mivra.h"
#include "safe.h"
#include "timer.h"
#include "slave.h"
#include "slave_link.h"
#include "slaves.h"
#include "uinfo.h"
#include "user.h"
#include "user_register.h"
#include "user_restrict.h"
#include "user_search.h"
#include "dmalloc.h"
#include "user_state.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>

void slave_send_user_details(const uinfo* u) {
    chan* c = get_master_chan();
    if (!u || !c || main_is_exiting()) return;
    uinfo* copy = uinfo_dup(u);
    // The public form: the password and the fields the user keeps private
    // stay here, all fields only for a user whose details everyone may see,
    // and a user seen only on this server goes to the master as deleted.
    const int all = uinfo_geti(copy, field_details_visible) == 0;
    const int hidden = uinfo_getf(copy, f_local_visible) || uinfo_deleted(copy);
    const char* line = uinfo_to_file2(copy, 1, 0, all, hidden, 1, c->time_diff);
    slave_send_data(c, "user_details", line);
    uinfo_free(copy);
}

void tomaster_user_details(chan* c, const char* data) {
    imsg("to_master_user_details(%s)\n", data);
    uinfo* u = uinfo_parse(data);
    if (!u) {
        imsg("failed to parse user details {%s}\n", data);
        return;
    }
    if (uinfo_hid(u) != c->host_id) {
        imsg("got slave user %d:%d. Should have hid=%d so ignoring\n", uinfo_hid(u), uinfo_uid(u), c->host_id);
        uinfo_free(u);
        return;
    }
    uinfo_online_ago_restore(u);
    if (c->peer_version >= slave_version_user_state()) {
        const int64_t last = uinfo_geti(u, field_last_online);
        const int ago = last > 0 ? static_cast<int>(time_now_last() - last) : -1;
        user_state_set3(uinfo_hid(u), uinfo_uid(u), u->state, ago, 1,
                        uinfo_get_num(u, field_status_message));
    }
    const int hid = uinfo_hid(u), uid = uinfo_uid(u), version = uinfo_geti(u, field_update_num);
    if (uinfo_save(u, 0)) {
        char answer[100];
        nsprintf(answer, 99, "%d %d %d\n", hid, uid, version);
        slave_send_data(c, "user_details_confirm", answer);
    }
    uinfo_free(u);
}

void toslave_user_details_confirm(const char* data) {
    int hid, uid, version;
    if (sscanf(data, "%d %d %d", &hid, &uid, &version) != 3) {
        imsg("Could not parse {%s}\n", data);
        return;
    }
    uinfo* u = uinfo_find_dup(hid, uid, 1);
    if (!u) return;
    // A record changed again meanwhile stays unconfirmed and is sent again.
    if (uinfo_geti(u, field_update_num) == version && hid == host_id()) {
        uinfo_setf(u, f_master_ok, 1);
        uinfo_save(u, 0);
    }
    uinfo_free(u);
}

void toslave_resend_users(chan* c) {
    users_register(0);
    slave_send_data(c, "reply_resend_users", "1");
    user_register_all_begin();
}

void tomaster_reply_resend_users(chan* c) {
    if (c->host_id > 0) slave_setresend(c->host_id, 0);
}

void slave_tellusabout(int hid, int uid, int add) {
    chan* c = get_master_chan();
    if (!c) return;
    char data[100];
    nsprintf(data, 99, "%d %d %d %d", hid, uid, add, host_id());
    slave_send_data(c, "user_updates", data);
}

void slave_usertomaster(int hid, int uid, int state, int online_ago, const char* message) {
    chan* c = get_master_chan();
    // Masters from this version on take the states from the user records.
    if (c && c->peer_version < slave_version_user_state()) user_state_send(c, hid, uid, state, online_ago, message);
}

void master_usertoslave(int slave_hid, int hid, int uid, int state, int online_ago, const char* message) {
    chan* c = slave_chan(slave_hid);
    if (!c) {
        imsg("Host %d not connected in master_usertoslave\n", slave_hid);
        return;
    }
    user_state_send(c, hid, uid, state, online_ago, message);
}

void slave_send_all_unregistered_user_changes() {
    imsg("slave_send_all_unregistered_user_changes()\n");
    user_register_all_begin();
}

void slave_send_all_user_states() {
    imsg("send_all_user_states()\n");
    if (chan* c = get_master_chan()) user_state_send_all_with_hid(c, host_id());
}

void slave_send_all_user_requests() {
    imsg("send_all_user_requests()\n");
    if (chan* c = get_master_chan()) user_state_request_updates(c);
}

char* slave_user_search_text(const user_search* s, int searcher_hid, int searcher_uid) {
    char* form = user_search_tobf(s, 1);
    if (!form) return nullptr;
    std::string text = "searcher " + std::to_string(searcher_hid) + " " + std::to_string(searcher_uid) + "\n" + form;
    d_free(form);
    return d_strdup(text.c_str());
}

const char* slave_user_search_form(const char* text) {
    if (!text || strncmp(text, "searcher ", 9) != 0) return text;
    const char* nl = strchr(text, '\n');
    return nl ? nl + 1 : "";
}

void tomaster_user_search(chan* c, int wait_id, const char* data) {
    imsg("tomaster_user_search\n");
    int hid = -1, uid = -1;
    if (!strncmp(data, "searcher ", 9)) sscanf(data + 9, "%d %d", &hid, &uid);
    user_search* s = user_search_parse(slave_user_search_form(data), 1);
    if (!s) {
        imsg("could not parse user_search data\n");
        return;
    }
    // A slave speaks only for its own users; its searcher's restrictions apply here.
    if (hid != c->host_id) hid = uid = -1;
    s->searcher_hid = hid;
    s->searcher_uid = uid;
    user_search_local(s);
    char* answer = user_search_tobf(s, 1);
    user_search_free(s);
    if (answer) slave_send_dataid(c, "user_search_results", wait_id, answer);
    d_free(answer);
}

void tomaster_user_list(chan* c, int wait_id, const char* data) {
    int hid = 0, uid = 0, day = 0, hour = 0, min = 0, sec = 0;
    int diff = 0;
    if (sscanf(data, "%d %d %d %d %d %d", &hid, &uid, &day, &hour, &min, &sec) == 6) {
        diff = lib_time_diff(day, hour, min, sec);
        // A clock that far off is taken as wrong, not as a zone.
        if (diff > 432000 || diff < -432000) diff = 0;
    } else {
        imsg("Could not parse user_list data {%s}\n", data);
    }
    static char answer[UINFO_LINE_SIZE + 200];
    if (uinfo* u = uinfo_find(hid, uid, 0)) {
        uinfo* copy = uinfo_dup(u);
        nsprintf(answer, sizeof answer - 1, "1 %d %s", user_state_get(hid, uid),
                 uinfo_to_file2(copy, 1, 0, 1, 0, 1, diff));
        uinfo_free(copy);
    } else {
        imsg("No such user in remote user_list\n");
        nsprintf(answer, sizeof answer - 1, "0 No such user (%d:%d)", hid, uid);
    }
    slave_send_dataid(c, "reply_user_list", wait_id, answer);
}
