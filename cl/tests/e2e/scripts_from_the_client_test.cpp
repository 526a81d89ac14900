// Texts in five scripts typed into the real client's windows, logged in to a
// real server: each window shows them as typed (a screenshot each) and the
// web pages show them as typed, as the browser gets them.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const char* const kTexts[] = {"Grüße aus Köln", "Привет мир", "你好世界", "🙂 emoji", "café"};

std::string MissingTool() {
    return e2e::missing_tool(
        {"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import", "xprop", "timeout", "curl", "xclip", "xmodmap"});
}

}  // namespace

TEST(E2E, ChatLinesInEveryScript) {
    const std::string missing = MissingTool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("chat_in_every_script.sh", shots);
    EXPECT_NE(r.out.find("screenshot: " + shots + "/room.png"), std::string::npos);
    const std::string transcript = ktest::read_file(shots + "/t.txt");
    for (const char* t : kTexts)
        EXPECT_NE(transcript.find(std::string("Ann : ") + t + "\r\n"), std::string::npos) << t << "\n" << transcript;
    const std::string page = ktest::read_file(shots + "/room-page.html");
    for (const char* t : kTexts)
        EXPECT_NE(page.find(std::string("<span class=\"message\">") + t + "</span>"), std::string::npos) << t << "\n" << page;
    EXPECT_EQ(page.find("\xEF\xBF\xBD"), std::string::npos) << page;
}

TEST(E2E, AccountNameInEveryScript) {
    const std::string missing = MissingTool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_accounts true\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    // A word of every script, within the display name's 50 bytes.
    const std::string name = "Grüße Привет 你好 🙂 café";
    const std::string shots = e2e::shots_folder();
    auto r = e2e::run_script("name_in_every_script.sh", {ktest::bin_dir(), ann.data.path(), shots, ann.port(), name});
    std::cout << r.out;
    EXPECT_FALSE(r.timed_out) << r.err;
    EXPECT_EQ(r.status, 0) << r.err << ktest::read_file(shots + "/client.err");
    for (const char* shot : {"account.png", "main.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    EXPECT_EQ(ktest::read_file(shots + "/title.txt"), "Kestrum - " + name + "\n");
    const std::string page = ktest::read_file(shots + "/carol-page.html");
    EXPECT_NE(page.find(">" + name + "<"), std::string::npos) << page;
    EXPECT_EQ(page.find("\xEF\xBF\xBD"), std::string::npos) << page;
}

TEST(E2E, DiscussionPostAndReplyInEveryScript) {
    const std::string missing = MissingTool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann;
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("discussion_in_every_script.sh", shots, std::chrono::seconds(180));
    auto file = [&](const char* name) { return ktest::read_file(shots + "/" + name); };
    for (const char* shot : {"compose.png", "article.png", "reply.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string subject = "Grüße, Привет, 你好 🙂 café";
    const std::string answer = "Antwort: Grüße, Привет, 你好 🙂 café";
    EXPECT_EQ(file("compose.title"), "Compose new message for Garden Club - " + subject + "\n");
    EXPECT_EQ(file("reply.title"), "Compose new message for Garden Club - Re: " + subject + "\n");
    // The answer's box holds the quoted lines as the article has them.
    const std::string reply = file("reply.txt");
    for (const char* t : kTexts) EXPECT_NE(reply.find(std::string(">") + t + "\n"), std::string::npos) << t << "\n" << reply;

    // The web pages, as bob's browser gets them.
    const std::string article = file("item3.html"), answered = file("item4.html");
    EXPECT_NE(article.find(">" + subject + "<"), std::string::npos) << article;
    // Each line of the article ends in a line break of the page.
    for (const char* t : kTexts) {
        EXPECT_NE(article.find(std::string(t) + "<br>"), std::string::npos) << t << "\n" << article;
        EXPECT_NE(answered.find(std::string("&gt;") + t + "<br>"), std::string::npos) << t << "\n" << answered;
    }
    EXPECT_NE(answered.find(">Re: " + subject + "<"), std::string::npos) << answered;
    EXPECT_NE(answered.find("<br>" + answer + "<br>"), std::string::npos) << answered;
    for (const std::string& page : {article, answered}) EXPECT_EQ(page.find("\xEF\xBF\xBD"), std::string::npos) << page;
}
