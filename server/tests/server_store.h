// A running test server's message stores read and written from the test
// process, and plain form posts to it.
#pragma once

#include "emsg.h"
#include "ini.h"
#include "testsupport.h"
#include "umsg.h"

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
