// The transport side of the Jabber gateway in-process: tu.dat, the gateway
// list and users' gateway preferences, connection state on a test clock,
// registration replies and presence, display names and held messages,
// contacts, and the message hooks. Stanzas bound for gateways are caught by
// the send hook instead of the queue.
#include "jabber.h"
#include "jabber_int.h"
#include "jabber_s2s.h"

#include "friends.h"
#include "lib_file.h"
#include "mfile.h"
#include "notice.h"
#include "umsg.h"
#include "umsg_list.h"
#include "user_list.h"

#include <cerrno>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "friends_fixture.h"

namespace {

using friendstest::fake_now;

// One stanza as the gateway code handed it to the send hook. The text is rendered at the moment of
// the call, so a test can compare it later without depending on how long the iks tree lives.
struct sent_stanza {
    std::string domain, text;
};
// Shared by the hook and every test here. SetUp empties it, and tests clear it again just before
// the step they measure, so its size is the number of stanzas sent since the last clear.
std::vector<sent_stanza> sent;
// A null domain is kept as an empty string, because building a std::string from a null pointer is
// undefined behaviour.
void catch_send(const char* domain, iks* x) { sent.push_back({domain ? domain : "", iks_to_text(x)}); }

// The words are domain, connect host, suffix, description, label of the account name, label of the
// password, and the subscribe-all flag. Quotes hold together a word with spaces in it. The
// expected stanzas and records below are built from these values.
constexpr const char* GW = "gw.test 127.0.0.2 @gw 'GW' 'GW Name' 'GW Password' 1";

// A record of tu.dat: the text padded with spaces to byte 496, then "|\r\n".
std::string record(const std::string& text) {
    std::string r = text;
    // 497 bytes of text plus the three of "|\r\n" make a record of exactly 500, so record n starts
    // at byte n * 500. Text longer than 497 bytes would be cut here, which keeps the alignment but
    // loses the tail.
    r.resize(497, ' ');
    return r + "|\r\n";
}

// Used in assertion messages: when a count is wrong, the failure then shows which stanzas went out
// and to which domain.
std::string texts_sent() {
    std::string s;
    for (const sent_stanza& t : sent) s += t.domain + ": " + t.text + "\n";
    return s;
}

// Starts each test with one configured gateway, an empty capture list and the tu.dat module reset.
// Accounts are deliberately not loaded here: a test first puts its own tu.dat in place, or leaves
// it missing, and then calls jabber_transport_users_load. The local user alice has uid 2
// throughout.
class JabberTu : public friendstest::FriendsData {
protected:
    void SetUp() override {
        FriendsData::SetUp();
        ini_set_by_name("jabber_domain", "kestrum.test");
        // ini_add_multi appends to the setting, so the list is emptied first; otherwise a gateway
        // left from elsewhere would come before GW. The settings must be in place before
        // jabber_transports_init builds the gateway list from them.
        ini_clear_multi(INI_jabber_gateway);
        ini_add_multi(INI_jabber_gateway, GW);
        ini_apply();
        jabber_xml_init();
        jabber_transports_init();
        jabber_tu_state_reset();
        jabber_gateway_set_send_hook(catch_send);
        // Cleared last, so that a stanza sent while the modules start up is not counted by the
        // test.
        sent.clear();
    }
    void TearDown() override {
        // Held messages go first, while the accounts, the gateways and the name cache still exist.
        // The send hook is taken away only after those are gone, so a stanza sent during the
        // clean-up still lands in the list and not in the real queue.
        jabber_delayed_message_free_all_and_deliver_now();
        jabber_free_transport_users();
        jabber_transports_free();
        jabber_display_name_cache_clear();
        jabber_gateway_set_send_hook(nullptr);
        ini_clear_multi(INI_jabber_gateway);
        // An armed file fault that a test did not use up would otherwise strike the next test's
        // writes.
        file_fault_clear();
        FriendsData::TearDown();
    }
    std::string tu_dat() const { return ktest::read_file(dir.file("work/tu.dat")); }
    void write_tu_dat(const std::vector<std::string>& records) {
        // The header fills slot 0, so the first record passed in becomes index 1 at byte 500, the
        // second index 2 at byte 1000, and so on.
        std::string s = record("# header");
        for (const std::string& r : records) s += record(r);
        ktest::write_file(dir.file("work/tu.dat"), s);
    }
    // alice's account on gw.test, registered and connected.
    transport_user* connected_alice() {
        // The load must come first, since it starts from an empty account table and would drop an
        // account made before it.
        EXPECT_EQ(jabber_transport_users_load(), 1);
        transport_user* tu = jabber_transport_user_new("alice", "gw.test");
        // The fields are set straight on the struct instead of through the preferences, so no
        // registration is started and nothing is sent. Tests can therefore count stanzas from zero
        // after this call. A connected_status of 2 means connected, 1 still trying and 0 not
        // connected.
        jabber_replace_text(&tu->suffix, "@gw");
        jabber_replace_text(&tu->description, "GW");
        jabber_replace_text(&tu->gateway_user, "12345");
        jabber_replace_text(&tu->gateway_password, "pw");
        tu->registered = 1;
        tu->connected_status = 2;
        return tu;
    }
    // The caller owns the returned tree and must iks_delete it. Malformed XML fails the
    // expectation but does not stop the test, so the null goes on to the caller.
    static iks* parse(const std::string& xml) {
        int err = 0;
        iks* x = iks_tree(xml.c_str(), 0, &err);
        EXPECT_NE(x, nullptr) << xml;
        return x;
    }
    // The stanza handed to a handler as a stream (or the queue) would hand it.
    static void presence(const std::string& xml, int could_not_connect = 0) {
        // iks_packet allocates its result from the stanza's own memory, so the tree has to outlive
        // the handler call and one iks_delete releases both. A nonzero could_not_connect plays the
        // send queue giving up on a stanza, as opposed to an answer from the gateway.
        iks* x = parse(xml);
        jabber_server_presence_do(nullptr, "gw.test", x, iks_packet(x), could_not_connect);
        iks_delete(x);
    }
    static void iq(const std::string& xml, int could_not_connect = 0) {
        iks* x = parse(xml);
        jabber_server_iq_do(nullptr, "gw.test", x, iks_packet(x), could_not_connect);
        iks_delete(x);
    }
};

// ---- tu.dat ----

TEST_F(JabberTu, MissingFileGetsHeaderAndFirstUserRecordOne) {
    // No tu.dat exists at this point, so loading creates one that holds just the 500-byte header.
    // Its last four bytes are a padding space at 496, then '|', CR and LF at 497 to 499.
    ASSERT_EQ(jabber_transport_users_load(), 1);
    std::string f = tu_dat();
    ASSERT_EQ(f.size(), 500u);
    EXPECT_EQ(f.rfind("# WARNING. Although this file is a text file, each new line must start exactly 500 bytes", 0),
              0u);
    EXPECT_EQ(f.substr(496), " |\r\n");
    struct stat st;
    ASSERT_EQ(stat(dir.file("work/tu.dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // it holds the gateway passwords
    // The domain is left empty and the gateway is found by its suffix: "@gw" brings in the domain
    // gw.test and the description GW that the record below contains.
    jabber_set_transport_user("alice", "", "@gw", "12345", "pw", "");
    f = tu_dat();
    ASSERT_EQ(f.size(), 1000u);
    // The leading characters are flags: the first is 1 for a record in use and 0 for an invalid
    // one, the second says registered, the third that an available presence was sent, the fourth
    // that an unregistration is pending. A new account thus starts as 1000.
    EXPECT_TRUE(std::regex_search(f.substr(500), std::regex("^1000--\\|alice\\|gw\\.test\\|@gw\\|GW\\|12345\\|pw\\| +\\|\r\n$")))
        << f.substr(500);
    EXPECT_EQ(jabber_transport_find_user("alice", "gw.test")->index, 1);
}

TEST_F(JabberTu, InvalidRecordsAreCountedAndCompactedInBucketOrder) {
    // The middle record starts with 0 and is invalid. It still takes up slot 2, which is why alice
    // is at index 3 and the user count is 3 until the compaction.
    write_tu_dat({"1100--|bob|gw.test|@gw|GW|7|p7|", "0", "1000--|alice|gw.test|@gw|GW|8|p8|"});
    ASSERT_EQ(jabber_transport_users_load(), 1);
    EXPECT_EQ(jabber_num_transport_users(), 3);
    EXPECT_EQ(jabber_num_invalid_entries(), 1);
    EXPECT_EQ(jabber_transport_find_user("bob", "gw.test")->index, 1);
    EXPECT_EQ(jabber_transport_find_user("alice", "gw.test")->index, 3);
    // Compaction runs from the periodic pass. It closes the gap and renumbers the accounts in
    // memory along with the file; an index left at its old value would send the next save to the
    // wrong offset.
    jabber_each_user_every_5_seconds();
    EXPECT_EQ(jabber_num_invalid_entries(), 0);
    const std::string f = tu_dat();
    ASSERT_EQ(f.size(), 1500u);
    // The rewritten file follows the hash buckets of the user names, not the old file order, so
    // the expected slots are computed with the same hash. With only slots 1 and 2 in use, bob's is
    // 3 - a. The file is then 500 * 3 = 1500 bytes, header included.
    const bool alice_first = str_hash("alice", TU_BUCKETS) < str_hash("bob", TU_BUCKETS);
    const int a = alice_first ? 1 : 2, b = 3 - a;
    EXPECT_EQ(jabber_transport_find_user("alice", "gw.test")->index, a);
    EXPECT_EQ(jabber_transport_find_user("bob", "gw.test")->index, b);
    EXPECT_EQ(f.substr(static_cast<size_t>(a) * 500, 14), "1000--|alice|g");
    EXPECT_EQ(f.substr(static_cast<size_t>(b) * 500, 12), "1100--|bob|g");
    EXPECT_FALSE(file_exists(dir.file("work/tu.dat.tmp").c_str()));
    // Read back as written.
    ASSERT_EQ(jabber_transport_users_load(), 1);
    EXPECT_EQ(jabber_num_transport_users(), 2);
    EXPECT_EQ(jabber_transport_find_user("alice", "gw.test")->index, a);
}

// Compaction writes tu.dat.tmp and replaces the real file only once that has been synced. When the
// sync fails, the file, the invalid count and the indexes in memory must all stay as they were,
// and the temporary file must be gone.
TEST_F(JabberTu, FailedCompactionKeepsTheFileAndTheOffsets) {
    write_tu_dat({"0", "1000--|alice|gw.test|@gw|GW|8|p8|"});
    ASSERT_EQ(jabber_transport_users_load(), 1);
    const std::string before = tu_dat();
    file_fault_add(file_op::fsync, "tu.dat.tmp", 1, EIO);
    jabber_transport_remove_invalid_entries();
    EXPECT_EQ(tu_dat(), before);
    EXPECT_FALSE(file_exists(dir.file("work/tu.dat.tmp").c_str()));
    transport_user* tu = jabber_transport_find_user("alice", "gw.test");
    EXPECT_EQ(tu->index, 2);
    EXPECT_EQ(jabber_num_invalid_entries(), 1);
    // Proves that the kept index still matches the file: a save of index 2 must land at 2 * 500 =
    // 1000. Had alice been renumbered to 1 despite the failure, this write would have gone to byte
    // 500 instead.
    jabber_replace_text(&tu->gateway_user, "9");
    ASSERT_EQ(jabber_transport_user_save(tu), 1);
    EXPECT_EQ(tu_dat().substr(1000, 32), "1000--|alice|gw.test|@gw|GW|9|p8");
}

// Inside a field, \b stands for '|' and \c for ':', so that a value cannot be taken for a
// separator. In the last row a\bb is read as a|b and G\cW as G:W.
TEST_F(JabberTu, RecordsParseOrAreDropped) {
    struct row {
        const char* record;
        bool loaded;
    } rows[] = {
        {"1000--|alice|gw.test|@gw|GW|8|p8|", true},
        {"1000--|alice|gw.test|@gw|GW||p8|", true},  // an empty field is a field
        {"1000--|alice|gw.test|@gw|GW|", false},      // five fields with the padding
        {"1000--|", false},                           // too short
        {"1000--|a\\bb|gw.test|@gw|G\\cW|8|p\\b|", true},
    };
    // Each load replaces the accounts of the one before: alice from the first two rows must not be
    // found when the third row's record is dropped.
    for (const row& r : rows) {
        write_tu_dat({r.record});
        ASSERT_EQ(jabber_transport_users_load(), 1);
        EXPECT_EQ(jabber_num_invalid_entries(), 0) << r.record; // dropped silently, not counted
        int n = 0;
        jabber_transport_users_for_each([](transport_user*) {});
        for (const char* name : {"alice", "a|b"}) n += jabber_transport_find_user(name, "gw.test") != nullptr;
        EXPECT_EQ(n, r.loaded ? 1 : 0) << r.record;
    }
    // Depends on the a\bb row being the last one, because the accounts of that load are still in
    // memory. Saving must escape the fields again, so the bytes read and the bytes written are the
    // same.
    transport_user* tu = jabber_transport_find_user("a|b", "gw.test");
    ASSERT_NE(tu, nullptr);
    EXPECT_STREQ(tu->description, "G:W");
    EXPECT_STREQ(tu->gateway_password, "p|");
    ASSERT_EQ(jabber_transport_user_save(tu), 1);
    const std::string written = "1000--|a\\bb|gw.test|@gw|G\\cW|8|p\\b| ";
    EXPECT_EQ(tu_dat().substr(500, written.size()), written);
}

// An '@' inside a local name would end the user part of a Jabber address too early, so ann@home
// goes out as ann,home and a lookup turns the comma back. The price is that a local name with a
// real comma cannot be found by that name.
TEST_F(JabberTu, AtInLocalNamesTravelsAsComma) {
    ASSERT_EQ(jabber_transport_users_load(), 1);
    transport_user* tu = jabber_transport_user_new("ann@home", "gw.test");
    EXPECT_STREQ(tu->full_name, "ann,home@kestrum.test/");
    EXPECT_EQ(jabber_transport_find_user("ann,home", "gw.test"), tu);
    jabber_transport_user_new("cy,d", "gw.test");
    EXPECT_EQ(jabber_transport_find_user("cy,d", "gw.test"), nullptr); // read back as cy@d
}

// Slot 0 is the header, which a save at index 0 would overwrite, and 1000000 lies beyond the
// accepted range. Both saves return 0. The size of 500 also shows that jabber_transport_user_new
// writes nothing by itself.
TEST_F(JabberTu, IndexOutOfRangeIsNeverWritten) {
    ASSERT_EQ(jabber_transport_users_load(), 1);
    transport_user* tu = jabber_transport_user_new("alice", "gw.test");
    for (int index : {1000000, 0}) {
        tu->index = index;
        EXPECT_EQ(jabber_transport_user_save(tu), 0);
        EXPECT_EQ(tu_dat().size(), 500u);
    }
}

// The third flag of alice's record says that the gateway was last told she is available. After a
// restart that may no longer hold, so the account is marked for an offline check, while bob's
// record without the flag is not. The connection state is not stored and starts at 0.
TEST_F(JabberTu, AvailableAccountComesBackOwingAnOfflineCheck) {
    write_tu_dat({"1110--|alice|gw.test|@gw|GW|8|p8|", "1100--|bob|gw.test|@gw|GW|7|p7|"});
    ASSERT_EQ(jabber_transport_users_load(), 1);
    const transport_user* a = jabber_transport_find_user("alice", "gw.test");
    EXPECT_EQ(a->offline_check_pending, 1);
    EXPECT_EQ(a->connected_status, 0);
    EXPECT_EQ(a->uid, 2);
    EXPECT_EQ(jabber_transport_find_user("bob", "gw.test")->offline_check_pending, 0);
}

// A missing tu.dat is created, but one that exists and cannot be read must be left alone, since a
// fresh header would wipe out the accounts. The load returns 0 and the gateway stays off until a
// later load succeeds.
TEST_F(JabberTu, UnreadableFileIsNotRecreatedAndKeepsTheGatewayOff) {
    ASSERT_EQ(mkdir(dir.file("work/tu.dat").c_str(), 0700), 0); // opens, but reads fail
    EXPECT_EQ(jabber_transport_users_load(), 0);
    EXPECT_EQ(jabber_tu_available(), 0);
    EXPECT_EQ(jabber_enabled(), 0);
    EXPECT_TRUE(lib_is_dir(dir.file("work/tu.dat").c_str()));
    rmdir(dir.file("work/tu.dat").c_str());
    ASSERT_EQ(jabber_transport_users_load(), 1);
    EXPECT_EQ(jabber_tu_available(), 1);
}

// Accounts of one user are linked through next_for_user in the order they were made, and bob's
// account must not appear in alice's chain. An account can be made for a domain that is not in the
// gateway list, as other.test is here.
TEST_F(JabberTu, OneUserOnTwoGatewaysHasBothAccounts) {
    ASSERT_EQ(jabber_transport_users_load(), 1);
    transport_user* a = jabber_transport_user_new("alice", "gw.test");
    transport_user* b = jabber_transport_user_new("alice", "other.test");
    jabber_transport_user_new("bob", "gw.test");
    transport_user* chain = jabber_get_transports_for_user(2);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain, a);
    EXPECT_EQ(chain->next_for_user, b);
    EXPECT_EQ(b->next_for_user, nullptr);
}

// ---- Gateway list and preferences ----

TEST_F(JabberTu, GatewayLinesNeedSixWords) {
    struct row {
        const char* line;
        int made, subscribe_all;
    } rows[] = {
        {"d.test h.test @s 'A B' 'User' 'Pass'", 1, 1},
        {"d.test h.test @s 'A B' 'User' 'Pass' 0", 1, 0},
        {"d.test h.test @s 'A B' 'User'", 0, 0},
    };
    // The gateway list is rebuilt from the setting for each row, so the five-word line leaves it
    // empty. The seventh word is optional, and without it subscribe_all is 1.
    for (const row& r : rows) {
        ini_clear_multi(INI_jabber_gateway);
        ini_add_multi(INI_jabber_gateway, r.line);
        jabber_transports_init();
        const transport* t = jabber_transports_first();
        ASSERT_EQ(t != nullptr, r.made == 1) << r.line;
        if (!t) continue;
        EXPECT_STREQ(t->connect_host, "h.test");
        EXPECT_STREQ(t->description, "A B");
        EXPECT_EQ(t->subscribe_all, r.subscribe_all) << r.line;
    }
}

TEST_F(JabberTu, OldBuiltInLinesReadAsCurrentWhileUpgradeIsOn) {
    const char* old_line = "icq.jabber.localhost icq.jabber.localhost @icq 'ICQ' 'ICQ Number' 'ICQ Password' 1";
    // The same line is read twice. With the upgrade on, its old domain becomes icq.localhost; with
    // it off, the domain stays as written. The suffix is the same in both cases, so it can be
    // checked on the list left by the last round.
    for (const char* upgrade : {"true", "false"}) {
        ini_set_by_name("jabber_gateways_upgrade", upgrade);
        ini_apply();
        ini_clear_multi(INI_jabber_gateway);
        ini_add_multi(INI_jabber_gateway, old_line);
        jabber_transports_init();
        ASSERT_NE(jabber_transports_first(), nullptr);
        EXPECT_STREQ(jabber_transports_first()->domain,
                     std::string(upgrade) == "true" ? "icq.localhost" : "icq.jabber.localhost");
    }
    // Every current line is one of the installer's.
    EXPECT_STREQ(jabber_transports_first()->suffix, "@icq");
}

// Suffixes are compared without regard to case. "@GW" is spelled exactly like the second gateway's
// suffix, yet the earlier "@gw" line is the one returned.
TEST_F(JabberTu, FirstGatewayWithASuffixWins) {
    ini_add_multi(INI_jabber_gateway, "second.test second.test @GW 'Second' 'U' 'P'");
    jabber_transports_init();
    EXPECT_STREQ(jabber_transport_find_suffix("@GW")->domain, "gw.test");
}

// An entry starts with the number of fields that follow: domain, suffix, description, account
// name, password. Fields beyond the fifth are skipped, so the entry with 7 is accepted. A count of
// 4 is too small and makes no account, although five fields are there.
TEST_F(JabberTu, PreferenceEntriesAreApplied) {
    ASSERT_EQ(jabber_transport_users_load(), 1);
    struct row {
        const char* value;
        const char* domain; // of the account made, "" for none
        const char* description;
    } rows[] = {
        {"7||@gw||12345|pw|extra|more|", "gw.test", "GW"},
        {"5|x.test|@x|X net|u|p|", "x.test", "X net"}, // no such gateway: the entry's own
        {"4||@gw||12345|pw|", "", ""},
        {"", "", ""},
    };
    for (const row& r : rows) {
        // Accounts from the previous row are dropped first, so that tu shows what this row's value
        // alone produced.
        jabber_free_transport_users();
        user_value_set(2, "jabber_gateways", r.value);
        jabber_transport_parse_prefs(2);
        transport_user* tu = jabber_get_transports_for_user(2);
        if (!*r.domain) {
            EXPECT_EQ(tu, nullptr) << r.value;
            continue;
        }
        ASSERT_NE(tu, nullptr) << r.value;
        EXPECT_STREQ(tu->gateway_domain, r.domain);
        EXPECT_STREQ(tu->description, r.description);
        EXPECT_EQ(tu->unreg_pending, 0);
    }
}

// The second value announces four fields, which yields no entry, so the account counts as left
// out. It is not deleted at once: the record is flagged 1001 and a remove request goes out. Only
// the gateway's answer frees the account and turns the first byte to 0, leaving the slot for the
// next compaction.
TEST_F(JabberTu, AccountLeftOutOfThePreferenceIsUnregistered) {
    ASSERT_EQ(jabber_transport_users_load(), 1);
    user_value_set(2, "jabber_gateways", "5||@gw||12345|pw|"); // saving applies it
    sent.clear();
    user_value_set(2, "jabber_gateways", "4||@gw||12345|pw|");
    transport_user* tu = jabber_transport_find_user("alice", "gw.test");
    ASSERT_NE(tu, nullptr);
    EXPECT_EQ(tu->unreg_pending, 1);
    ASSERT_EQ(sent.size(), 1u) << texts_sent();
    EXPECT_EQ(sent[0].text, "<iq type='set' id='unreg_request' to='gw.test' from='alice@kestrum.test/'><query "
                            "xmlns='jabber:iq:register'><remove/></query></iq>");
    EXPECT_EQ(tu_dat().substr(500, 4), "1001");
    iq("<iq type='result' id='unreg_request' from='gw.test' to='alice@kestrum.test/'/>");
    EXPECT_EQ(jabber_transport_find_user("alice", "gw.test"), nullptr);
    EXPECT_EQ(tu_dat()[500], '0');
    EXPECT_EQ(jabber_num_invalid_entries(), 1);
}

// Preferences are applied only after they have been stored. If the change took effect despite the
// failed sync, the gateway account would be removed while info.dat could still list it.
TEST_F(JabberTu, PreferencesNotStoredLeaveTheAccountAlone) {
    ASSERT_EQ(jabber_transport_users_load(), 1);
    ASSERT_EQ(user_value_set(2, "jabber_gateways", "5||@gw||12345|pw|"), 1);
    sent.clear();
    file_fault_add(file_op::fsync, "info.dat", 1, ENOSPC);
    EXPECT_EQ(user_value_set(2, "jabber_gateways", "4||@gw||12345|pw|"), 0);
    transport_user* tu = jabber_transport_find_user("alice", "gw.test");
    ASSERT_NE(tu, nullptr);
    EXPECT_EQ(tu->unreg_pending, 0);
    EXPECT_TRUE(sent.empty()) << texts_sent();
}

// The form fields are named after the suffix with '@' turned into '_', so @gw gives tr__gw_user. A
// gateway whose account name is empty gets no entry. The count 5 covers the empty domain, @gw, the
// empty description, 111 and the password, whose '|' is written as \b.
TEST_F(JabberTu, FormWritesOneEntryPerNamedAccount) {
    ini_add_multi(INI_jabber_gateway, "msn.test msn.test @msn 'MSN' 'MSN Name' 'MSN Password' 1");
    jabber_transports_init();
    form_add("tr__gw_user", "111");
    form_add("tr__gw_pass", "p|w");
    form_add("tr__msn_user", "");
    char bf[5000], why[5000];
    ASSERT_EQ(jabber_parse_form_values(bf, sizeof bf, 2, why), 1);
    EXPECT_STREQ(bf, "5||@gw||111|p\\bw|");
    form_add("tr__gw_user", "");
    ASSERT_EQ(jabber_parse_form_values(bf, sizeof bf, 2, why), 1);
    EXPECT_STREQ(bf, "");
    // A field too long for the account's record is refused, not cut.
    form_add("tr__gw_user", std::string(470, 'n').c_str());
    EXPECT_EQ(jabber_parse_form_values(bf, sizeof bf, 2, why), 0);
    EXPECT_STREQ(why, "The GW account name or password is too long; your gateway preferences were not changed.");
    form_and_query_clear();
}

// The client line carries the labels of the gateway, not anyone's account data. On the page, the
// stored password "pw" is replaced by the constant USER_PREF_SECRET_SHOWN, while the account name
// is shown as it is.
TEST_F(JabberTu, ClientLineAndPageBlocksKeepThePasswordIn) {
    char bf[5000];
    EXPECT_STREQ(jabber_default_transports_client_info(bf, sizeof bf), "5|gw.test|@gw|GW|GW Name|GW Password|");
    EXPECT_EQ(strlen(jabber_default_transports_client_info(bf, 12)), 6u); // each field bounded by the room less 5
    transport_user* tu = connected_alice();
    (void)tu;
    tpl_clear();
    jabber_transports_tpl_cb(2);
    EXPECT_STREQ(tpl_get("tr_pass"), USER_PREF_SECRET_SHOWN);
    EXPECT_STREQ(tpl_get("tr_user"), "12345");
    EXPECT_STREQ(tpl_get("tr_suffix"), "_gw");
    EXPECT_STREQ(tpl_get("tr_status"), "Connected");
}

// ---- Connection state ----

TEST_F(JabberTu, OfflineAndBackWithinEightSecondsWaitsForTheTick) {
    transport_user* tu = connected_alice();
    tu->available_sent = 1;
    jabber_transport_user_state_changed(tu, USER_STATE_OFFLINE, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "<presence from='alice@kestrum.test/' to='gw.test/registered' id='initial_state_send' "
                            "type='unavailable'/>");
    // Coming back online right after the unavailable presence sends nothing yet: the account first
    // waits 8 seconds from going offline. A new available presence before then could overtake the
    // gateway's handling of the old one.
    user_state_set(1, 2, USER_STATE_ONLINE);
    fake_now += 3;
    jabber_transport_user_state_changed(tu, USER_STATE_ONLINE, 0);
    // The first call runs the pass and so fixes its rhythm: the next one is due 5 seconds later,
    // at second 8, which is also when the wait ends. The calls at seconds 4 to 7 do nothing.
    jabber_each_user_every_5_seconds();
    EXPECT_EQ(sent.size(), 1u);
    int secs = 3;
    // The bound of 20 ends the loop if the presence never comes, and the size check after it then
    // reports the failure.
    while (sent.size() == 1 && secs < 20) {
        fake_now += 1;
        secs++;
        jabber_each_user_every_5_seconds();
    }
    ASSERT_EQ(sent.size(), 2u) << texts_sent();
    EXPECT_EQ(secs, 8); // the ticks ran at 3 and 8 s
    EXPECT_EQ(sent[1].text, "<presence from='alice@kestrum.test/' to='gw.test/registered' id='initial_state_send'/>");
}

TEST_F(JabberTu, NewAccountRegistersAtOnceAndAgainOnlyAfterTenSeconds) {
    ASSERT_EQ(jabber_transport_users_load(), 1);
    login(2);
    user_state_set(1, 2, USER_STATE_ONLINE);
    // Logging in and changing state may queue client messages of their own; they are removed so
    // that the first one found below is the transport status.
    user_xmsgs_clear(2);
    jabber_set_transport_user("alice", "", "@gw", "12345", "pw", "");
    ASSERT_EQ(sent.size(), 1u) << texts_sent();
    EXPECT_EQ(sent[0].text, "<iq type='get' to='gw.test' from='alice@kestrum.test/' id='reg_req'><query "
                            "xmlns='jabber:iq:register'/></iq>");
    transport_user* tu = jabber_transport_find_user("alice", "gw.test");
    EXPECT_EQ(tu->connected_status, 1);
    const xmsg* x = user_xmsgs(2);
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->kind, "transport_status");
    // The data is the connection status, the suffix and the reason: 1 for still trying, @gw, and
    // then the text shown to the user.
    EXPECT_STREQ(x->data, "1 @gw Still trying to connect. Try again in a minute");
    // The limit is strict: at exactly 10 seconds a state change sends no second request, at 11 it
    // does. Idle starts a registration just as online does.
    fake_now += 10;
    jabber_transport_user_state_changed(tu, USER_STATE_ONLINE, 0);
    EXPECT_EQ(sent.size(), 1u);
    fake_now += 1;
    jabber_transport_user_state_changed(tu, USER_STATE_IDLE, 0);
    EXPECT_EQ(sent.size(), 2u);
}

// A changed password needs a new registration. The old one is removed first, the new password is
// stored at once, and the account waits 8 seconds before asking again. The periodic pass runs at
// seconds 1, 6 and 11 here, so second 11 is the first pass after the wait.
TEST_F(JabberTu, PasswordChangeUnregistersWaitsAndRegistersAgain) {
    transport_user* tu = connected_alice();
    user_state_set(1, 2, USER_STATE_ONLINE);
    sent.clear();
    jabber_set_transport_user("alice", "", "@gw", "12345", "new", "");
    ASSERT_EQ(sent.size(), 1u) << texts_sent();
    EXPECT_NE(sent[0].text.find("id='unreg_request'"), std::string::npos);
    EXPECT_EQ(tu->registered, 0);
    EXPECT_STREQ(tu->gateway_password, "new");
    int secs = 0;
    while (sent.size() == 1 && secs < 20) {
        fake_now += 1;
        secs++;
        jabber_each_user_every_5_seconds();
    }
    ASSERT_EQ(sent.size(), 2u) << texts_sent();
    EXPECT_EQ(secs, 11); // the first five-second tick after the 8 s wait
    EXPECT_NE(sent[1].text.find("id='reg_req'"), std::string::npos);
}

TEST_F(JabberTu, RestartedAvailableAccountIsToldOfflineAfterFourSeconds) {
    write_tu_dat({"1110--|alice|gw.test|@gw|GW|8|p8|"});
    ASSERT_EQ(jabber_transport_users_load(), 1);
    transport_user* tu = jabber_transport_find_user("alice", "gw.test");
    user_state_set(1, 2, USER_STATE_ONLINE);
    EXPECT_EQ(sent.size(), 0u); // the start-up pass comes first
    // The start-up check acts only after more than 4 seconds: nothing at 4, the unavailable
    // presence at 5, and no repeat at 6. The gateway may still believe that alice is online from
    // before the restart, so it is told offline first and available only after the 8-second wait.
    jabber_after_init_check(4);
    EXPECT_EQ(sent.size(), 0u);
    jabber_after_init_check(5);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].text.find("type='unavailable'"), std::string::npos);
    jabber_after_init_check(6);
    EXPECT_EQ(sent.size(), 1u);
    fake_now += 8;
    jabber_each_user_every_5_seconds();
    ASSERT_EQ(sent.size(), 2u);
    // A presence without a type attribute means available.
    EXPECT_EQ(sent[1].text.find("type="), std::string::npos);
    EXPECT_EQ(tu->available_sent, 1);
}

