// What the Jabber targets share: a gateway set up once (gw.test behind the
// suffix @gw, this server kestrum.test), a local user alice with an account
// on it, gateway sends caught, and everything an input may have changed put
// back before the next one.
#pragma once

#include "chan.h"
#include "emsg.h"
#include "ini.h"
#include "jabber.h"
#include "jabber_int.h"
#include "lib.h"
#include "support.h"
#include "uinfo.h"
#include "umsg.h"
#include "user.h"
#include "vars.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzjabber {

inline constexpr const char* GATEWAY = "gw.test";

// Stanzas for gateways are serialised and dropped: nothing leaves the process.
inline void sink(const char*, iks* x) { (void)iks_to_text(x); }

inline std::string& tu_file() {
    static std::string bytes;
    return bytes;
}

inline void make_alice() {
    transport_user* tu = jabber_transport_user_new("alice", GATEWAY);
    if (!tu) abort();
    jabber_replace_text(&tu->suffix, "@gw");
    jabber_replace_text(&tu->description, "GW");
    jabber_replace_text(&tu->gateway_user, "12345");
    jabber_replace_text(&tu->gateway_password, "pw");
    tu->registered = 1;
    tu->connected_status = 2;
}

inline void setup() {
    static bool done = false;
    if (done) return;
    done = true;
    // Saves of the gateway's account file and messages are synced: in memory
    // they cost nothing, which keeps the runs quick.
    struct stat shm{};
    if (stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0)
        setenv("TMPDIR", "/dev/shm", 1);
    const std::string& dir = fuzz::data_dir();
    for (const auto& [k, v] : {std::pair<const char*, const char*>{"domain", "kestrum.test"},
                               {"jabber_domain", "kestrum.test"},
                               {"jabber_gateways_enabled", "true"}})
        if (!ini_set_by_name(k, v)) abort();
    ini_clear_multi(INI_jabber_gateway);
    // A connect host on a closed loopback port: nothing is ever reached.
    ini_add_multi(INI_jabber_gateway, "gw.test 127.0.0.1:1 @gw 'GW' 'GW Name' 'GW Password' 1");
    ini_apply();
    imsg_set_enabled(0);
    vars_defaults();
    set_host_id(1);
    FILE* f = fopen((dir + "/users.dat").c_str(), "w");
    if (!f) abort();
    fputs("100\n", f);
    fclose(f);
    if (uinfo_hash_load() != 1) abort();
    mkdir((dir + "/users").c_str(), 0700);
    mkdir((dir + "/users/u0").c_str(), 0700);
    mkdir((dir + "/users/u0/2").c_str(), 0700);
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = 2;
    uinfo_sets(u, field_user, "alice");
    uinfo_sets(u, field_display, "Alice");
    if (uinfo_save(u, 1) != 1) abort();
    uinfo_free(u);
    static chan_hooks hooks{nullptr, nullptr, jabber_chan_free, nullptr, jabber_mask_traffic};
    chan_set_hooks(&hooks);
    jabber_init();
    jabber_gateway_set_send_hook(sink);
    make_alice();
    // alice's account as stored: each input starts from these bytes.
    if (jabber_transport_user_save(jabber_transport_find_user("alice", GATEWAY)) != 1) abort();
    std::ifstream in(fuzz::data_dir() + "/work/tu.dat", std::ios::binary);
    tu_file().assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (tu_file().empty()) abort();
}

// Held messages, queued stanzas, cached names, alice's messages and her
// account as they were before the input.
inline void reset() {
    jabber_delayed_message_free_all_and_deliver_now();
    jabber_server_pending_free_all();
    jabber_display_name_cache_clear();
    umsg_write_fclose();
    fuzz::empty_folder(fuzz::data_dir() + "/users/u0/2");
    jabber_free_transport_users();
    const std::string& t = tu_file();
    fuzz::write_bytes(fuzz::data_dir() + "/work/tu.dat", reinterpret_cast<const uint8_t*>(t.data()), t.size());
    if (jabber_transport_users_load() != 1) abort();
    jabber_tu_state_reset();
    transport_user* tu = jabber_transport_find_user("alice", GATEWAY);
    if (!tu) abort();
    tu->connected_status = 2; // connected, as the record does not say
}

} // namespace fuzzjabber
