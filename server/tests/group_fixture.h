// A real server with the users admin, alice and bob (passwords name + "pw")
// for the group commands: the desktop client with a login token, browsers
// by user name and password.
#pragma once

#include "group.h"
#include "testsupport.h"
#include "user_fixture.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

class GroupServerTest : public testing::Test {
protected:
    ktest::ServerRun s;
    void start(const std::string& extra = "") {
        ASSERT_TRUE(start_with_users(s, {"admin", "alice", "bob"}, "pw", extra));
    }
    std::string post(const std::string& body) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                                   s.url("/kestrum")})
            .out;
    }
    // The login token of the desktop client, fifth field of user_data.
    std::string token(const std::string& user) {
        std::string login = post("r_login=1&user=" + user + "&pass=" + user + "pw&v1=2.6b");
        std::smatch m;
        EXPECT_TRUE(std::regex_search(login, m, std::regex("user_data [^:\\r\\n]*:[^:\\r\\n]*:[^:\\r\\n]*:[^:\\r\\n]*:"
                                                           "([^:\\r\\n]+):")))
            << login;
        return m.size() > 1 ? m[1].str() : "";
    }
    std::string client(const std::string& user, const std::string& form, const std::string& version = "2.6b") {
        return post("v1=" + version + "&tok=" + token(user) + "&" + form);
    }
    std::string browser(const std::string& user, const std::string& form) {
        return post("auth_user=" + user + "&auth_pass=" + user + "pw&" + form);
    }
    size_t size(const std::string& file) { return ktest::read_file(s.dir.file(file)).size(); }
    // The stored record of group gid, read back from groups.dat (zeros when absent).
    gdat stored(int gid) {
        const std::string f = ktest::read_file(s.dir.file("groups.dat"));
        gdat g{};
        for (size_t at = 4; at + GDAT_SIZE <= f.size(); at += GDAT_SIZE) {
            gdat_unpack(reinterpret_cast<const unsigned char*>(f.data() + at), &g);
            if (g.gid == gid) return g;
        }
        return gdat{};
    }
};