// The interval is counted in calls of the minute tick. With 4 minutes the resends come at calls 3,
// 7 and 11, four apart, and an interval of 30 seconds gives none at all.
TEST_F(JabberTu, PeriodicResendFollowsTheInterval) {
    struct row {
        const char* interval;
        std::vector<int> resent_at; // calls of the minute tick
    } rows[] = {{"4 minutes", {3, 7, 11}}, {"30 seconds", {}}};
    for (const row& r : rows) {
        ini_set_by_name("jabber_resend_status_interval", r.interval);
        ini_apply();
        jabber_free_transport_users();
        // Puts the minute count back to its start, so both rows are measured from the same phase.
        // The start-up check further down has to run as well, because state is not sent before it.
        jabber_tu_state_reset();
        transport_user* tu = connected_alice();
        (void)tu;
        user_state_set(1, 2, USER_STATE_ONLINE);
        jabber_after_init_check(5);
        std::vector<int> at;
        for (int call = 1; call <= 12; call++) {
            sent.clear();
            jabber_every_minute();
            if (!sent.empty()) at.push_back(call);
        }
        EXPECT_EQ(at, r.resent_at) << r.interval;
    }
}

// Online is sent as a plain presence, idle as available with show away, and the other two states
// as unavailable. Only the end of each stanza is compared, since the beginning is the same in all
// rows.
TEST_F(JabberTu, OnlyOnlineAndIdleAreAvailable) {
    struct row {
        int state;
        const char* tail;
    } rows[] = {{USER_STATE_ONLINE, "id='initial_state_send'/>"},
                {USER_STATE_IDLE, "id='initial_state_send'><show>away</show></presence>"},
                {USER_STATE_ONLINE_NOW, "type='unavailable'/>"},
                {USER_STATE_ERROR, "type='unavailable'/>"}};
    transport_user* tu = connected_alice();
    for (const row& r : rows) {
        sent.clear();
        // Telling the gateway that a user is offline starts the wait for a confirmation, which
        // would hold back the next row's presence.
        tu->wait_for_offline_confirmation_before_connecting = 0;
        jabber_transport_user_state_changed(tu, r.state, 0);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].text.substr(sent[0].text.size() - strlen(r.tail)), r.tail) << r.state;
    }
}

