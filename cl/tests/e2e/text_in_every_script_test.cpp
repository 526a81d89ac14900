// A real MivraClient logged in as ann receives five messages from the web,
// each in its own script; the readers show them as typed (their text as a
// person copies it, and a screenshot each); the answer quotes one and adds
// a line in every script, and bob's page in the browser shows it as typed.
// Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

const char* const kTexts[] = {"Grüße aus Köln", "Привет мир", "你好世界", "🙂 emoji", "café"};

bool Broken(const std::string& s) { return s.find("\xEF\xBF\xBD") != std::string::npos || s.find('?') != std::string::npos; }

}  // namespace

TEST(E2E, TextInEveryScript) {
    const std::string missing = e2e::missing_tool({"xvfb-run", "Xvfb", "xauth", "openbox", "xdotool", "import",
                                                   "xprop", "timeout", "curl", "xclip", "xmodmap"});
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("text_in_every_script.sh", shots, std::chrono::seconds(240));
    auto file = [&](const std::string& name) { return ktest::read_file(shots + "/" + name); };
    EXPECT_NE(r.out.find("screenshot: " + shots + "/list.png"), std::string::npos);

    std::set<std::string> seen;
    for (int n = 0; n < 5; n++) {
        SCOPED_TRACE(n);
        EXPECT_NE(r.out.find("screenshot: " + shots + "/reader-" + std::to_string(n) + ".png"), std::string::npos);
        EXPECT_EQ(file("reader-" + std::to_string(n) + ".title"), "Message from Bob\n");
        // The text as copied, without the line end the text box adds at its end.
        std::string shown = file("reader-" + std::to_string(n) + ".txt");
        if (!shown.empty() && shown.back() == '\n') shown.pop_back();
        for (const char* t : kTexts)
            if (shown == t) seen.insert(t);
        EXPECT_FALSE(Broken(shown)) << shown;
    }
    EXPECT_EQ(seen.size(), 5u) << "each reader shows its text exactly";

    // The answer quotes the last reader's text and holds the typed line, in
    // the window and on bob's page as his browser gets it.
    std::string quoted = file("reader-4.txt");
    if (!quoted.empty() && quoted.back() == '\n') quoted.pop_back();
    const std::string typed = "Antwort: Grüße, Привет, 你好 🙂 café";
    const std::string answer = file("answer.txt");
    EXPECT_NE(answer.find("\n>" + quoted + "\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\n" + typed), std::string::npos) << answer;
    EXPECT_FALSE(Broken(answer)) << answer;
    const std::string page = file("bob-page.html");
    EXPECT_NE(page.find("<h2 id=\"subject\">Re: " + quoted + "</h2>"), std::string::npos) << page;
    EXPECT_NE(page.find("\n&gt;" + quoted + "\n"), std::string::npos) << page;
    EXPECT_NE(page.find("\n" + typed + "</pre>"), std::string::npos) << page;
    EXPECT_EQ(page.find("\xEF\xBF\xBD"), std::string::npos) << page;
}
