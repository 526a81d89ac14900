// Messages as mail: phone numbers and gateways, forwarding rules and their
// rate limit, the mail that goes into the queue and its header safety, and
// address recipients and forwards through delivery, on a data root of its own.
#include "dir.h"
#include "email.h"
#include "friends.h"
#include "ini.h"
#include "lang_fixture.h"
#include "lib.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "msg_fixture.h"
#include "timer.h"
#include "umsg_email.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int64_t fake_now = 0;
int64_t fake_clock() { return fake_now; }

class MailCopies : public MsgStoreTest {
protected:
    void SetUp() override {
        MsgStoreTest::SetUp();
        save_test_user(1, "root", "Root");
        save_test_user(2, "alice", "Alice", "alice@example.test");
        ASSERT_EQ(uinfo_hash_load(), 1);
        for (int uid : {2, 3}) uinfo_setf(uinfo_find(1, uid, 0), f_root, 0);
        char bf[5000];
        for (int uid : {2, 3}) lib_mkdir(file_user_dir_file(uid, "ignore.dat", bf));
        ini_set_by_name("smtp_host", "127.0.0.1");
        ini_clear_multi(INI_phone_gateway);
        ini_add_multi(INI_phone_gateway, "@sms.example.test +44 0");
        ini_add_multi(INI_phone_gateway, "  ");
        ini_add_multi(INI_phone_gateway, "@us.example.test\t+1");
        ini_apply();
        umsg_phone_gateways_create();
    }
    void TearDown() override {
        umsg_phone_gateways_free();
        ini_clear_multi(INI_phone_gateway);
        time_set_system_clock_hook(nullptr);
        MsgStoreTest::TearDown();
    }
    std::string queue() { return ktest::read_file(dir.file("work/email.que")); }
    // Alice to bob, or to an address when one is given.
    static umessage_parameters from_alice(const char* text = "hello", const char* address = nullptr) {
        umessage_parameters p = block_from_alice(1, address ? -3 : 3, address ? address : "bob", text);
        p.from_display = "Alice";
        p.to_address = address;
        return p;
    }
    static void forward_prefs(const char* address, bool on = true, bool drop = false) {
        user_value_set(3, "forward_to_email", on ? "true" : "false");
        user_value_set(3, "forward_to_email_address", address);
        user_value_set(3, "forward_to_email_delete", drop ? "true" : "false");
        for (const char* pref : {"forward_to_email_online", "forward_to_email_high_only", "forward_to_email_sent"})
            user_value_set(3, pref, "false");
    }
};

TEST_F(MailCopies, PhoneNumbersAreCleanedAndRecognised) {
    struct {
        const char* text;
        const char* clean;
        bool phone;
    } cases[] = {
        {"+44 (0) 7700-900 123", "+4407700900123", true},
        {"Carol <+44 7700 900123>", "", true},
        {"*123", "*123", true},
        {"12", "12", false},
        {"770a900", "770a900", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.clean[0]) {
            EXPECT_STREQ(user_phone_clean(c.text), c.clean);
        }
        EXPECT_EQ(user_is_phone_number(c.text), c.phone ? 1 : 0);
    }
    EXPECT_EQ(user_phone_gateways_exist(), 1);
}

