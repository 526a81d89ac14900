// The error texts of the browser's forms on a real server: a refused group or
// chat-room form comes back with its error alone (nothing told as made,
// nothing stored), and a text that quotes what was typed is encoded once, so
// that a quote or an angle bracket shows as itself.
#include <gtest/gtest.h>

#include <string>

#include "group_fixture.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FormErrorTexts : public GroupServerTest {};

TEST_F(FormErrorTexts, RefusedGroupOrRoomFormShowsItsErrorAlone) {
    start();
    struct Case {
        const char* cmd;
        const char* title; // URL-encoded
        const char* error;
        const char* success;
    } cases[] = {
        {"r_newgroup", "a", "Invalid group title", "Create new group succeeded"},
        {"r_newgroup", "ab%22c", "Invalid group title", "Create new group succeeded"},
        {"r_newchat", "a", "Invalid group title", "Create new chat room succeeded"},
        {"r_newchat", "ab%3Cc", "Invalid group title", "Create new chat room succeeded"},
    };
    const size_t before = size("groups.dat");
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cmd) + " " + k.title);
        const std::string page =
            browser("alice", std::string("cmd=") + k.cmd + "&gid=&title=" + k.title + "&days=30&defaultpost=on");
        EXPECT_TRUE(has(page, k.error)) << page;
        EXPECT_FALSE(has(page, k.success)) << page;
        EXPECT_FALSE(has(page, "succeeded")) << page;
    }
    EXPECT_EQ(size("groups.dat"), before) << "no group stored";
    // A sound form still tells of its success.
    for (const char* cmd : {"r_newgroup", "r_newchat"}) {
        const std::string page = browser("alice", std::string("cmd=") + cmd + "&gid=&title=Garden+" + cmd +
                                                      "&days=30&defaultpost=on");
        EXPECT_TRUE(has(page, "succeeded")) << page;
        EXPECT_FALSE(has(page, "Invalid group title")) << page;
    }
    EXPECT_GT(size("groups.dat"), before);
}

TEST_F(FormErrorTexts, TypedTextInAnErrorIsEncodedOnce) {
    start();
    struct Case {
        const char* form;
        const char* shown; // as the page holds it
    } cases[] = {
        {"cmd=r_newuser&user=carol&pass=abcd&pass2=abcd&display=Ca%22rol", "Invalid display name (Ca&quot;rol)"},
        {"cmd=r_newuser&user=carol&pass=abcd&pass2=abcd&display=Ca%3Crol", "Invalid display name (Ca&lt;rol)"},
        {"cmd=r_newuser&user=car%3Col&pass=abcd&pass2=abcd&display=Carol", "Invalid user name (car&lt;ol)"},
        {"auth_user=admin&auth_pass=adminpw&become_user=ca%22r", "Can not become non-existant user (ca&quot;r)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.form);
        const std::string page = post(k.form);
        EXPECT_TRUE(has(page, k.shown)) << page;
        EXPECT_FALSE(has(page, "&amp;quot;") || has(page, "&amp;lt;") || has(page, "&amp;gt;")) << page;
    }
}

} // namespace