// ---- Registration replies and presence ----

TEST_F(JabberTu, RegistrationFormIsFilledAndSentBack) {
    transport_user* tu = connected_alice();
    tu->registered = 0;
    // The gateway's form is answered with the same fields filled in: username and password from
    // the account, nick from alice's display name. The instructions are left out, and the
    // registered element is sent back.
    iq("<iq type='result' id='reg_req' from='gw.test' to='alice@kestrum.test/'><query xmlns='jabber:iq:register'>"
       "<instructions>Fill</instructions><username/><password/><nick/><registered/></query></iq>");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].domain, "gw.test");
    EXPECT_EQ(sent[0].text, "<iq type='set' id='reg' from='alice@kestrum.test/' to='gw.test'><query "
                            "xmlns='jabber:iq:register'><registered/><username>12345</username><password>pw</password>"
                            "<nick>Alice</nick></query></iq>");
    sent.clear();
    // An element whose name merely begins with "registered" is enough to mark the account as
    // registered, and no form goes back. Other stanzas may follow, so only the absence of id='reg'
    // is checked; with its closing quote that does not match reg_req.
    iq("<iq type='result' id='reg_req' from='gw.test' to='alice@kestrum.test/'><query><registeredxx/></query></iq>");
    EXPECT_EQ(tu->registered, 1);
    for (const sent_stanza& s : sent) EXPECT_EQ(s.text.find("id='reg'"), std::string::npos);
    sent.clear();
    // A form that asks for a username but no password gets no reply, and neither does an iq of
    // type get.
    iq("<iq type='result' id='reg_req' from='gw.test' to='alice@kestrum.test/'><query><username/></query></iq>");
    EXPECT_EQ(sent.size(), 0u);
    iq("<iq type='get' id='x' from='gw.test' to='alice@kestrum.test/'><query/></iq>");
    EXPECT_EQ(sent.size(), 0u);
}

