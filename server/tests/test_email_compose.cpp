// Mails the server composes, in process: body lines kept within what SMTP
// carries, the mail templates with their phrases and variables, the password
// mails, and the administrator notices that go to the manager by mail.
#include "email.h"

#include "emsg.h"
#include "ini.h"
#include "lang.h"
#include "mivra.h"
#include "pair.h"
#include "user_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each test composes into its own data folder and then reads the queue file back as text, so the
// checks cover the stored bytes and no relay is needed.
class EmailCompose : public UserDataTest {
protected:
    // Returns the whole queue, with the mails of earlier calls in the same test still in front. A
    // test that queues several either removes the file between them, cuts the text at a remembered
    // size, or looks for text that only the newest mail has.
    std::string queue() { return ktest::read_file(dir.file("work/email.que")); }
    // The notice hooks and the language are set through free functions and outlive the fixture
    // object, so they are reset here. Otherwise the next test would still mail its notices or
    // translate its templates.
    void TearDown() override {
        mivra_set_notice_hooks(nullptr);
        lang_free();
        UserDataTest::TearDown();
    }
    // The result of mkdir is ignored, so a folder that is already there does no harm. The ASSERT
    // leaves only this helper: after a failed write the test itself goes on.
    void put_template(const std::string& name, const std::string& text) {
        mkdir(dir.file("email").c_str(), 0700);
        ASSERT_TRUE(ktest::write_file(dir.file("email/" + name), text));
    }
};

// Counts bytes, not characters, and leaves out the line feed. A last line without a line feed
// counts too, and empty text gives 0.
size_t longest_line(const std::string& text) {
    std::istringstream in(text);
    size_t most = 0;
    for (std::string line; std::getline(in, line);) most = std::max(most, line.size());
    return most;
}

TEST_F(EmailCompose, BodyLinesStayWithinTheSmtpLimit) {
    // Grows by 5 bytes a round up to 500 words, exactly 2500 bytes, so this line has to be broken
    // more than once and has a blank near every possible break.
    std::string words;
    while (words.size() < 2500) words += "word ";
    const std::string one_word(2000, 'x');
    // The last long line puts a two-byte character across the limit: 996 letters and a blank make
    // 997 bytes, so the character takes bytes 998 and 999. A cut made by byte count alone would
    // split it.
    const std::string text = "short line\n" + words + "\n" + one_word + "\n" + std::string(996, 'a') + " \xC3\xA9" +
                             std::string(10, 'b') + "\nend";
    ASSERT_EQ(email_message_with_file("a@example.org", "b@example.org", "s", text.c_str(), nullptr), 1);
    const std::string q = queue();
    // SMTP allows 1000 bytes a line including CR LF, which leaves 998 for the text.
    EXPECT_LE(longest_line(q), 998u) << q;
    EXPECT_TRUE(has(q, "\nshort line\n")) << q;
    // With no blank to break at, the word is cut at the limit itself: 2000 = 998 + 998 + 4.
    EXPECT_TRUE(has(q, "\n" + std::string(998, 'x') + "\n" + std::string(998, 'x') + "\nxxxx\n")) << q;
    // Broken at the blank: the two-byte character stays whole on the next line.
    EXPECT_TRUE(has(q, "\n" + std::string(996, 'a') + "\n\xC3\xA9" + std::string(10, 'b') + "\nend\n")) << q;
    EXPECT_TRUE(has(q, "\nword word ")) << q;
}

