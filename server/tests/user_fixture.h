// A data root of its own for tests of the user store: settings pointing at
// it, logging off, fresh variables, host 1; afterwards the tables are freed
// and the settings and variables are as they were.
#pragma once

#include "cgilib.h"
#include "cmd.h"
#include "dfile.h"
#include "dir.h"
#include "emsg.h"
#include "ini.h"
#include "left_behind.h"
#include "lib.h"
#include "tpl.h"
#include "uinfo.h"
#include "user.h"
#include "user_prefs.h"
#include "vars.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>

#include "server_cli.h"
#include "testsupport.h"

// What a new account's first message bucket holds before its first message:
// the whole header, 500 free slots, with version 0 and count 0.
inline std::string bucket_made_ahead() {
    std::string head = "00\r\n000\r\n";
    for (int i = 0; i < 500; i++) head += "0000000000|0000000000|0000000000\r\n";
    return head;
}

// Saves user uid of host 1 with these fields; an empty text leaves its field unset.
inline void save_test_user(int uid, const char* name, const char* display, const char* email = "") {
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = uid;
    uinfo_sets(u, field_user, name);
    if (*display) uinfo_sets(u, field_display, display);
    if (*email) uinfo_sets(u, field_email, email);
    ASSERT_EQ(uinfo_save(u, 1), 1);
    uinfo_free(u);
    // A real account has its folder, so its preferences can be stored.
    lib_mkdir(file_user_file(uid, "info.dat"));
}

// Empties what one request leaves behind: form, reply, template values,
// command values and the desktop-client marks.
inline void reset_request() {
    form_and_query_clear();
    hclear();
    tpl_clear();
    guard::reset_request();
    file_set_halvex_client(0);
}

// Makes these accounts on the running server s, each with the password
// name + suffix.
inline testing::AssertionResult make_users(ktest::ServerRun& s, std::initializer_list<const char*> names,
                                           const std::string& suffix = "") {
    for (const char* u : names) {
        ktest::RunResult made = servercli::kestrum(s, {"-set_user", u, u + suffix});
        if (made.status != 0) return testing::AssertionFailure() << "-set_user " << u << ": " << made.out << made.err;
    }
    return testing::AssertionSuccess();
}

// Starts s (with further settings lines) and makes these accounts on it.
inline testing::AssertionResult start_with_users(ktest::ServerRun& s, std::initializer_list<const char*> names,
                                                 const std::string& suffix = "", const std::string& extra = "") {
    if (!s.start(extra)) return testing::AssertionFailure() << "the server did not start: " << s.proc.out();
    return make_users(s, names, suffix);
}

// The session token of a login's answer ("user_data hid:uid:name:display:token:..."), empty when none.
inline std::string login_token_of(const std::string& reply) {
    const size_t at = reply.find("user_data ");
    if (at == std::string::npos) return "";
    std::string line = reply.substr(at + 10, reply.find('\r', at) - at - 10);
    for (int skip = 0; skip < 4; skip++) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) return "";
        line = line.substr(colon + 1);
    }
    return line.substr(0, line.find(':'));
}

// Whether the running server s still knows the session of that token.
inline bool login_session_works(const ktest::ServerRun& s, const std::string& token) {
    const ktest::RunResult r = ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d",
                                                   "v1=2.5a&cmd=cmd_login_data&tok=" + token, s.url("/kestrum")});
    return r.out.find("user_data ") != std::string::npos;
}

class UserDataTest : public testing::Test {
protected:
    ktest::TempDir dir;
    void SetUp() override {
        mkdir(dir.file("work").c_str(), 0700);
        ini_set_by_name("path", dir.path().c_str());
        imsg_set_enabled(0);
        ini_apply();
        vars_defaults();
        set_host_id(1);
    }
    void TearDown() override {
        // A login or a page loads the user's values: a later test in the
        // same process must read its own files, not what this one left.
        user_pref_cache_clear();
        user_prefs_free_full();
        users_file_close();
        uinfo_hash_free();
        guard::close_group_stores();
        ini_reset_defaults();
        ini_apply();
        vars_defaults();
    }
};