TEST_F(JabberTu, RegistrationAcceptedConnects) {
    transport_user* tu = connected_alice();
    tu->registered = 0;
    tu->connected_status = 1;
    // An empty result to our reg request completes the registration: the available presence goes
    // out, the account becomes connected, and the record is saved. The 111 stands for in use,
    // registered and available sent.
    iq("<iq type='result' id='reg' from='gw.test' to='alice@kestrum.test/'/>");
    EXPECT_EQ(tu->registered, 1);
    EXPECT_EQ(tu->available_sent, 1);
    EXPECT_EQ(tu->connected_status, 2);
    EXPECT_EQ(tu_dat().substr(500, 3), "111");
}

TEST_F(JabberTu, GatewayErrorPresencesBackOff) {
    transport_user* tu = connected_alice();
    login(2);
    // Each error from the gateway itself doubles the delay, from 11 to 22 to 44 seconds, and the
    // next attempt waits until now plus that delay. The confirmation flag is cleared by hand so
    // that every round starts from the same state.
    for (int expect : {11, 22, 44}) {
        presence("<presence type='error' from='gw.test' to='alice@kestrum.test/'><error code='500'>busy</error>"
                 "</presence>");
        EXPECT_EQ(tu->retry_delay, expect);
        EXPECT_EQ(tu->wait_until, fake_now + expect);
        tu->wait_for_offline_confirmation_before_connecting = 0;
    }
    EXPECT_STREQ(tu->fail_login_msg, "gw.test said: busy");
    EXPECT_EQ(tu->connected_status, 0);
    std::string told;
    // Walks to the end of the list, because the newest notice is the one that carries the reason.
    for (const xmsg* m = user_xmsgs(2); m; m = m->next) told = m->data;
    EXPECT_EQ(told, "0 @gw gw.test said: busy"); // the Not Connected notice carries the reason
    // Code 407 means that the gateway wants a registration, so the account loses its registered
    // mark and has to register again.
    presence("<presence type='error' from='gw.test' to='alice@kestrum.test/'><error code='407'>reg</error>"
             "</presence>");
    EXPECT_EQ(tu->registered, 0);
    // An error presence from a contact changes nothing.
    tu->registered = 1;
    presence("<presence type='error' from='77@gw.test' to='alice@kestrum.test/'><error code='407'>x</error>"
             "</presence>");
    EXPECT_EQ(tu->registered, 1);
}

