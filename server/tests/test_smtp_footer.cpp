// The unsubscribe footer of members' mail copies and the recognisers of
// incoming mail that quotes it or asks to unsubscribe; the debug copy of
// protocol lines with credentials.
#include "email.h"
#include "ini.h"
#include "smtp.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Checks the unsubscribe footer and the functions that recognise it against settings that each
// test loads itself. The load helper resets the ini values, sets the listener and the word list,
// then calls smtp_reload, so the footer text and both line recognisers follow the same settings.
// That state is global to the process, which is why teardown frees the footer lines, restores the
// defaults and reloads. The masking test at the end uses no fixture, since its result depends on
// the given line alone.
class Footer : public testing::Test {
protected:
    void SetUp() override { load("remove unsubscribe"); }
    void TearDown() override {
        smtp_footer_line_free();
        ini_reset_defaults();
        smtp_reload();
    }
    // The reset comes first so that nothing set by an earlier load survives, and a test wanting
    // another setting must make it after this call and reload again.
    static void load(const char* words, bool listen = true) {
        ini_reset_defaults();
        ini_set_by_name("smtp_listen", listen ? "true" : "false");
        ini_set_by_name("unsubscribe_words", words);
        smtp_reload();
    }
};

TEST_F(Footer, NamesTheFirstWord) {
    EXPECT_STREQ(smtp_send_footer(), "\n-----------------\nTo unsubscribe from this discussion, reply to this email "
                                     "with the subject remove\n");
    // Leading blanks are skipped and the comma with its line break ends the word, so the footer
    // names "stop" and not "quit".
    load("  stop,\r\nquit");
    EXPECT_TRUE(std::string(smtp_send_footer()).find("the subject stop\n") != std::string::npos);
}

TEST_F(Footer, NoneWithoutWordsListenerOrSetting) {
    for (int i = 0; i < 3; i++) {
        if (i == 0) load("");
        if (i == 1) load("remove", false);
        if (i == 2) {
            load("remove");
            ini_set_by_name("member_email_footer", "false");
            smtp_reload();
        }
        EXPECT_STREQ(smtp_send_footer(), "") << i;
        EXPECT_FALSE(is_smtp_footer_line1("-----------------")) << i;
        EXPECT_FALSE(is_smtp_footer_line2(
            "To unsubscribe from this discussion, reply to this email with the subject remove"))
            << i;
        // With no footer there is no line to compare with, and an empty mail line must not count
        // as equal to that nothing.
        EXPECT_FALSE(is_smtp_footer_line1("")) << i;
    }
}

// One quote mark, with or without a blank after it, is taken off before the comparison. "> > "
// leaves "> " in front of the text and so fails, and a single extra full stop is enough to fail
// too.
TEST_F(Footer, QuotedLinesAreRecognised) {
    const std::string second = "To unsubscribe from this discussion, reply to this email with the subject remove";
    const struct {
        std::string line;
        int first, second;
    } cases[] = {
        {"-----------------", 1, 0},
        {"> -----------------", 1, 0},
        {">-----------------", 1, 0},
        {"> > -----------------", 0, 0},
        {">> -----------------", 0, 0},
        {"---------------- ", 0, 0},
        {second, 0, 1},
        {"> " + second, 0, 1},
        {"> > " + second, 0, 0},
        {second + ".", 0, 0},
        {"", 0, 0},
        {">", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_smtp_footer_line1(c.line.c_str()), c.first) << c.line;
        EXPECT_EQ(is_smtp_footer_line2(c.line.c_str()), c.second) << c.line;
    }
}

// A line matches when it is one whole word of the list in any case, after at most one "Re:" and
// one blank. "Re:  remove" keeps a blank in front of the word and fails.
TEST_F(Footer, UnsubscribeWords) {
    const struct {
        const char* text;
        int is;
    } cases[] = {
        {"remove", 1},         {"REMOVE", 1},        {"Unsubscribe", 1},   {"Re: remove", 1},
        {"RE:remove", 1},      {"re: UNSUBSCRIBE", 1}, {"please remove", 0}, {"remove me", 0},
        {"Re:  remove", 0},    {"", 0},              {"Re: Re: remove", 0}, {"removed", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(smtp_is_remove_line(c.text), c.is) << c.text;
    load("");
    EXPECT_EQ(smtp_is_remove_line("remove"), 0);
}

// The keywords, their case and the line ending stay as they came, and just the secret becomes four
// stars. "PASS " has nothing after it to hide, and a user name is left readable.
TEST(ProtocolLines, CredentialsAreMaskedInTheDebugCopy) {
    const struct {
        const char* line;
        const char* shown;
    } cases[] = {
        {"PASS secret\r\n", "PASS ****\r\n"},
        {"pass secret\r\n", "pass ****\r\n"},
        {"AUTHINFO PASS pw-a\r\n", "AUTHINFO PASS ****\r\n"},
        {"authinfo pass pw-a", "authinfo pass ****"},
        {"auth PLAIN AGFsaWNlAHB3LWE=\r\n", "auth PLAIN ****\r\n"},
        {"AUTHINFO USER alice\r\n", "AUTHINFO USER alice\r\n"},
        {"USER alice\r\n", "USER alice\r\n"},
        {"PASS \r\n", "PASS \r\n"},
        {"250 PASSED\r\n", "250 PASSED\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(e_masked_line(c.line), c.shown) << c.line;
}

} // namespace
