// Preferences changed through requests to a real kestrumsvr: values named in
// a request count only from a posted form that carries the session token,
// never for internal values, and numbers stay within the page's limits.
#include "listen_peer.h"
#include "server_store.h"
#include "user_fixture.h"
#include "user_prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class PrefCommandsServer : public ::testing::Test {
protected:
    ktest::ServerRun s;
    std::string tok;
    int uid = 0;

    void SetUp() override {
        ASSERT_TRUE(start_with_users(s, {"admin", "bob"}, "pw"));
        const std::string login = serverstore::post(s, "v1=2.5a&r_login=1&user=bob&pass=bobpw");
        tok = session_token(login);
        ASSERT_FALSE(tok.empty()) << login;
        uid = atoi(tok.substr(tok.find('_') + 1).c_str());
        ASSERT_GT(uid, 0);
    }
    void TearDown() override { s.stop(); }

    std::string get(const std::string& query) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", s.url("/kestrum?" + query)}).out;
    }
    // A post whose token is only in the address, not in the body.
    std::string post_tok_in_query(const std::string& body) {
        return ktest::run_program({"/usr/bin/curl", "-s", "-m", "15", "-H", "Pragma: no-cache", "-d", body,
                                   s.url("/kestrum?tok=" + tok)})
            .out;
    }
    std::string pref(const char* name) { return serverstore::pref_of(s, uid, name); }
};

TEST_F(PrefCommandsServer, RequestValuesNeedAPostedSessionForm) {
    const std::string size = pref("page_size"), groups = pref("num_ugroups");
    // A link can carry a query, never a posted body.
    get("tok=" + tok + "&cmd=ping&set_user_pref_page_size=7");
    get("tok=" + tok + "&cmd=login_check&set_user_pref_page_size=7");
    EXPECT_EQ(pref("page_size"), size);
    // The token in the query of a post is not the form's own.
    EXPECT_NE(post_tok_in_query("cmd=login_check&set_user_pref_page_size=7").find("YES"), std::string::npos);
    EXPECT_EQ(pref("page_size"), size);

    serverstore::post(s, "tok=" + tok + "&cmd=login_check&set_user_pref_num_ugroups=999&set_user_pref_page_size=7");
    EXPECT_EQ(pref("num_ugroups"), groups);
    EXPECT_EQ(pref("page_size"), "7");
    serverstore::post(s, "tok=" + tok + "&cmd=login_check&set_user_pref_page_size=500");
    EXPECT_EQ(pref("page_size"), "100");
}

TEST_F(PrefCommandsServer, ClientPairsSetUserPreferencesOnly) {
    const std::string groups = pref("num_ugroups");
    const std::string reply = serverstore::post(
        s, "v1=2.5a&tok=" + tok + "&cmd=cmd_set_prefs&c_i_3=1&c_name_3=page_size&c_value_3=7&p_2=55&p_5=1");
    EXPECT_NE(reply.find("result success"), std::string::npos) << reply;
    EXPECT_EQ(pref("num_ugroups"), groups);
    // p_5 (page_size by number) comes after the pair in the form and is held to the limit.
    const std::string size = pref("page_size");
    EXPECT_TRUE(size == "7" || size == "2") << size;

    // Without the token in the posted body the pairs are refused.
    const std::string refused = post_tok_in_query("v1=2.5a&cmd=cmd_set_prefs&c_i_1=1&c_name_1=page_size&c_value_1=9");
    EXPECT_NE(refused.find("result failure"), std::string::npos) << "[" << refused << "]";
    EXPECT_EQ(pref("page_size"), size);
}

// The gateway accounts are a list, not a number: the client's window saves
// them whole, and a password it shows as the placeholder stays the stored one.
TEST_F(PrefCommandsServer, TheClientSavesItsGatewayAccounts) {
    const std::string saved = serverstore::post(
        s, "v1=2.5a&tok=" + tok + "&cmd=cmd_set_prefs&p_261=5%7Cjab.example%7C%40msn%7CMSN%7Cbob%40msn%7Cpw1%7C");
    EXPECT_NE(saved.find("result success"), std::string::npos) << saved;
    EXPECT_EQ(pref("jabber_gateways"), "5|jab.example|@msn|MSN|bob@msn|pw1|");
    const std::string again = serverstore::post(
        s, "v1=2.5a&tok=" + tok + "&cmd=cmd_set_prefs&p_261=5%7Cjab.example%7C%40msn%7CMSN%7Cbob%40msn%7C********%7C");
    EXPECT_NE(again.find("result success"), std::string::npos) << again;
    EXPECT_EQ(pref("jabber_gateways"), "5|jab.example|@msn|MSN|bob@msn|pw1|");
    const std::string lines = serverstore::post(s, "v1=2.5a&tok=" + tok + "&cmd=reload_prefs");
    EXPECT_EQ(lines.find("pw1"), std::string::npos) << lines;
}

TEST_F(PrefCommandsServer, ReloadAndFriendNoticeChoices) {
    serverstore::post(s, "v1=2.5a&tok=" + tok + "&cmd=cmd_save_friend_prefs&offline_check=on");
    const std::string lines = serverstore::post(s, "v1=2.5a&tok=" + tok + "&cmd=reload_prefs");
    EXPECT_NE(lines.find("result success\r\nonline_tellme false\r\noffline_tellme true\r\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("prefs "), std::string::npos) << lines;
}

TEST_F(PrefCommandsServer, TheLoginReplyGivesTheFriendNoticeChoicesAsTrueOrFalse) {
    struct {
        const char* checks;
        const char* lines;
    } rows[] = {
        {"&online_check=true", "\nonline_tellme true\noffline_tellme false\n"},
        {"", "\nonline_tellme false\noffline_tellme false\n"},
        {"&online_check=true&offline_check=true", "\nonline_tellme true\noffline_tellme true\n"},
    };
    for (const auto& row : rows) {
        serverstore::post(s, "v1=2.6b&tok=" + tok + "&cmd=cmd_save_friend_prefs" + row.checks);
        const std::string login = serverstore::post(s, "v1=2.6b&r_login=1&user=bob&pass=bobpw");
        EXPECT_NE(login.find(row.lines), std::string::npos) << row.checks << "\n" << login;
        tok = session_token(login);
    }
}

} // namespace