// With could_not_connect set, the error text is our own and not the gateway's, so it is stored
// without the "gw.test said: " prefix that a real answer gets.
TEST_F(JabberTu, QueueExpiryKeepsOurOwnTextUnprefixed) {
    transport_user* tu = connected_alice();
    tu->registered = 0;
    iq("<iq type='error' id='reg_req' from='gw.test' to='alice@kestrum.test/'><error>Could not connect</error></iq>",
       1);
    EXPECT_STREQ(tu->fail_login_msg, "Could not connect");
    EXPECT_EQ(tu->connected_status, 0);
}

// The gateway reports alice as away while she is online, so her actual state is sent again.
// Hearing from the gateway at all also shows that the session is up, which completes the
// connection and records its time. Further stanzas may follow, hence the check for at least one.
TEST_F(JabberTu, AwayGatewayPresenceOutOfSyncSendsStateAndConnects) {
    transport_user* tu = connected_alice();
    tu->connected_status = 1;
    user_state_set(1, 2, USER_STATE_ONLINE);
    sent.clear();
    presence("<presence from='gw.test' to='alice@kestrum.test/'><show>away</show></presence>");
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "<presence from='alice@kestrum.test/' to='gw.test/registered' id='initial_state_send'/>");
    EXPECT_EQ(tu->connected_status, 2);
    EXPECT_EQ(tu->connected_at, fake_now);
}

