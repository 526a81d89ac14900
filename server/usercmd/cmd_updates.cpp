#include "cmd_updates.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_client.h"
#include "dlib.h"
#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "mivra.h"
#include "safe.h"
#include "sendmsg.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_login.h"

#include <cstring>

namespace {

// Long polling: the channel stays open after its reply and takes the user's pushes.
void hold_update_chan(chan* c, loggedin* r) {
    c->listening = 1;
    user_assign_update_chan(r, c, c);
}

} // namespace

void cmd_updates(chan* c) {
    loggedin* r = user_chan_login(c);
    int port = 0, ssl = 0;
    char pin[65];
    const int offered = sendmsg_form_find_lport(&port, &ssl);
    if (r) r->listen_port = 0;
    if (offered && sendmsg_allow_listen_login() &&
        sendmsg_login(c, cur_uid, 1, port, ssl, sendmsg_form_pin(pin), form_find("ips"), form_find_int("ctok"), 1))
        return;
    if (r) hold_update_chan(c, r);
    cmd_update_data(c);
}

void cmd_updates_listen_cb(chan* c, int ok) {
    mivra_set_cmd("cmd_updates reconnect");
    loggedin* r = user_chan_login(c);
    if (!r) {
        hprintf("result failure\r\nmessage %s\r\n", lang_get("Not logged in anymore"));
        return;
    }
    if (ok) {
        int port = 0, ssl = 0;
        char pin[65];
        sendmsg_form_find_lport(&port, &ssl);
        sendmsg_record(r, c, port, ssl, sendmsg_form_pin(pin), form_find_int("ctok"));
        tpl_set("use_listening", "true");
    } else {
        hold_update_chan(c, r);
    }
    cmd_update_data(c);
}

void cmd_noupdates(chan* c) {
    c->listening = 0;
    if (loggedin* r = user_chan_login(c)) user_assign_update_chan(r, nullptr, c);
    tpl_show2("updates.htm");
}

void cmd_set_status_message() {
    if (!local_check()) return;
    char text[5000];
    // The field's length comes from its definition, which the buffer must still hold.
    int keep = user_field_row(0, field_status_message)->max - 1;
    if (keep > static_cast<int>(sizeof text) - 1) keep = sizeof text - 1;
    if (keep < 0) keep = 0;
    ncpy(text, form_find("status_message"), keep);
    text[strcspn(text, "\r\n")] = 0;
    if (uinfo* copy = uinfo_dup(cur_inf)) {
        uinfo_sets(copy, field_status_message, text);
        uinfo_save(copy, 1);
        uinfo_free(copy);
    }
    cmd_ok_lang(1, "OK");
}

int cmd_status_message_ok(const char* text) {
    const char* mark = ini_get(INI_append_admin_status_text);
    for (const char* word : {mark, lang_get(mark), "Admin", lang_get("Admin")})
        if (*word && strstri(text, word)) return 0;
    return 1;
}
