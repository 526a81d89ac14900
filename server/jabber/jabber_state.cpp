// Transport users follow their local users: registration once, then
// presence while the user is online or idle, unavailable when he is not; the
// connected status with its client notice, the waits after an unavailable
// presence, the start-up pass, the periodic re-send and the applying of one
// gateway entry of a user's preference.
#include "jabber.h"
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "common.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "mivra.h"
#include "notice.h"
#include "timer.h"
#include "uinfo.h"
#include "user.h"
#include "user_state.h"

#include <cstring>
#include <strings.h>

namespace {

struct state_module {
    int minutes = 0;             // calls of the minute tick
    int64_t last_tick = 0;       // of the five-second tick
    int done_after_init_stuff = 0;
};
state_module S;

int available(int state) { return state == USER_STATE_ONLINE || state == USER_STATE_IDLE; }

void start_wait(transport_user* tu, int secs) {
    tu->wait_for_offline_confirmation_before_connecting = 1;
    tu->wait_until = time_now() + secs;
}

iks* query_iq(const char* type, const char* to, const char* from, const char* id) {
    iks* x = iks_new("iq");
    iks_insert_attrib(x, "type", type);
    iks_insert_attrib(x, "to", to);
    iks_insert_attrib(x, "from", from);
    iks_insert_attrib(x, "id", id);
    iks_insert_attrib(iks_insert(x, "query"), "xmlns", "jabber:iq:register");
    return x;
}

const char* status_text(int status) {
    switch (status) {
    case 0: return "Not Connected";
    case 1: return "Connecting...";
    case 2: return "Connected";
    default: return "";
    }
}

void offline_check(transport_user* tu) {
    if (!tu->offline_check_pending || !tu->registered || tu->unreg_pending) return;
    tu->offline_check_pending = 0;
    jabber_transport_user_state_changed(tu, USER_STATE_OFFLINE, 1);
}

void resend_one(transport_user* tu) {
    if (tu->registered && !tu->unreg_pending && !tu->wait_for_offline_confirmation_before_connecting &&
        available(jabber_transport_user_get_state(tu)))
        jabber_transport_send_user_state(tu);
}

void wait_over(transport_user* tu) {
    if (!tu->wait_for_offline_confirmation_before_connecting || time_now() < tu->wait_until) return;
    tu->wait_for_offline_confirmation_before_connecting = 0;
    dmsg("set wait_for_offline_confirmation_before_connecting=false\n");
    if (available(jabber_transport_user_get_state(tu))) jabber_transport_send_user_state(tu);
}

} // namespace

void jabber_tu_state_reset() { S = state_module(); }

int jabber_transport_user_get_state(const transport_user* tu) {
    const uinfo* u = tu && tu->user_name ? uinfo_find_name(host_id(), tu->user_name, 0) : nullptr;
    return u ? user_state_get(host_id(), u->uid) : USER_STATE_UNKNOWN;
}

const char* jabber_transport_user_fail_login_msg(const transport_user* tu) {
    if (tu->connected_status == 2) return "";
    if (tu->fail_login_msg) return tu->fail_login_msg;
    return lang_get("Still trying to connect. Try again in a minute");
}

void jabber_transport_user_set_connected_status(transport_user* tu, int status) {
    if (status == 2) tu->retry_delay = 0;
    imsg("transport user %s at %s: %s\n", tu->gateway_user ? tu->gateway_user : "", tu->gateway_domain,
         status_text(status));
    tu->connected_status = status;
    char text[6000];
    safe_snprintf(text, sizeof text, "%d %s %s", status, tu->suffix ? tu->suffix : "",
                  jabber_transport_user_fail_login_msg(tu));
    user_xmsg_add(host_id(), tu->uid, "transport_status", text);
}

void jabber_transport_send_reg_request(transport_user* tu) {
    if (!tu->gateway_password || !*tu->gateway_password) return;
    jabber_transport_user_set_connected_status(tu, 1);
    jabber_gateway_send(tu->gateway_domain, query_iq("get", tu->gateway_domain, tu->full_name, "reg_req"), 1);
}

void jabber_transport_send_unreg_request(transport_user* tu) {
    jabber_set_fail_login_msg(tu, "", 1);
    jabber_transport_user_set_connected_status(tu, 0);
    char from[5000];
    jabber_username_to_full(tu->user_name, from);
    iks* x = iks_new("iq");
    iks_insert_attrib(x, "type", "set");
    iks_insert_attrib(x, "id", "unreg_request");
    iks_insert_attrib(x, "to", tu->gateway_domain);
    iks_insert_attrib(x, "from", from);
    iks* q = iks_insert(x, "query");
    iks_insert_attrib(q, "xmlns", "jabber:iq:register");
    iks_insert(q, "remove");
    jabber_gateway_send(tu->gateway_domain, x, 1);
    start_wait(tu, 5);
}