TEST_F(JabberTu, ContactPresenceSetsItsState) {
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "Bob GW", "123@GW");
    transport_user* tu = connected_alice();
    jabber_transport_user_load_contacts(tu);
    // The sender becomes the part before '@' plus the gateway's suffix, without the resource:
    // 123@gw. That is compared with case, so the friend entered as 123@GW keeps its unknown state.
    presence("<presence from='123@gw.test/r' to='alice@kestrum.test/'/>");
    EXPECT_EQ(jabber_get_state(2, "123@GW"), USER_STATE_UNKNOWN); // the address is the user part and the suffix
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "Bob gw", "123@gw");
    jabber_transport_user_load_contacts(tu);
    presence("<presence from='123@gw.test/r' to='alice@kestrum.test/'/>");
    EXPECT_EQ(jabber_get_state(2, "123@gw"), USER_STATE_ONLINE);
    presence("<presence type='unavailable' from='123@gw.test/r' to='alice@kestrum.test/'/>");
    EXPECT_EQ(jabber_get_state(2, "123@gw"), USER_STATE_OFFLINE);
    sent.clear();
    // A contact's request to see alice's presence is granted at once, without asking her.
    presence("<presence type='subscribe' from='123@gw.test' to='alice@kestrum.test/'/>");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "<presence type='subscribed' from='alice@kestrum.test/' to='123@gw.test'/>");
}