TEST_F(MailCopies, NumbersGoToTheFirstGatewayWithAMatchingPrefix) {
    struct {
        const char* number;
        const char* address; // "" when no gateway takes it
    } cases[] = {
        {"07700900123", "+447700900123@sms.example.test"},
        {"+44 7700 900123", "+447700900123@sms.example.test"},
        {"+1 (555) 0100", "+15550100@us.example.test"},
        {"+33 1 23", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        char out[5000];
        EXPECT_EQ(user_phone_to_email(c.number, out), c.address[0] ? 1 : 0);
        EXPECT_STREQ(out, c.address);
    }
    // A gateway line that makes no single address sends nothing.
    ini_clear_multi(INI_phone_gateway);
    ini_add_multi(INI_phone_gateway, "@bad,x@evil.test 0");
    umsg_phone_gateways_create();
    char out[5000];
    EXPECT_EQ(user_phone_to_email("0123", out), 0);
    ini_clear_multi(INI_phone_gateway);
    umsg_phone_gateways_create();
    EXPECT_EQ(user_phone_gateways_exist(), 0);
}

TEST_F(MailCopies, ForwardRulesFollowThePreferences) {
    struct {
        const char* what;
        const char* address;
        const char* extra_pref; // set true, or null
        int state, priority, folder;
        int result, phone;
        const char* out;
    } cases[] = {
        {"offline", "bob@example.test", nullptr, 1, 0, 0, 1, 0, "bob@example.test"},
        {"online", "bob@example.test", nullptr, 2, 0, 0, 0, 0, nullptr},
        {"online allowed", "bob@example.test", "forward_to_email_online", 2, 0, 0, 1, 0, "bob@example.test"},
        {"high only, normal", "bob@example.test", "forward_to_email_high_only", 1, 0, 0, 0, 0, nullptr},
        {"high only, high", "bob@example.test", "forward_to_email_high_only", 1, 1, 0, 1, 0, "bob@example.test"},
        {"sent copy", "bob@example.test", nullptr, 1, 0, 1, 0, 0, nullptr},
        {"sent copy allowed", "bob@example.test", "forward_to_email_sent", 1, 0, 1, 1, 0, "bob@example.test"},
        {"draft", "bob@example.test", "forward_to_email_sent", 1, 0, 3, 0, 0, nullptr},
        {"reminder", "bob@example.test", nullptr, 1, 0, 4, 0, 0, nullptr},
        {"no address", "", nullptr, 1, 0, 0, 0, 0, nullptr},
        {"phone", "0770 0900123", nullptr, 1, 0, 0, 1, 1, "+447700900123@sms.example.test"},
        {"phone without gateway", "+33123456", nullptr, 1, 0, 0, 0, 0, nullptr},
        {"two addresses", "bob@example.test, eve@example.test", nullptr, 1, 0, 0, 0, 0, nullptr},
        {"neither", "bob", nullptr, 1, 0, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forward_prefs(c.address, true, true);
        if (c.extra_pref) user_value_set(3, c.extra_pref, "true");
        char addr[5000];
        int phone = -1, drop = -1;
        EXPECT_EQ(umsg_send_as_email(3, c.state, c.priority, c.folder, addr, &phone, &drop), c.result);
        if (c.out) {
            EXPECT_STREQ(addr, c.out);
        }
        EXPECT_EQ(phone, c.phone);
        EXPECT_EQ(drop, 1);
    }
    forward_prefs("bob@example.test", false);
    char addr[5000];
    int phone, drop;
    EXPECT_EQ(umsg_send_as_email(3, 1, 0, 0, addr, &phone, &drop), 0);
    EXPECT_EQ(umsg_send_as_email(UMSG_BROADCAST_UID, 1, 0, 0, addr, &phone, &drop), 0);
}

TEST_F(MailCopies, TheHundredAndFirstForwardWaitsForAPause) {
    fake_now = 1900000000;
    time_set_system_clock_hook(fake_clock);
    for (int i = 0; i < 100; i++) ASSERT_EQ(user_forward_to_email_add(42), 1) << i;
    EXPECT_EQ(user_forward_to_email_add(42), 0);
    EXPECT_EQ(user_forward_to_email_add(43), 1); // another user has his own count
    fake_now += 300;
    EXPECT_EQ(user_forward_to_email_add(42), 0); // not yet more than 300 s
    fake_now += 1;
    EXPECT_EQ(user_forward_to_email_add(42), 1);
    // The list keeps at most 100 users: the oldest entry gives way.
    for (int uid = 1000; uid < 1200; uid++) EXPECT_EQ(user_forward_to_email_add(uid), 1);
}

TEST_F(MailCopies, TheMailCarriesHeadersBodyAndAttachments) {
    std::string text = "first line\n.starts with a dot\nlast";
    umessage_parameters p = from_alice(text.c_str());
    p.send_time = 1900000000;
    p.priority = 1;
    p.num_attachments = 1;
    p.attach_names[0] = "r\xc3\xa9sum\xc3\xa9 \"1\".txt";
    p.attach_types[0] = "text/plain";
    p.attach_data[0] = "abc";
    p.attach_sizes[0] = 3;
    ASSERT_EQ(umsg_send_email("bob <bob@example.test>", "bob", "\"J\xc3\xb6rg\" <alice@example.test>", &p,
                              "Gr\xc3\xbc\xc3\x9f" "e"),
              1);
    const std::string q = queue();
    EXPECT_TRUE(has(q, "From: =?UTF-8?B?SsO2cmc=?= <alice@example.test>\n")) << q;
    // The display text names the recipient's address; no copy line beside it.
    EXPECT_TRUE(has(q, "\nTo: bob <bob@example.test>\n")) << q;
    EXPECT_FALSE(has(q, "\nCC: ")) << q;
    EXPECT_TRUE(has(q, "\nSubject: =?UTF-8?B?R3LDvMOfZQ==?=\n")) << q;
    EXPECT_TRUE(has(q, "\nDate: " + std::string(lib_web_date_at(1900000000)) + "\n")) << q;
    EXPECT_TRUE(has(q, "\nX-Priority: 2 (High)\n")) << q;
    EXPECT_TRUE(has(q, "\nX-Kestrum-RCPT-TO: bob <bob@example.test>\nX-")) << q;
    EXPECT_TRUE(has(q, "\nX-Kestrum-Count: 0\n")) << q;
    EXPECT_TRUE(has(q, "\n..starts with a dot\n")) << q;
    EXPECT_TRUE(has(q, "\nContent-Type: multipart/mixed;\n boundary=\"")) << q;
    EXPECT_TRUE(has(q, "\n name=\"=?UTF-8?B?csOpc3Vtw6kgIjEiLnR4dA==?=\"\n")) << q;
    EXPECT_TRUE(has(q, "\nContent-Transfer-Encoding: base64\nContent-Disposition: inline;\n")) << q;
    EXPECT_TRUE(has(q, "\n\nYWJj\n")) << q;
    EXPECT_EQ(q.substr(q.size() - 3), "\n.\n");
    EXPECT_FALSE(ktest::file_exists(dir.file("work/email.tmp")));

    // Normal priority, plain text: no priority line, no parts; the recipient
    // already in the To text gets no CC; a quote in a file name is escaped.
    ASSERT_EQ(mem_remove(dir.file("work/email.que").c_str()), 0);
    umessage_parameters plain = from_alice("plain");
    ASSERT_EQ(umsg_send_email("carol@example.test", "carol@example.test", "Alice", &plain, ""), 1);
    const std::string q2 = queue();
    EXPECT_FALSE(has(q2, "X-Priority")) << q2;
    EXPECT_FALSE(has(q2, "CC:")) << q2;
    EXPECT_FALSE(has(q2, "MIME-Version")) << q2;
    EXPECT_TRUE(has(q2, "\n\nplain\n")) << q2;
    char quoted[5000];
    EXPECT_STREQ(email_param_quote("a\"b\\c.txt", quoted, sizeof quoted), "\"a\\\"b\\\\c.txt\"");
}

TEST_F(MailCopies, UnsafeHeaderValuesAndTheLoopGuardQueueNothing) {
    struct {
        const char* what;
        const char *rcpt, *to, *from, *subject, *att_name, *att_type;
        int email_count;
    } cases[] = {
        {"subject", "c@example.test", "c@example.test", "Alice", "hi\r\nBcc: x@example.test", nullptr, nullptr, 0},
        {"from", "c@example.test", "c@example.test", "Alice\nBcc: x@example.test", "", nullptr, nullptr, 0},
        {"to", "c@example.test", "c\r@example.test", "Alice", "", nullptr, nullptr, 0},
        {"recipient", "c@example.test\nBcc: x@example.test", "c", "Alice", "", nullptr, nullptr, 0},
        {"attachment name", "c@example.test", "c@example.test", "Alice", "", "a\r\nX: y", "text/plain", 0},
        {"attachment type", "c@example.test", "c@example.test", "Alice", "", "a.txt", "text/plain\nX: y", 0},
        {"mailed three times", "c@example.test", "c@example.test", "Alice", "", nullptr, nullptr, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        umessage_parameters p = from_alice();
        p.email_count = c.email_count;
        if (c.att_name) {
            p.num_attachments = 1;
            p.attach_names[0] = c.att_name;
            p.attach_types[0] = c.att_type;
            p.attach_data[0] = "x";
            p.attach_sizes[0] = 1;
        }
        EXPECT_EQ(umsg_send_email(c.rcpt, c.to, c.from, &p, c.subject), 0);
        EXPECT_FALSE(ktest::file_exists(dir.file("work/email.que")));
    }
    umessage_parameters p = from_alice();
    p.email_count = 2;
    EXPECT_EQ(umsg_send_email("c@example.test", "c@example.test", "Alice", &p, ""), 1);
    EXPECT_TRUE(has(queue(), "\nX-Kestrum-Count: 2\n"));
}

TEST_F(MailCopies, AddressRecipientsGoOutAsMailOrToAPhone) {
    std::string sms_160(160, 's'), sms_161(161, 's'), sms_133(133, 's'), sms_130(130, 's');
    struct {
        const char* what;
        const char* address;
        const char* text;
        const char* max_length; // phone_max_length, or null for the default
        int result;
        const char* answer;
        const char* queued; // a line the queue then holds, or null for nothing queued
    } cases[] = {
        {"mail", "carol@example.test", "hi", nullptr, UMSG_TO_EMAIL, "Sent email to carol@example.test",
         "To: carol@example.test\nX-Kestrum-RCPT-TO: carol@example.test\n"},
        {"two addresses", "c@example.test,d@example.test", "hi", nullptr, 0,
         "Failed to send email to [c@example.test,d@example.test]", nullptr},
        {"phone", "07700900123", sms_160.c_str(), nullptr, UMSG_TO_PHONE,
         "Sent to phone number 07700900123 via email to +447700900123@sms.example.test",
         "To: +447700900123@sms.example.test\n"},
        {"long for a phone", "07700900123", sms_161.c_str(), nullptr, 0,
         "Maximum length for SMS (phone) messages is 160 characters. Your message is 161 characters.", nullptr},
        // alice@example.test has 18 characters.
        {"limit less the address", "07700900123", sms_133.c_str(), "-150", 0,
         "Maximum length for SMS (phone) messages is 132 characters. Your message is 133 characters.", nullptr},
        {"within the limit less the address", "07700900123", sms_130.c_str(), "-148", UMSG_TO_PHONE, nullptr,
         "To: +447700900123@sms.example.test\n"},
        {"no gateway", "+33123456", "hi", nullptr, 0, "Sorry - can't send to that phone number (+33123456)", nullptr},
        {"no address", "carol", "hi", nullptr, 0, "Unknown user name (carol)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mem_remove(dir.file("work/email.que").c_str());
        ini_set_by_name("phone_max_length", c.max_length ? c.max_length : "160");
        ini_apply();
        umessage_parameters p = from_alice(c.text, c.address);
        p.to_display = c.address;
        char err[5000];
        EXPECT_EQ(umessage_addf5(&p, err), c.result) << err;
        if (c.answer) {
            EXPECT_STREQ(err, c.answer);
        }
        if (c.queued) {
            EXPECT_TRUE(has(queue(), c.queued)) << queue();
        } else {
            EXPECT_FALSE(ktest::file_exists(dir.file("work/email.que")));
        }
    }
    EXPECT_EQ(umsg_get_summary(3)->last_mid, 0); // nothing was stored
    // A server that may not send mail takes no address.
    ini_set_by_name("smtp_host", "");
    ini_apply();
    umessage_parameters p = from_alice("hi", "carol@example.test");
    char err[5000];
    EXPECT_EQ(umessage_addf5(&p, err), 0);
    EXPECT_STREQ(err, "Can't send to email addresses on this system.");
    p.to_address = "07700900123";
    EXPECT_EQ(umessage_addf5(&p, err), 0);
    EXPECT_STREQ(err, "Unknown user name (07700900123)");
}

TEST_F(MailCopies, ForwardsAreStoredOrDroppedAndSkipRefusedSenders) {
    char err[5000];
    // Kept: the message is stored and a copy queued with the recipient as CC.
    forward_prefs("bob@example.test");
    umessage_parameters p = from_alice("kept");
    EXPECT_EQ(umessage_addf5(&p, err), UMSG_TO_OFFLINE) << err;
    EXPECT_EQ(umsg_get_summary(3)->last_mid, 1);
    std::string q = queue();
    EXPECT_TRUE(has(q, "From: Alice <alice@example.test>\nTo: bob <bob@example.test>\n")) << q;
    // Dropped: the copy went out, the store stays as it was.
    forward_prefs("0770 0900 123", true, true);
    p = from_alice("to the phone");
    EXPECT_EQ(umessage_addf5(&p, err), UMSG_TO_PHONE) << err;
    EXPECT_EQ(umsg_get_summary(3)->last_mid, 1);
    EXPECT_TRUE(has(queue(), "To: bob <+447700900123@sms.example.test>\n")) << queue();
    // A copy that cannot be queued keeps the message.
    forward_prefs("bob@example.test", true, true);
    p = from_alice("unsafe");
    p.subject = "x\r\nBcc: eve@example.test";
    const std::string before = queue();
    EXPECT_EQ(umessage_addf5(&p, err), UMSG_TO_OFFLINE) << err;
    EXPECT_EQ(umsg_get_summary(3)->last_mid, 2);
    EXPECT_EQ(queue(), before);
    // A sender the recipient ignores gets no copy out either.
    user_ignore_add(3, 1, 2, "Alice");
    p = from_alice("ignored");
    EXPECT_EQ(umessage_addf5(&p, err), 0);
    EXPECT_STREQ(err, "Bob is ignoring you");
    EXPECT_EQ(queue(), before);
}

// Long non-ASCII text becomes encoded words of at most 75 characters, each
// holding whole UTF-8 characters, that decode back to the text.
TEST(MailHeaderWords, LongTextIsCutBetweenCharacters) {
    std::string text;
    for (int i = 0; i < 40; i++) text += "\xc3\xa4\xe2\x82\xac"; // two- and three-byte characters
    char bf[5000];
    const std::string coded = email_header_encode(text.c_str(), bf, sizeof bf);
    std::string back;
    size_t words = 0;
    for (size_t at = 0; at < coded.size();) {
        size_t end = coded.find(' ', at);
        if (end == std::string::npos) end = coded.size();
        const std::string w = coded.substr(at, end - at);
        at = end + 1;
        words++;
        ASSERT_LE(w.size(), 75u) << w;
        ASSERT_EQ(w.rfind("=?UTF-8?B?", 0), 0u) << w;
        const std::string b64 = w.substr(10, w.size() - 12);
        unsigned char out[100];
        int n = EVP_DecodeBlock(out, reinterpret_cast<const unsigned char*>(b64.data()), static_cast<int>(b64.size()));
        ASSERT_GT(n, 0);
        n -= static_cast<int>(std::count(b64.begin(), b64.end(), '='));
        const std::string part(reinterpret_cast<char*>(out), n);
        EXPECT_NE(static_cast<unsigned char>(part[0]) & 0xC0, 0x80u) << "a word starts inside a character";
        back += part;
    }
    EXPECT_GT(words, 1u);
    EXPECT_EQ(back, text);
    EXPECT_STREQ(email_header_encode("plain \"text\" <a@b.c>", bf, sizeof bf), "plain \"text\" <a@b.c>");
}

class OutgoingSubject : public LangDataTest {};

TEST_F(OutgoingSubject, OwnSubjectsAreKnownInEveryLanguage) {
    put("Deutsch(German).txt", "S:%s Instant Message\n:%s Sofortnachricht\n\nS:From the server\n:Vom Server\n");
    lang_init_do("English,Deutsch(German)");
    ASSERT_EQ(lang_num_languages(), 2);
    char program[1000];
    ncpy(program, mivra_program_name(), 999);
    struct {
        std::string subject;
        const char* setting;
        int match;
    } cases[] = {
        {std::string(program) + " Instant Message", "", 1},
        {std::string(program) + " Sofortnachricht", "", 1},
        {"From the server", "", 0},
        {"From the server", "From the server", 1},
        {"Vom Server", "From the server", 1},
        {"", "", 0},
        {"Re: hello", "From the server", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        ini_set_by_name("instant_message_email_subject", c.setting);
        EXPECT_EQ(user_match_outgoing_subject(c.subject.c_str()), c.match);
    }
    EXPECT_EQ(lang_current_num(), 0); // the language in force stays
    ASSERT_EQ(lang_set("Deutsch(German)"), 1);
    EXPECT_STREQ(user_outgoing_subject(), "Vom Server");
}

} // namespace
