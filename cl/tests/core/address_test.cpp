// Addresses and user names.
#include "core/address.h"
#include "core/prefs.h"
#include "lang_table.h"
#include "core/main_calls.h"

#include <gtest/gtest.h>

using namespace cl;

namespace {
// Checks how an address is cut out of a display text, compared and joined to a name, and how a
// user record turns into a global name, a shown name, or a transport or e-mail user. The Address
// cases work on the texts passed in. The Names cases also depend on process-wide state: the
// preferences, the main host and its id, the own user and the translation table. The fixture
// therefore resets all of these before and after each of its cases, so that a host or a
// translation set in one does not change the result of the next.
class Names : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // PrefsReset comes first because it could otherwise overwrite the show_user_names value set
    // after it.
    static void Reset() {
        PrefsReset();
        Prefs().show_user_names = 0;  // the cases below turn it on where they need it
        SetMainHostId(0);
        main_host() = server{};
        OwnUser() = user{};
        LoadTranslations({});
    }
};
}  // namespace

TEST(Address, ExtractEmail) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"Ann <ann@x.org>", "ann@x.org"},
        {"\"Smith <boss>\" <ann@x.org>", "ann@x.org"},
        {"\"a<b\"", "\"a<b\""},
        {"Ann <ann@x.org", "Ann <ann@x.org"},
        {"ann@x.org (Ann)", "ann@x.org (Ann)"},
        {"<  spaced (c) >", "  spaced (c) "},
        {"", ""},
    };
    for (const auto& r : rows) EXPECT_STREQ(lib_extract_email(r.in), r.out) << r.in;
    // Unchanged texts come back as the argument itself.
    const char* plain = "ann@x.org";
    // On two char pointers EXPECT_EQ compares the pointers, not the characters, so this demands
    // the very same address, where EXPECT_STREQ would accept a copy.
    EXPECT_EQ(lib_extract_email(plain), plain);

    // A bracket after character 499 is not seen: the text comes back whole.
    std::string long_text = std::string(520, 'a') + "<b@c.d>" + std::string(73, 'e');
    ASSERT_EQ(long_text.size(), 600u);
    EXPECT_EQ(lib_extract_email(long_text.c_str()), long_text.c_str());
    // The opening bracket is the 491st character and the closing one the 497th, both within the
    // first 499. With 495 letters in front, as in the next text, the closing bracket would be the
    // 502nd.
    std::string inside = std::string(490, 'a') + "<b@c.d>";  // '>' is character 497
    EXPECT_STREQ(lib_extract_email(inside.c_str()), "b@c.d");
    std::string cut = std::string(495, 'a') + "<b@c.d>";  // the copy ends before '>'
    EXPECT_EQ(lib_extract_email(cut.c_str()), cut.c_str());
}

// Fixing always yields the bracketed form, whether the text had a name, brackets or neither. The
// comparison ignores display names and brackets but not letter case.
TEST(Address, FixAndCompare) {
    EXPECT_STREQ(lib_fix_email("Ann <ann@x.org>"), "<ann@x.org>");
    EXPECT_STREQ(lib_fix_email("ann@x.org"), "<ann@x.org>");
    EXPECT_TRUE(LibEmailCompare("Ann <ann@x.org>", "<ann@x.org>"));
    EXPECT_TRUE(LibEmailCompare("Ann <ann@x.org>", "ann@x.org"));
    EXPECT_FALSE(LibEmailCompare("ANN@X.ORG", "ann@x.org"));
    // The result is 1 for equal and 0 for different, the reverse of strcmp.
    EXPECT_EQ(lib_email_compare("a@b.c", "Someone <a@b.c>"), 1);
    EXPECT_EQ(lib_email_compare("a@b.c", "d@b.c"), 0);
}

// The name is put in quotes, so quotes inside it are dropped, or they would end the quoted part
// early. An empty address leaves the name alone, and a name equal to the address is not written
// twice.
TEST(Address, CombineDisplayAndEmail) {
    EXPECT_EQ(CombineDisplayAndEmail("Ann", ""), "Ann");
    EXPECT_EQ(CombineDisplayAndEmail("ann@x.org", "ann@x.org"), "ann@x.org");
    EXPECT_EQ(CombineDisplayAndEmail("Ann", "ann@x.org"), "\"Ann\" <ann@x.org>");
    EXPECT_EQ(CombineDisplayAndEmail("Ann \"The Boss\" Smith", "a@x.org"), "\"Ann The Boss Smith\" <a@x.org>");
}