// An unknown or busy show value counts as plain available, 2, and only away gives 3. Extended away
// is treated like unavailable, 1, as are presence types that carry no availability. A stanza that
// is no presence at all gives 5.
TEST_F(JabberTu, PresenceStates) {
    struct row {
        const char* xml;
        int state;
    } rows[] = {{"<presence/>", 2},
                {"<presence><show>chat</show></presence>", 2},
                {"<presence><show>dnd</show></presence>", 2},
                {"<presence><show>other</show></presence>", 2},
                {"<presence><show>away</show></presence>", 3},
                {"<presence><show>xa</show></presence>", 1},
                {"<presence type='unavailable'/>", 1},
                {"<presence type='probe'/>", 1},
                {"<presence type='unsubscribed'/>", 1},
                {"<message/>", 5}};
    for (const row& r : rows) {
        iks* x = parse(r.xml);
        EXPECT_EQ(jabber_presence_pak_to_state(iks_packet(x)), r.state) << r.xml;
        iks_delete(x);
    }
}

// ---- Display names and held messages ----

TEST_F(JabberTu, VCardNamesFillTheCache) {
    struct row {
        const char* vcard;
        const char* name;
    } rows[] = {{"<vCard><FN>Full</FN><NICKNAME>Nick</NICKNAME></vCard>", "Full"},
                {"<vCard><FN/><NICKNAME>Nick</NICKNAME></vCard>", "Nick"},
                {"<vCard/>", ""}};
    int i = 0;
    // The full name is preferred, and an empty FN falls back to the nickname. A card with neither
    // still leaves an empty entry: that records that the question was asked, which differs from
    // the null returned for an unknown address.
    for (const row& r : rows) {
        const std::string from = std::to_string(++i) + "@gw.test/r";
        iks* x = parse("<iq type='result' id='lookup_name' from='" + from + "'>" + r.vcard + "</iq>");
        jabber_lookup_name_result(iks_packet(x), x);
        iks_delete(x);
        ASSERT_NE(jabber_display_name_cache_lookup(from.c_str()), nullptr);
        EXPECT_STREQ(jabber_display_name_cache_lookup(from.c_str()), r.name);
    }
    // An empty name does not replace a known one, so a late time-out cannot erase an answer. The
    // key is the full address, and the same address without its resource is not found.
    jabber_display_name_cache_set("1@gw.test/r", "");
    EXPECT_STREQ(jabber_display_name_cache_lookup("1@gw.test/r"), "Full");
    EXPECT_EQ(jabber_display_name_cache_lookup("1@gw.test"), nullptr);
}

TEST_F(JabberTu, ABucketKeepsItsTenNewestNames) {
    std::vector<std::string> same;
    for (int n = 0; same.size() < 11; n++) {
        const std::string a = std::to_string(n) + "@gw.test";
        if (str_hash(a.c_str(), 1000) == str_hash("0@gw.test", 1000)) same.push_back(a);
    }
    for (const std::string& a : same) jabber_display_name_cache_set(a.c_str(), "n");
    EXPECT_EQ(jabber_display_name_cache_lookup(same[0].c_str()), nullptr);
    for (size_t i = 1; i < same.size(); i++) EXPECT_NE(jabber_display_name_cache_lookup(same[i].c_str()), nullptr);
}

TEST_F(JabberTu, HeldMessagesAreReleasedByTheNameOrTheirTime) {
    iks* x = parse("<message from='9@gw.test/r' to='alice@kestrum.test/'><body>hi</body></message>");
    delayed_message_add("9@gw.test/r", x);
    delayed_message_add("9@gw.test/r", x);
    delayed_message_add("8@gw.test/r", x);
    // The tree is freed while three messages made from it are still held, so holding a message
    // must not depend on the caller's tree.
    iks_delete(x);
    EXPECT_EQ(delayed_messages_count(), 3);
    jabber_lookup_user_name_cb("9@gw.test/r", "Nine");
    EXPECT_EQ(delayed_messages_count(), 1);
    fake_now += 4;
    delayed_messages_expire();
    EXPECT_EQ(delayed_messages_count(), 1);
    fake_now += 1;
    delayed_messages_expire();
    EXPECT_EQ(delayed_messages_count(), 0);
    EXPECT_STREQ(jabber_display_name_cache_lookup("8@gw.test/r"), "");
}

// The first message waits for the sender's name and asks for a vCard. When no answer comes in 5
// seconds, it is released and an empty name is cached. That empty entry lets the second message
// through at once and prevents another request; without it each message would be delayed again.
TEST_F(JabberTu, MessageFromAnUnknownAddressIsHeldOnceThenDeliveredAtOnce) {
    transport_user* tu = connected_alice();
    const std::string xml = "<message type='chat' from='9@gw.test/r' to='alice@kestrum.test'><body>hi</body></message>";
    char err[5000] = "";
    iks* x = parse(xml);
    EXPECT_EQ(jabber_server_message_do(x, iks_packet(x), err, 0, 0), 1) << err;
    iks_delete(x);
    EXPECT_EQ(delayed_messages_count(), 1);
    ASSERT_EQ(sent.size(), 1u); // its vCard is asked for
    EXPECT_NE(sent[0].text.find("id='lookup_name'"), std::string::npos);
    fake_now += 5;
    delayed_messages_expire();
    EXPECT_EQ(delayed_messages_count(), 0);
    EXPECT_STREQ(jabber_display_name_cache_lookup("9@gw.test/r"), "");
    x = parse(xml);
    EXPECT_EQ(jabber_server_message_do(x, iks_packet(x), err, 0, 0), 1) << err;
    iks_delete(x);
    EXPECT_EQ(delayed_messages_count(), 0);
    EXPECT_EQ(sent.size(), 1u);
    (void)tu;
}

TEST_F(JabberTu, OneNameReleasesEveryHeldMessageNewestFirst) {
    connected_alice();
    char err[5000] = "";
    for (const char* body : {"one", "two"}) {
        iks* x = parse(std::string("<message type='chat' from='9@gw.test/r' to='alice@kestrum.test'><body>") + body +
                       "</body></message>");
        EXPECT_EQ(jabber_server_message_do(x, iks_packet(x), err, 0, 0), 1) << err;
        iks_delete(x);
    }
    EXPECT_EQ(delayed_messages_count(), 2);
    // No answer has come yet, so the second message cannot know that the name was already asked
    // for and sends its own request.
    EXPECT_EQ(sent.size(), 2u); // a vCard request for each
    jabber_lookup_user_name_cb("9@gw.test/r", "Nine");
    EXPECT_EQ(delayed_messages_count(), 0);
    std::vector<std::string> got;
    int mid = 0;
    // mid marks where to read on, and it is stepped past each message so that the next call finds
    // the following one. Every message returned has to be released with umsg_free.
    while (umsg* m = umsg_read_next(2, &mid, 0)) {
        got.push_back(std::string(m->from_display) + ": " + m->message);
        umsg_free(m);
        mid++;
    }
    // Released newest first, so "two" gets into the mailbox before "one". The sender is shown as
    // the name just learned plus the address with the gateway's suffix.
    EXPECT_EQ(got, (std::vector<std::string>{"Nine <9@gw>: two", "Nine <9@gw>: one"}));
}

