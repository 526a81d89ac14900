// A running test server's message stores read and written from the test
// process, and plain form posts to it.
#pragma once

#include "emsg.h"
#include "ini.h"
#include "testsupport.h"
#include "umsg.h"
#include "user_prefs.h"

#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace serverstore {

// Runs f with the settings pointing at the server's data, then back to the defaults.
template <class F> void in_store(ktest::ServerRun& s, F f) {
    ini_set_by_name("path", s.dir.path().c_str());
    imsg_set_enabled(0);
    ini_apply();
    f();
    umsg_write_fclose();
    ini_reset_defaults();
    ini_apply();
}

// A stored preference of user uid, read afresh from the server's data.
inline std::string pref_of(ktest::ServerRun& s, int uid, const char* name) {
    std::string v;
    in_store(s, [&] {
        user_pref_cache_clear();
        user_prefs_free();
        v = user_value_get(uid, name);
        user_prefs_free();
    });
    return v;
}

// Writes a message into user to's store inside in_store, as sent by from;
// more(m) may fill further fields before it is written.
template <class F = void (*)(umsg&)>
inline testing::AssertionResult store_message(int to, int from, const char* from_display, const char* to_display,
                                              const char* text, F more = [](umsg&) {}) {
    umsg_summary* sum = umsg_get_summary(to);
    umsg m{};
    m.mid = sum->last_mid + 1;
    m.to_uid = to;
    m.from_hid = 1;
    m.from_uid = from;
    m.send_time = static_cast<int>(time(nullptr));
    m.from_display = const_cast<char*>(from_display);
    m.to_display = const_cast<char*>(to_display);
    m.message = const_cast<char*>(text);
    more(m);
    if (umsg_write_to_file(&m, to, sum, 1) != 1) return testing::AssertionFailure() << "message not written";
    if (umsg_save_summary(to, sum) != 1) return testing::AssertionFailure() << "summary not saved";
    return testing::AssertionSuccess();
}

// The body of a form post to the server's command path.
inline std::string post(ktest::ServerRun& s, const std::string& body) {
    return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                               s.url("/kestrum")})
        .out;
}

// The same as the desktop client asks: its reply has no status line.
inline std::string client_ask(ktest::ServerRun& s, const std::string& form) {
    return ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "--max-time", "10", "-H", "Pragma: no-cache", "-d",
                               form, s.url("/kestrum")})
        .out;
}

} // namespace serverstore