// Whatever a caller writes, the queue takes mail as relays and mail
// programs expect it: 8-bit header text in UTF-8 words (of an address only
// the name), a Message-ID, and an 8-bit body without a type declared UTF-8,
// text of another set read as Windows-1252.
TEST_F(EmailCompose, TheQueueSendsHeadersInWordsAndDeclaresTheBody) {
    // Each mail is a complete file, headers first. Every text in want must be in the queue and
    // none in gone may be. The literals are split before an "e" because a hex escape would
    // otherwise take that letter as another digit. In the second mail the lone byte E9 is not
    // valid UTF-8, so it is read as Windows-1252 and becomes C3 A9 before the base64 step.
    const struct {
        const char* mail;
        std::vector<std::string> want, gone;
    } cases[] = {
        {"From: \xd0\x90\xd0\xbb\xd0\xb8\xd1\x81\xd0\xb0 <a@example.org>\nTo: \"M\xc3\xbcller, J\" <j@example.org>, b@example.org\n"
         "Subject: Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x99\x82\n\n\xe4\xbd\xa0\xe5\xa5\xbd\n",
         {"From: =?UTF-8?B?0JDQu9C40YHQsA==?= <a@example.org>\n",
          "To: =?UTF-8?B?TcO8bGxlciwgSg==?= <j@example.org>, b@example.org\n",
          "Subject: =?UTF-8?B?R3LDvMOfZSDwn5mC?=\n", "\nMessage-ID: <",
          "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n",
          "\n\n\xe4\xbd\xa0\xe5\xa5\xbd\n"},
         {}},
        {"From: a@example.org\nTo: b@example.org\nSubject: caf\xe9\n\nGr\xfc\xdf" "e\n",
         {"Subject: =?UTF-8?B?Y2Fmw6k=?=\n", "charset=utf-8", "\n\nGr\xc3\xbc\xc3\x9f" "e\n"}, {"caf\xe9", "Gr\xfc"}},
        {"From: a@example.org\nTo: b@example.org\nMessage-ID: <own@example.org>\nSubject: plain\n\nascii\n",
         {"Message-ID: <own@example.org>\n"}, {"MIME-Version", "Content-Type"}},
        {"From: a@example.org\nTo: b@example.org\nContent-Type: text/plain; charset=koi8-r\nSubject: s\n\n\xf0\xd2\n",
         {"\n\n\xf0\xd2\n"}, {"charset=utf-8"}}, // a declared body goes as it is
    };
    const std::string path = dir.file("work/mail.tmp");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mail);
        // Starts each case with no queue, so that a text in gone cannot be found in an earlier
        // case's mail. On the first round there is nothing to remove, which is no error.
        std::filesystem::remove(dir.file("work/email.que"));
        ASSERT_TRUE(ktest::write_file(path, c.mail));
        ASSERT_EQ(email_file(path.c_str()), 1);
        const std::string q = queue();
        for (const std::string& w : c.want) EXPECT_TRUE(has(q, w)) << w << "\n" << q;
        for (const std::string& g : c.gone) EXPECT_FALSE(has(q, g)) << g << "\n" << q;
        EXPECT_TRUE(has(q, "\nMessage-ID: <")) << q; // one of its own, or the caller's
    }
    std::filesystem::remove(path);
}

TEST_F(EmailCompose, NoticesReachTheManagerByMail) {
    // Static, so the table stays valid for as long as the hooks may be set, which is until
    // TearDown.
    static const mivra_notice_hooks hooks = {nullptr, email_manager_with_file};
    mivra_set_notice_hooks(&hooks);
    mivra_manager_warning_message("free disk space is low");
    EXPECT_FALSE(ktest::file_exists(dir.file("work/email.que"))) << "no manager, no mail";

    ini_set_by_name("manager", "boss@example.org");
    ini_set_by_name("email_from", "kestrum@example.org");
    ini_apply();
    mivra_manager_warning_message("free disk space is low");
    const std::string q = queue();
    EXPECT_TRUE(has(q, "From: kestrum@example.org\nTo: boss@example.org\n")) << q;
    // The blank line in front ends the headers, so this also shows that the sentence opens the
    // body.
    EXPECT_TRUE(has(q, "\n\nThis message was automatically sent by your Kestrum server at\nhttp://")) << q;
    EXPECT_TRUE(has(q, "free disk space is low")) << q;

    // A manager value that would add a header queues nothing.
    ini_set_by_name("manager", "boss@example.org\nBcc: x@example.org");
    ini_apply();
    mivra_manager_error_message("again", nullptr);
    // Compares the whole file with the earlier copy, so even a partly written mail would show.
    EXPECT_EQ(queue(), q);
}