TEST_F(JabberTu, NameLookupAsksTheGatewayForTheVCard) {
    transport_user* tu = connected_alice();
    // The request goes to the full address with its resource, the same string that the name is
    // later cached under.
    jabber_lookup_user_name(tu, "9@gw.test/r");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "<iq type='get' to='9@gw.test/r' from='alice@kestrum.test/' id='lookup_name'><vCard "
                            "xmlns='vcard-temp'/></iq>");
}

// ---- Contacts ----

TEST_F(JabberTu, AddressFriendsWithTheSuffixBecomeContacts) {
    // Of the four friends only the first becomes a contact: the second has no suffix, the third
    // another gateway's, and bob is a local user and not an address entry. The suffix matches in
    // either case, and the Jabber address puts the gateway's domain in its place.
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "Bob GW", "123@GW");
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "Plain", "nobody");
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "Other", "5@icq");
    user_friends_add(2, 1, 3, "Bob", "bob");
    transport_user* tu = connected_alice();
    jabber_transport_user_load_contacts(tu);
    ASSERT_NE(tu->contacts, nullptr);
    EXPECT_EQ(tu->contacts->next, nullptr);
    EXPECT_STREQ(tu->contacts->address, "123@GW");
    EXPECT_STREQ(tu->contacts->jabber_address, "123@gw.test/");
    EXPECT_STREQ(tu->contacts->display_name, "Bob GW");
    EXPECT_EQ(tu->contacts->state, USER_STATE_UNKNOWN);
    // Loading the contacts again picks up new friends but must keep the states already known, or a
    // changed friend list would turn everyone back to unknown.
    tu->contacts->state = USER_STATE_IDLE;
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "New", "124@gw");
    jabber_transport_user_load_contacts(tu);
    EXPECT_EQ(jabber_find_contact(tu->contacts, "123@GW")->state, USER_STATE_IDLE);
    EXPECT_EQ(jabber_find_contact(tu->contacts, "124@gw")->state, USER_STATE_UNKNOWN);
}

TEST_F(JabberTu, SubscriptionsFollowTheSubscribeAllFlag) {
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "One", "1@gw");
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "Two", "2@gw");
    transport_user* tu = connected_alice();
    jabber_transport_user_load_contacts(tu);
    // Marks the first friend as subscribed in the friend file. Doing so again must leave the file
    // unchanged, which the comparison with the saved copy checks.
    jabber_transport_contact_set_me_subscribed_to_them(tu, jabber_find_contact(tu->contacts, "1@gw"));
    const std::string friends = file(2);
    jabber_transport_contact_set_me_subscribed_to_them(tu, jabber_find_contact(tu->contacts, "1@gw"));
    EXPECT_EQ(file(2), friends);
    EXPECT_NE(friends.find("|1\n"), std::string::npos) << friends; // the mark lives in the friend file
    // Without subscribe_all only the unmarked 2@gw is asked, one stanza; with it both contacts are
    // asked whatever their mark, two stanzas.
    for (int all : {0, 1}) {
        tu->subscribe_all = all;
        sent.clear();
        jabber_transport_subscribe_contacts_now(tu);
        EXPECT_EQ(sent.size(), all ? 2u : 1u);
    }
    EXPECT_EQ(sent[0].text.find("<presence to='"), 0u);
    jabber_transport_clear_all_friends_subsribed_status(tu);
    EXPECT_EQ(file(2).find("|1\n"), std::string::npos);
}

TEST_F(JabberTu, PresenceRightAfterConnectingIsQuiet) {
    user_friends_add(2, 1, USER_LIST_ADDRESS_ID, "One", "1@gw");
    transport_user* tu = connected_alice();
    // The test loads no contacts itself, so the list has to be filled by the time the presence
    // arrives. A presence from a contact also proves that our subscription to it is in place, so
    // subscribed becomes 1.
    jabber_server_user_connected_ok(tu);
    fake_now += 5;
    jabber_transport_contact_state_change(tu, "1@gw", USER_STATE_ONLINE);
    EXPECT_EQ(jabber_find_contact(tu->contacts, "1@gw")->subscribed, 1);
    EXPECT_EQ(jabber_get_state(2, "1@gw"), USER_STATE_ONLINE);
}

// ---- Messages to gateway addresses ----

TEST_F(JabberTu, MessagesToGatewayAddresses) {
    umessage_parameters m;
    umessage_parameters_clear(&m);
    m.message = "hello";
    char result[5000];
    ASSERT_EQ(jabber_transport_users_load(), 1);
    EXPECT_EQ(jabber_is_jabber_user(2, "Name <123@gw>"), 1); // a gateway's suffix counts without an account
    // The refusals are tried one after another, each step removing the cause of the one before: no
    // account, no gateway with that suffix, no '@', not registered, not connected, attachments.
    // The address is taken from between the angle brackets.
    EXPECT_EQ(jabber_send_message(2, "Name <123@gw>", &m, result), 0);
    EXPECT_STREQ(result, "You can't send messages to GW users until you have set up your GW preferences.");
    EXPECT_EQ(jabber_is_jabber_user(2, "123@nowhere"), 0);
    EXPECT_EQ(jabber_send_message(2, "123@nowhere", &m, result), 0);
    EXPECT_STREQ(result, "Transport user 2,nowhere not found");
    EXPECT_EQ(jabber_send_message(2, "plain", &m, result), 0);
    EXPECT_STREQ(result, "Must be an @ symbol in recipient name");
    transport_user* tu = jabber_transport_user_new("alice", "gw.test");
    jabber_replace_text(&tu->suffix, "@gw");
    jabber_replace_text(&tu->description, "GW");
    EXPECT_EQ(jabber_send_message(2, "Name <123@gw>", &m, result), 0);
    // Until an attempt has failed there is no stored reason, and the text for still trying is
    // used.
    EXPECT_STREQ(result, "You have not been successfully connected to GW yet. Reason: Still trying to connect. Try "
                         "again in a minute");
    tu->registered = 1;
    jabber_set_fail_login_msg(tu, "down", 1);
    EXPECT_EQ(jabber_send_message(2, "Name <123@gw>", &m, result), 0);
    EXPECT_STREQ(result, "You are not currently connected to GW. Reason: down");
    tu->connected_status = 2;
    m.num_attachments = 1;
    EXPECT_EQ(jabber_send_message(2, "Name <123@gw>", &m, result), 0);
    EXPECT_STREQ(result, "Sending attachments to GW is not currently supported");
    m.num_attachments = 0;
    m.subject = "subj";
    sent.clear();
    EXPECT_EQ(jabber_send_message(2, "Name <123@gw>", &m, result), 1);
    EXPECT_STREQ(result, "Message sent to gw user");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].text, "<message to='123@gw.test/' from='alice@kestrum.test/' type='chat'><body>hello</body>"
                            "<subject>subj</subject></message>");
}

} // namespace