// A stored global name wins over the numbers. Without one the name is user id, dash, host id, so
// MakeUser(3, 17, ...) gives 17-3. User 0 of the main host is named with the host's name instead
// of its id, even when the stored text is 0-3; user 0 of host 4 stays 0-4.
TEST_F(Names, GlobalUserName) {
    SetMainHostId(3);
    main_host().host = "kestrum.example.org";
    OwnUser().hid = 3;
    user u = MakeUser(3, 17, "Ann");
    EXPECT_EQ(GetGlobalUserName(u), "17-3");
    u.global_user_name = "ann-north";
    EXPECT_EQ(GetGlobalUserName(u), "ann-north");
    u.global_user_name = "0-3";
    EXPECT_EQ(GetGlobalUserName(u), "0-kestrum.example.org");
    EXPECT_EQ(GetGlobalUserName(MakeUser(3, 0, "Admin")), "0-kestrum.example.org");
    EXPECT_EQ(GetGlobalUserName(MakeUser(4, 0, "Other")), "0-4");
    // For this user with a negative id the name is the address taken from the display text, not
    // the two numbers.
    user e = MakeUser(1, -3, "Bob <bob@x.org>");
    EXPECT_EQ(GetGlobalUserName(e), "bob@x.org");
    EXPECT_EQ(e.display, "Bob <bob@x.org>");  // the caller's record is untouched
    // Without brackets the whole display text is the address.
    EXPECT_EQ(GetGlobalUserName(MakeUser(1, -3, "nobody@x.org")), "nobody@x.org");
}

TEST_F(Names, MessageUserDisplay) {
    user u = MakeUser(3, 17, "Ann");
    EXPECT_EQ(MessageUserDisplay(u), "Ann");
    Prefs().show_user_names = true;
    EXPECT_EQ(MessageUserDisplay(u), "Ann (17-3)");
    user e = MakeUser(1, -3, "Bob");
    e.email = "bob@x.org";
    EXPECT_EQ(MessageUserDisplay(e), "Bob (email - bob@x.org)");
    // The key includes the blank after the dash; the address follows directly, so a translation
    // has to bring its own blank.
    LoadTranslations({{"email - ", "E-Mail - "}});
    EXPECT_EQ(MessageUserDisplay(e), "Bob (E-Mail - bob@x.org)");
    // The address has no dot after the @, so it is shown without the e-mail label.
    user t = MakeUser(1, -3, "Icq");
    t.global_user_name = "12345@icq";
    EXPECT_EQ(MessageUserDisplay(t), "Icq (12345@icq)");
}

// Both tests need a negative user id: the last two rows repeat earlier addresses with id 5 and are
// neither kind. What separates the kinds is a dot after the @, as in x.org against icq.
TEST_F(Names, TransportAndEmailUsers) {
    struct Row {
        int uid;
        const char* global;
        const char* email;
        const char* display;
        bool transport, email_user;
    };
    const Row rows[] = {
        {-3, "12345@icq", "", "Icq", true, false},
        {-3, "ann@x.org", "", "Ann", false, true},
        {-3, "", "ann@x.org", "Ann", false, true},
        {-3, "", "", "Ann <ann@x.org>", false, false},  // only the transport test completes it
        {-3, "", "", "Icq <123@icq>", true, false},
        {5, "123@icq", "", "x", false, false},
        {5, "ann@x.org", "", "x", false, false},
    };
    // Both tests get the same record, transport first. The fourth row thus also shows that the
    // transport test does not leave the address it found in the record, since the e-mail test
    // would then succeed as in the third row.
    for (const auto& r : rows) {
        user u = MakeUser(1, r.uid, r.display);
        u.global_user_name = r.global;
        u.email = r.email;
        EXPECT_EQ(IsTransportUser(u), r.transport) << r.global << "/" << r.display;
        EXPECT_EQ(IsEmailUser(u), r.email_user) << r.global << "/" << r.display;
    }
    EXPECT_TRUE(IsEmailAddress("Ann <ann@x.org>"));
    EXPECT_TRUE(IsEmailAddress("ann@x.org (Ann)"));
    // The dot must come after the @; one before it does not count.
    EXPECT_FALSE(IsEmailAddress("ann.x@org"));
    // When there are brackets, only the text inside them decides, so the @ in the quoted name is
    // of no use.
    EXPECT_FALSE(IsEmailAddress("\"a@b.c\" <nobody>"));
}

TEST_F(Names, AddRePrefix) {
    struct Row {
        const char* in;
        const char* out;
    };
    // The prefix counts as present only with its colon, in any letter case and with or without a
    // blank after it. That is why Reply and a lone R still get one.
    for (const Row& r : {Row{"Hello", "Re: Hello"}, Row{"Re: Hello", "Re: Hello"}, Row{"RE:Hello", "RE:Hello"},
                         Row{"re: x", "re: x"}, Row{"", "Re: "}, Row{"R", "Re: R"}, Row{"Reply", "Re: Reply"}})
        EXPECT_EQ(AddRePrefix(r.in), r.out) << r.in;
    // Once translated, the new prefix is both the one added and the one looked for, again ignoring
    // case.
    LoadTranslations({{"Re:", "AW:"}});
    EXPECT_EQ(AddRePrefix("Hallo"), "AW: Hallo");
    EXPECT_EQ(AddRePrefix("aw: Hallo"), "aw: Hallo");
}
