// Requests of the desktop client to a real server: a form posted with the
// client's version and the user's name as password.
#pragma once

#include "testsupport.h"

#include <string>

namespace clientpost {

inline std::string post_form(ktest::ServerRun& s, const std::string& form) {
    return ktest::run_program({"/usr/bin/curl", "-s", "--http0.9", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
                               form, s.url("/kestrum")})
        .out;
}

// A request of user name (password = name) from a client of that version.
inline std::string as(ktest::ServerRun& s, const std::string& version, const std::string& name,
                      const std::string& form) {
    return post_form(s, "v1=" + version + "&auth_user=" + name + "&auth_pass=" + name + "&" + form);
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// How often part occurs in text.
inline size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

} // namespace clientpost
