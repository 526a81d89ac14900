// Which request of a logged-in user changes something, and which Origin or
// Referer names this server: the row that would take a request, the pages
// that only show something, and the origins of this host and its two ports.
#include "bare_chan.h"
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "ini.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class Guard : public testing::Test {
protected:
    bare_chan c = make_bare_chan();
    long fake_tls = 0;
    void SetUp() override {
        ini_reset_defaults();
        ini_set_by_name("port", "8000");
        ini_set_by_name("ssl_port", "8443");
        c->head = chan_head_space(c.get());
    }
    void TearDown() override {
        ini_reset_defaults();
        form_and_query_clear();
    }
    static void request(const char* q) {
        form_decode("", "", 0);
        query_decode(q);
    }
    int foreign(const char* origin, const char* host, bool ssl = false) {
        snprintf(c->head->origin, sizeof c->head->origin, "%s", origin);
        snprintf(c->head->host, sizeof c->head->host, "%s", host);
        // Only whether there is a TLS connection is read.
        c->ssl = ssl ? reinterpret_cast<ssl_conn*>(&fake_tls) : nullptr;
        int r = cmd_origin_foreign(c.get());
        c->ssl = nullptr;
        return r;
    }
};

TEST_F(Guard, OriginsOfThisServer) {
    const struct {
        const char* origin;
        const char* host;
        bool ssl;
        int foreign;
    } cases[] = {
        {"", "example.org:8000", false, 0}, // none given
        {"http://example.org:8000", "example.org:8000", false, 0},
        {"HTTP://Example.ORG:8000", "example.org:8000", false, 0},
        {"http://example.org", "example.org", false, 0},        // both on the scheme's port
        {"http://example.org:80", "example.org", false, 0},
        {"https://example.org:8443", "example.org:8000", false, 0}, // a page of the secure port
        {"http://example.org:8000", "example.org:8443", true, 0},   // and of the plain one
        {"https://example.org:8000", "example.org:8000", false, 1}, // the plain port speaks no TLS
        {"http://example.org:8001", "example.org:8000", false, 1},
        {"http://evil.example:8000", "example.org:8000", false, 1},
        {"http://example.org.evil.example:8000", "example.org:8000", false, 1},
        {"http://[::1]:8000", "[::1]:8000", false, 0},
        {"http://[::1]:8001", "[::1]:8000", false, 1},
        {"null", "example.org:8000", false, 1},
        {"file://", "example.org:8000", false, 1},
        {"http://example.org:80x", "example.org:80", false, 1},
        {"http://example.org:8000", "", false, 1}, // no Host line to compare with
    };
    for (const auto& k : cases)
        EXPECT_EQ(foreign(k.origin, k.host, k.ssl), k.foreign) << k.origin << " for " << k.host << " ssl=" << k.ssl;
}

TEST_F(Guard, TheRowThatTakesTheRequestDecides) {
    const struct {
        const char* query;
        const char* taker;
        int changes;
    } cases[] = {
        {"cmd=user_list", "user_list", 0},
        {"cmd=u_friends_add", "u_friends_add", 1},
        {"cmd=user_list&u_friends_add=1", "user_list", 0}, // user_list's row comes first
        {"cmd=cmd_friends&cmd_delete_friends.x=3", "cmd_delete_friends", 1},
        {"cmd=cmd_set_watch&cmd_post=1", "cmd_post", 0}, // the earlier row wins, as the walk's
        {"cmd=btest12", "btest", 1},
        {"cmd=r_popup_sub", "r_popup_sub", 0},
        {"cmd=cmd_logout", "cmd_logout", 0},
        {"cmd=exit", "exit", 1},
        {"cmd=cmd_ini_reload", "cmd_ini_reload", 1},
        {"cmd=cmd_show_log", "cmd_show_log", 0},
    };
    for (const auto& k : cases) {
        request(k.query);
        const char* w = cmd_local_taker(form_find("cmd"));
        ASSERT_NE(w, nullptr) << k.query;
        EXPECT_STREQ(w, k.taker) << k.query;
        EXPECT_EQ(cmd_word_changes(w), k.changes) << k.query;
    }
    request("cmd=no_such_word");
    EXPECT_EQ(cmd_local_taker(form_find("cmd")), nullptr);
    request("");
    EXPECT_EQ(cmd_local_taker(form_find("cmd")), nullptr);
}

// Every row word counts as a change unless it is named a page: a word added to
// the chains later is a change until someone decides otherwise.
TEST_F(Guard, AnUnknownWordIsAChange) {
    EXPECT_EQ(cmd_word_changes("a_word_added_later"), 1);
    EXPECT_EQ(cmd_word_changes(""), 0);
    EXPECT_EQ(cmd_word_changes(nullptr), 0);
}

} // namespace