// Each case: one template line and what the mail's body holds for it.
TEST_F(EmailCompose, TemplatesTranslateTheFirstPhraseAndFillVariables) {
    mkdir(dir.file("lang").c_str(), 0700);
    // The file is named after the language as lang_init_do and lang_set spell it, plus .txt. An
    // entry is the "S:" phrase, then its translation after a colon, then a blank line.
    ASSERT_TRUE(ktest::write_file(dir.file("lang/Deutsch(German).txt"),
                                  "S:Hello\n:Hallo\n\nS:Good bye\n:Tschuess\n\nS:Dear ||name||\n:Liebe(r) ||name||\n"));
    lang_init_do("English,Deutsch(German)");
    ASSERT_EQ(lang_set("Deutsch(German)"), 1);
    // 63 bytes with the closing blank. Three in a row show where the body wraps: the first output
    // line has 70 bytes, and " three" would make it 76.
    const std::string words = "one two three four five six seven eight nine ten eleven twelve ";
    const std::string long_word(90, 'w');
    const struct {
        std::string line, body;
    } cases[] = {
        {"$$Hello$$ and $$Good bye$$", "Hallo and $$Good bye$$"},  // only the first phrase
        {"a lone $$ stays", "a lone $$ stays"},
        {"$$Dear ||name||$$,", "Liebe(r) Carol,"},                  // translated, then filled
        {"[||two_lines||]", "[first]"},                              // one line of a value only
        {"[||undefined||]", "[]"},
        {"open ||name and no close", "open ||name and no close"},
        {words + words + words, "one two three four five six seven eight nine ten eleven twelve one two\n"
                                "three four five six seven eight nine ten eleven twelve one two three four\n"
                                "five six seven eight nine ten eleven twelve"},
        {"x " + long_word + " y", "x\n" + long_word + "\ny"},       // a long word on a line of its own
    };
    // The subject line has a phrase of its own and so does the first body line. Both are
    // translated, so the limit of one phrase counts per line and not per mail.
    std::string tpl = "From: ||from||\nTo: ||to||\nSubject: ||subject|| $$Hello$$\n\n";
    for (const auto& c : cases) tpl += c.line + "\n";
    put_template("t.txt", tpl);
    pair* vars = nullptr;
    pair_add(&vars, "from", "kestrum@example.org");
    pair_add(&vars, "to", "carol@example.org");
    // 80 bytes, long enough to be wrapped if it stood in the body.
    pair_add(&vars, "subject", "A subject of more than seventy-five characters, which a header keeps on one line");
    pair_add(&vars, "name", "Carol");
    // The second line has the form of a header, so it would be noticed anywhere in the mail if the
    // value were not cut at its line break.
    pair_add(&vars, "two_lines", "first\nSecond: line");
    ASSERT_EQ(email_template("t.txt", vars), 1);
    const std::string q = queue();
    EXPECT_TRUE(has(q, "Subject: A subject of more than seventy-five characters, which a header keeps on one line Hallo\n"))
        << q;
    // The line feeds on both sides make each match cover whole lines, so text left over before or
    // after the expected result fails too.
    for (const auto& c : cases) EXPECT_TRUE(has(q, "\n" + c.body + "\n")) << c.line << "\n" << q;
    EXPECT_FALSE(has(q, "Second")) << q;
    EXPECT_FALSE(has(q, "\r")) << q;
    pair_free(vars);
}

