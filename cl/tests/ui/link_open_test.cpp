// The text views' three link commands: which links are asked about, which
// reach the shell and in which form, and that each queued opening keeps its
// own link.
#include "app.h"
#include "core/controller.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "forms/linkopen.h"
#include "forms/modal.h"
#include "net/deferred.h"
#include "platform/fake/shell_fake.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace cl;

namespace {

// Sends links through the three commands and checks two records: the questions that reached the
// modal hook and the addresses that reached the fake shell. A command only queues its opening, so
// a test looks at the shell after Drain has run the pending calls. The hook, the shell, the login
// flag and the preference are global, so the fixture sets them up and puts them back around each
// test.
enum Path { kClick, kNewWindow, kExistingWindow };

class LinkOpen : public testing::Test {
protected:
    void SetUp() override {
        cltest::TestApp();
        platform::set_shell(&shell);
        // Every modal question gets the current answer, but only those of kind "openlink" are
        // recorded. An answer of 1 lets the opening go on and 0 refuses it.
        SetModalHook([this](const ModalQuestion& q) {
            if (q.kind == "openlink") asked.push_back(q.text);
            return ModalAnswer{answer, ""};
        });
    }
    // The hook captures this fixture and the shell is one of its members, so both are detached
    // before the fixture dies. Draining keeps a queued opening from running in the next test.
    void TearDown() override {
        SetModalHook(nullptr);
        platform::set_shell(nullptr);
        TLogin::self().LoggedIn = false;
        Prefs().open_links_in_new_window = false;
        Drain();
    }
    static void Command(Path path, const std::string& link) {
        switch (path) {
        case kClick: TLogin::LinkClicked(link); break;
        case kNewWindow: TLogin::LinkNewWindow(link); break;
        case kExistingWindow: TLogin::LinkExistingWindow(link); break;
        }
    }
    // Loops on the count instead of calling once, so calls queued while draining run too.
    static void Drain() {
        while (TLogin::PendingCallsCount() > 0) TLogin::PendingCallsTimerCall();
    }
    platform::FakeShell shell;
    std::vector<std::string> asked;
    int answer = 1;
};

}  // namespace

TEST_F(LinkOpen, EveryPathAsksAndOpensOnlyWebFtpAndMailLinks) {
    // A program is recognised by the end of the path, without the query: "run.desktop?x=1" is
    // asked about, while "index.php?f=a.exe" is not. Rows with answer 0 and no question still
    // open, which shows that no question was put.
    struct Row {
        Path path;
        const char* link;
        bool logged_in_new_window;  // logged in with open_links_in_new_window on
        int answer;
        const char* asked;   // the question's link, "" when none is asked
        const char* opened;  // what the shell gets, "" when nothing
    } rows[] = {
        // Only a link to a program file is asked about.
        {kClick, "http://127.0.0.1:9/a b", false, 1, "", "http://127.0.0.1:9/a%20b"},
        {kClick, "https://h/x", true, 1, "", "https://h/x"},
        {kClick, "www.a.org", false, 1, "", "http://www.a.org"},
        {kClick, "http://h/setup.exe", false, 0, "http://h/setup.exe", ""},
        {kClick, "http://h/run.desktop?x=1", false, 1, "http://h/run.desktop?x=1", "http://h/run.desktop?x=1"},
        {kClick, "http://h/notes.txt", false, 0, "", "http://h/notes.txt"},
        {kClick, "http://h/index.php?f=a.exe", false, 0, "", "http://h/index.php?f=a.exe"},
        {kClick, "file:///etc/passwd", false, 1, "", ""},
        {kClick, "C:\\x\\y.exe", true, 1, "", ""},
        {kNewWindow, "mailto:a@b.exe", false, 0, "", "mailto:a@b.exe"},
        // Not of the web kind: the new window falls back to the default action.
        {kNewWindow, "ftp.a.org/'x'", false, 1, "", "ftp://ftp.a.org/%27x%27"},
        {kNewWindow, "ftp://h/tool.sh", false, 0, "ftp://h/tool.sh", ""},
        {kNewWindow, "javascript:alert(1)", false, 1, "", ""},
        {kExistingWindow, "\\\\server\\share\\run.exe", false, 1, "", ""},
        {kExistingWindow, "http://h/\"q\"", false, 1, "", "http://h/%22q%22"},
        {kExistingWindow, "https://h/a.jar", false, 0, "https://h/a.jar", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.path) + " " + r.link);
        asked.clear();
        shell.opened.clear();
        answer = r.answer;
        // One flag drives both settings, so a row runs with both on or both off.
        TLogin::self().LoggedIn = r.logged_in_new_window;
        Prefs().open_links_in_new_window = r.logged_in_new_window;
        Command(r.path, r.link);
        // The opening waits for the queue, after the click.
        EXPECT_TRUE(shell.opened.empty());
        Drain();
        // An empty string in the row stands for an empty list, not for a list holding one empty
        // string.
        EXPECT_EQ(asked, *r.asked ? std::vector<std::string>{r.asked} : std::vector<std::string>{});
        EXPECT_EQ(shell.opened, *r.opened ? std::vector<std::string>{r.opened} : std::vector<std::string>{});
    }
}

TEST_F(LinkOpen, QuickCommandsOpenEachTheirOwnLink) {
    TLogin::LinkClicked("http://h/one");
    TLogin::LinkExistingWindow("http://h/two");
    TLogin::LinkNewWindow("http://h/three");
    Drain();
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"http://h/one", "http://h/two", "http://h/three"}));
}

TEST_F(LinkOpen, AProgramLinkIsNeitherAskedNorOpenedWhileAModalDialogShows) {
    // The flag is set by hand and stays on through Drain, since the openings run there. The answer
    // is still 1, so a question, had it been asked, would have let the program link open.
    showing_modal = true;
    TLogin::LinkClicked("http://h/setup.exe");
    TLogin::LinkClicked("http://h/");
    Drain();
    showing_modal = false;
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(shell.opened, std::vector<std::string>{"http://h/"}) << "a plain link needs no question";
}