void jabber_transport_user_state_changed(transport_user* tu, int state, int force) {
    if (!tu || !jabber_enabled()) return;
    const int old = tu->available_sent;
    dmsg("jabber_transport_user_state_changed(%s,%d,%d)\n", tu->user_name, old, state);
    if (tu->unreg_pending) return;
    if (tu->wait_for_offline_confirmation_before_connecting) {
        dmsg("wait_for_offline_confirmation_before_connecting=true\n");
        return;
    }
    if (!tu->registered) {
        const int64_t now = time_now();
        if (available(state) && now > tu->last_reg_request + 10) {
            tu->last_reg_request = now;
            jabber_transport_send_reg_request(tu);
        }
        return;
    }
    if (tu->offline_check_pending && !force) return;
    iks* x = iks_new("presence");
    iks_insert_attrib(x, "from", tu->full_name);
    iks_insert_attrib(x, "to", stringf("%s/registered", tu->gateway_domain));
    iks_insert_attrib(x, "id", "initial_state_send");
    if (state == USER_STATE_IDLE) iks_insert_cdata(iks_insert(x, "show"), "away", 0);
    else if (state != USER_STATE_ONLINE) iks_insert_attrib(x, "type", "unavailable");
    tu->available_sent = available(state);
    if (!tu->available_sent) {
        tu->contacts_subscribed = 0;
        dmsg("set wait_for_offline_confirmation_before_connecting=true\n");
        start_wait(tu, 8);
    }
    jabber_gateway_send(tu->gateway_domain, x, 1);
    if (tu->available_sent != old) jabber_transport_user_save(tu);
    if (tu->available_sent && tu->connected_status != 2) jabber_transport_user_set_connected_status(tu, 1);
    if (!tu->available_sent) {
        jabber_set_fail_login_msg(tu, "", 1);
        jabber_transport_user_set_connected_status(tu, 0);
    }
}

void jabber_transport_send_user_state(transport_user* tu) {
    const int state = jabber_transport_user_get_state(tu);
    if (state != USER_STATE_UNKNOWN) jabber_transport_user_state_changed(tu, state, 0);
}

void jabber_set_transport_user(const char* user_name, const char* gateway_domain, const char* suffix,
                               const char* gateway_user, const char* gateway_password, const char* description) {
    int subscribe_all = 1;
    if (const transport* t = jabber_transport_find_suffix(suffix)) {
        gateway_domain = t->domain;
        description = t->description;
        subscribe_all = t->subscribe_all;
    }
    imsg("jabber_set_transport_user(%s,%s,%s,%s,%s)\n", user_name, gateway_domain, suffix, gateway_user,
         description);
    transport_user* tu = jabber_transport_find_user(user_name, gateway_domain);
    int is_new = 0, changed = 0;
    if (!tu) {
        imsg("creating new jabber domain user\n");
        tu = jabber_transport_user_new(user_name, gateway_domain);
        is_new = changed = 1;
    }
    tu->unreg_pending = 0;
    tu->subscribe_all = subscribe_all;
    jabber_replace_text(&tu->description, description);
    if (!tu->suffix || strcasecmp(tu->suffix, suffix)) {
        jabber_replace_text(&tu->suffix, suffix);
        changed = 1;
    }
    if (!tu->gateway_user || strcmp(tu->gateway_user, gateway_user)) {
        jabber_replace_text(&tu->gateway_user, gateway_user);
        changed = 1;
    }
    if (!tu->gateway_password || strcmp(tu->gateway_password, gateway_password)) {
        jabber_replace_text(&tu->gateway_password, gateway_password);
        changed = 1;
    }
    if (!changed) return;
    jabber_transport_clear_all_friends_subsribed_status(tu);
    jabber_replace_text(&tu->fail_login_msg, nullptr);
    if (!is_new) {
        jabber_transport_send_unreg_request(tu);
        start_wait(tu, 8);
    }
    tu->registered = 0;
    tu->contacts_subscribed = 0;
    tu->available_sent = 0;
    jabber_transport_user_save(tu);
    jabber_transport_send_user_state(tu);
}

void jabber_user_state_set(int uid, int state) {
    if (main_is_exiting() || !jabber_enabled()) return;
    for (transport_user* tu = jabber_get_transports_for_user(uid); tu; tu = tu->next_for_user)
        jabber_transport_user_state_changed(tu, state, 0);
}

void jabber_after_init_check(int elapsed) {
    if (S.done_after_init_stuff || elapsed <= 4) return;
    S.done_after_init_stuff = 1;
    imsg("sending offline state to transports for all offline users\n");
    jabber_transport_users_for_each(offline_check);
}

void jabber_every_minute() {
    const int64_t n = ini_get_time(INI_jabber_resend_status_interval) / 60;
    S.minutes++;
    if (n > 0 && S.minutes % n == n - 1 && S.done_after_init_stuff) jabber_transport_users_for_each(resend_one);
}

void jabber_each_user_every_5_seconds() {
    const int64_t now = time_now();
    if (S.last_tick + 5 > now) return;
    S.last_tick = now;
    jabber_transport_remove_invalid_entries();
    jabber_transport_users_for_each(wait_over);
}