// A header value with a line break, or a header line past what SMTP carries,
// queues nothing; a header out of ASCII is encoded.
TEST_F(EmailCompose, TemplateHeadersNeverTakeALineBreak) {
    // The address is also used in the body, so one value passes through both parts of the
    // template.
    put_template("t.txt", "From: kestrum@example.org\nTo: ||to||\nSubject: ||subject||\n\nbody ||to||\n");
    // Covers LF, a lone CR and a CR LF pair that would end the headers early. The last case has
    // harmless values and must be queued, which shows that the zeros come from the values and not
    // from the template.
    const struct {
        const char *to, *subject;
        int queued;
    } cases[] = {
        {"bob@example.org\nBcc: eve@example.org", "hello", 0},
        {"bob@example.org\rBcc: eve@example.org", "hello", 0},
        {"bob@example.org", "hello\r\n\r\nInjected body", 0},
        {"bob@example.org", "x", 1},
    };
    for (const auto& c : cases) {
        pair* vars = nullptr;
        pair_add(&vars, "to", c.to);
        pair_add(&vars, "subject", c.subject);
        // EXPECT rather than ASSERT, so a failing case still frees its list and the others still
        // run.
        EXPECT_EQ(email_template("t.txt", vars), c.queued) << c.to << " " << c.subject;
        pair_free(vars);
    }
    std::string q = queue();
    EXPECT_FALSE(has(q, "eve@example.org") || has(q, "Injected")) << q;
    EXPECT_TRUE(has(q, "To: bob@example.org\n")) << q;

    pair* vars = nullptr;
    pair_add(&vars, "to", "bob@example.org");
    // The value alone is over 998 bytes, before "Subject: " is counted.
    pair_add(&vars, "subject", std::string(1000, 's').c_str());
    EXPECT_EQ(email_template("t.txt", vars), 0) << "a header line above 998 bytes";
    // The same list is used again with only the subject changed. It stays the test's own across
    // both calls and is freed once at the end.
    pair_set(&vars, "subject", "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(email_template("t.txt", vars), 1);
    q = queue();
    EXPECT_TRUE(has(q, "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\n")) << q;
    pair_free(vars);
    // By now mails have been both refused and queued, and neither outcome may leave the work file
    // behind.
    EXPECT_FALSE(ktest::file_exists(dir.file("work/email.tmp")));
}

TEST_F(EmailCompose, AMissingTemplateQueuesNothing) {
    ini_set_by_name("log_error", "on 1MB 2 flush");
    ini_apply();
    imsg_set_enabled(1);
    EXPECT_EQ(email_template("none.txt", nullptr), 0);
    // Flushed before the log is read below, and while messages are still switched on.
    imsg_flush();
    imsg_set_enabled(0);
    EXPECT_FALSE(ktest::file_exists(dir.file("work/email.que")));
    EXPECT_TRUE(has(ktest::read_file(dir.file("log/error.log")), "Can't send email - none.txt does not exist"));
}

// The shipped password templates: the one-time link and the user name, never a password.
TEST_F(EmailCompose, PasswordMailsCarryTheLinkFromTheShippedTemplates) {
    std::filesystem::copy(ktest::source_dir() + "/email", dir.file("email"));
    ini_set_by_name("email_from", "kestrum@example.org");
    ini_apply();
    // The link has 88 bytes and no blank, so it is longer than a wrapped body line and must come
    // through unbroken on a line of its own to stay usable.
    const std::string link = "http://localhost/?cmd=cmd_set_password&uid=3&pass_token=" + std::string(32, 'a');
    ASSERT_EQ(email_passwd("bob@example.org", "bob", link.c_str(), 0), 1);
    std::string q = queue();
    EXPECT_TRUE(has(q, "From: kestrum@example.org\nTo: bob@example.org\n")) << q;
    EXPECT_TRUE(has(q, "Subject: Your Kestrum password\n")) << q;
    EXPECT_TRUE(has(q, "\n" + link + "\n")) << q;
    EXPECT_TRUE(has(q, "user name bob at")) << q;
    // No variable or phrase mark may be left over, so the shipped template uses no name that the
    // mail does not fill.
    EXPECT_FALSE(has(q, "||") || has(q, "$$")) << q;
    // Looks at the body only, from the first blank line on. The link must be its longest line.
    EXPECT_LE(longest_line(q.substr(q.find("\n\n"))), link.size()) << q;

    // No address of its own: the server writes as the recipient.
    ini_set_by_name("email_from", "");
    ini_apply();
    // The last argument picks the mail: 0 above gave the password subject, 1 gives the one for a
    // new account. The first mail is still in the queue, so the checks below look for erin.
    ASSERT_EQ(email_passwd("erin@example.org", "erin", link.c_str(), 1), 1);
    q = queue();
    EXPECT_TRUE(has(q, "From: erin@example.org\nTo: erin@example.org\n")) << q;
    EXPECT_TRUE(has(q, "\nSubject: Your new Kestrum account\n")) << q;
    EXPECT_TRUE(has(q, "user name erin has been made for you")) << q;
}

TEST_F(EmailCompose, AttachmentsGoWithTheirNameAndType) {
    EXPECT_EQ(email_message_with_file("a@example.org", "b@example.org", "s", "plain", ""), 1);
    std::string q = queue();
    EXPECT_TRUE(has(q, "Content-Type: text/plain; charset=utf-8\n")) << q;
    EXPECT_FALSE(has(q, "multipart")) << q;
    const size_t before = q.size();
    // An attachment that cannot be read refuses the whole mail. It is not sent without the file,
    // and the unchanged size shows that nothing was added.
    EXPECT_EQ(email_message_with_file("a@example.org", "b@example.org", "s", "text", dir.file("missing.txt").c_str()), 0);
    EXPECT_EQ(queue().size(), before);

    // The blank and the plus sign in the name both become underscores in the mail, while the dot
    // and the ending stay.
    ASSERT_TRUE(ktest::write_file(dir.file("my notes+1.txt"), "noted"));
    EXPECT_EQ(email_message_with_file("a@example.org", "b@example.org", "s", "text", dir.file("my notes+1.txt").c_str()), 1);
    q = queue().substr(before);
    EXPECT_TRUE(has(q, "Content-Type: text/plain; name=\"my_notes_1.txt\"\n")) << q;
    EXPECT_TRUE(has(q, "filename=\"my_notes_1.txt\"\n\nbm90ZWQ=\n")) << q;
    const size_t second = queue().size();
    // This attachment comes from memory with its length given. Six bytes make exactly eight base64
    // characters, so the expected line has no padding.
    EXPECT_EQ(email_message_with_attachment("a@example.org", "b@example.org", "s", "text", "p.gif", "GIF89a", 6,
                                            "image/gif"),
              1);
    q = queue().substr(second);
    EXPECT_TRUE(has(q, "Content-Type: image/gif; name=\"p.gif\"\n")) << q;
    EXPECT_TRUE(has(q, "\nR0lGODlh\n")) << q;
    // The closing boundary, with two dashes at its end as well, tells a mail program that no
    // further part follows. Its hex digits are not known beforehand, hence the pattern.
    EXPECT_TRUE(std::regex_search(q, std::regex("\n--[0-9a-f]+--\n"))) << q;
    EXPECT_EQ(email_message("a@example.org", "b@example.org", "plain again", "x"), 1);
    EXPECT_TRUE(has(queue(), "Subject: plain again\n"));
}

TEST_F(EmailCompose, ManagerNoticesNeedTheManagerAddress) {
    EXPECT_EQ(email_manager("subject", "text"), 0);
    EXPECT_FALSE(ktest::file_exists(dir.file("work/email.que")));
    ini_set_by_name("manager", "boss@example.org");
    ini_apply();
    ASSERT_TRUE(ktest::write_file(dir.file("crash.log"), "trace"));
    EXPECT_EQ(email_manager_with_file("Error", "It stopped.", dir.file("crash.log").c_str()), 1);
    const std::string q = queue();
    // With email_from not set in this test, the manager's address serves as the sender too. In the
    // notice test above, the configured sender is used instead.
    EXPECT_TRUE(has(q, "From: boss@example.org\nTo: boss@example.org\n")) << q;
    EXPECT_TRUE(has(q, "\nSubject: Error\n")) << q;
    EXPECT_TRUE(has(q, "It stopped.")) << q;
    EXPECT_TRUE(has(q, "filename=\"crash.log\"")) << q;
}

} // namespace
