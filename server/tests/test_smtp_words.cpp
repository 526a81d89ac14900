// The loop-guard header name, the auto-responder header words and the
// subjects kept for instant messages made from mail.
#include "ini.h"
#include "smtp.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class SmtpWords : public testing::Test {
protected:
    void TearDown() override {
        ini_reset_defaults();
        smtp_reload();
    }
    static void load(const char* responders) {
        ini_reset_defaults();
        ini_set_by_name("auto_responder_headers", responders);
        smtp_reload();
    }
};

TEST_F(SmtpWords, AutoResponderHeadersMatchAnywhereInAnyCase) {
    load("autoresponse autoresponder auto-responder auto-response");
    EXPECT_STREQ(smtp_kestrum_count_header(), "X-Kestrum-Count");
    struct {
        const char* name;
        int is;
    } rows[] = {{"X-Autoresponse", 1}, {"x-AUTO-RESPONDER-id", 1}, {"Auto-Response-Suppress", 1},
                {"X-Auto", 0},         {"Subject", 0},             {"", 0}};
    for (const auto& r : rows) EXPECT_EQ(smtp_is_auto_responder_header(r.name), r.is) << r.name;
    // An empty setting leaves the check without effect.
    load("");
    EXPECT_EQ(smtp_is_auto_responder_header("X-Autoresponse"), 0);
    // Only the first 50 words count.
    std::string many;
    for (int i = 1; i <= 51; i++) many += "w" + std::to_string(i) + "x ";
    load(many.c_str());
    EXPECT_EQ(smtp_is_auto_responder_header("X-w50x"), 1);
    EXPECT_EQ(smtp_is_auto_responder_header("X-w51x"), 0);
}

TEST_F(SmtpWords, TheServersOwnSubjectsAreNotKept) {
    load("autoresponse");
    ini_set_by_name("instant_message_email_subject", "Message from the garden");
    struct {
        const char* subject;
        int used;
    } rows[] = {{"Tea at four", 1},
                {"Re: Tea at four", 1},
                {"Re:", 0},
                {"", 0},
                {"Re: Kestrum Instant Message", 0},
                {"kestrum instant message", 0},
                {"RE: Message from the garden", 0},
                {"Re: Re: Kestrum Instant Message", 1}};
    for (const auto& r : rows) EXPECT_EQ(smtp_message_use_subject(r.subject), r.used) << r.subject;
}

} // namespace
