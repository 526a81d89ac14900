// Mails the server composes, in process: body lines kept within what SMTP
// carries, and the administrator notices that go to the manager by mail.
#include "email.h"

#include "ini.h"
#include "mivra.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class EmailCompose : public UserDataTest {
protected:
    std::string queue() { return ktest::read_file(dir.file("work/email.que")); }
    void TearDown() override {
        mivra_set_notice_hooks(nullptr);
        UserDataTest::TearDown();
    }
};

size_t longest_line(const std::string& text) {
    std::istringstream in(text);
    size_t most = 0;
    for (std::string line; std::getline(in, line);) most = std::max(most, line.size());
    return most;
}

TEST_F(EmailCompose, BodyLinesStayWithinTheSmtpLimit) {
    std::string words;
    while (words.size() < 2500) words += "word ";
    const std::string one_word(2000, 'x');
    const std::string text = "short line\n" + words + "\n" + one_word + "\n" + std::string(996, 'a') + " \xC3\xA9" +
                             std::string(10, 'b') + "\nend";
    ASSERT_EQ(email_message_with_file("a@example.org", "b@example.org", "s", text.c_str(), nullptr), 1);
    const std::string q = queue();
    EXPECT_LE(longest_line(q), 998u) << q;
    EXPECT_TRUE(has(q, "\nshort line\n")) << q;
    EXPECT_TRUE(has(q, "\n" + std::string(998, 'x') + "\n" + std::string(998, 'x') + "\nxxxx\n")) << q;
    // Broken at the blank: the two-byte character stays whole on the next line.
    EXPECT_TRUE(has(q, "\n" + std::string(996, 'a') + "\n\xC3\xA9" + std::string(10, 'b') + "\nend\n")) << q;
    EXPECT_TRUE(has(q, "\nword word ")) << q;
}

TEST_F(EmailCompose, NoticesReachTheManagerByMail) {
    static const mivra_notice_hooks hooks = {nullptr, email_notice};
    mivra_set_notice_hooks(&hooks);
    mivra_manager_warning_message("free disk space is low");
    EXPECT_FALSE(ktest::file_exists(dir.file("work/email.que"))) << "no manager, no mail";

    ini_set_by_name("manager", "boss@example.org");
    ini_set_by_name("email_from", "kestrum@example.org");
    ini_apply();
    mivra_manager_warning_message("free disk space is low");
    const std::string q = queue();
    EXPECT_TRUE(has(q, "From: kestrum@example.org\nTo: boss@example.org\n")) << q;
    EXPECT_TRUE(has(q, "This message was automatically sent by your")) << q;
    EXPECT_TRUE(has(q, "free disk space is low")) << q;

    // A manager value that would add a header queues nothing.
    ini_set_by_name("manager", "boss@example.org\nBcc: x@example.org");
    ini_apply();
    mivra_manager_error_message("again", nullptr);
    EXPECT_EQ(queue(), q);
}

} // namespace
