// Result pages and command links, rendered from the shipped template sets
// into the reply buffer.
#include "cmd.h"

#include "cgilib.h"
#include "chan.h"
#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "ini.h"
#include "lib.h"
#include "mivra.h"
#include "tpl.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "page_fixture.h"
#include "testsupport.h"

namespace {

using pagetest::contains;

chan* login_page_chan = nullptr;
// Counts calls of fake_login_page; tests set it to 0 themselves before each request.
int login_pages = 0;
// Installed as the login_page source. The count tells whether cmd_request_error chose the login
// page or its own error page.
void fake_login_page(chan* c) {
    login_page_chan = c;
    login_pages++;
    hprint("LOGIN PAGE");
}

// The arguments of the last keep_frame call joined into one text: the two flags as digits, the
// page after logout, a bar and dot_top. "01abc|" means not hidden, new window, page abc and an
// empty dot_top.
std::string frame_seen;
// Every user has show_menu on and any other preference off, so the menu frame can only be missing
// because the request hid it.
int pref_on(int, const char* pref) { return std::string(pref) == "show_menu"; }
long keep_frame(chan*, int hide, int new_window, const char* after_logout, const char* dot_top, const char*,
                const char*) {
    frame_seen = std::to_string(hide) + std::to_string(new_window) + after_logout + "|" + dot_top;
    return 0;
}

// Host 7 is the one remote host with an address; for any other the prefix is empty.
const char* far_prefix(int hid) { return hid == 7 ? "http://far.example:81/kestrum" : ""; }

// Renders pages from a copy of the shipped templates in the test's directory. The base class gives
// the channel, body() for the text produced and reset() for a fresh start. reset() also goes back
// to the browser form, so client(true) has to be called again after it.
class ResultPages : public pagetest::PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        pagetest::copy_template_sets(dir);
    }
};

// The desktop client reads these lines; a failure is never replaced by a page override.
TEST_F(ResultPages, DesktopClientGetsReplyLines) {
    struct Case {
        int ok;
        // A reply line ends at its line break, so the text is escaped: the last row's line feed
        // becomes \n, its colon \c and its bar \b, each written with a backslash, and the message
        // stays on one line.
        const char* text;
        const char* override_page;
        const char* expected;
    } cases[] = {
        {1, "OK", "", "result success\r\nmessage OK\r\n"},
        {0, "No such user", "", "result failure\r\nmessage No such user\r\n"},
        {0, "No such user", "close.htm", "result failure\r\nmessage No such user\r\n"},
        {1, "OK", "close.htm", "result success\r\n"},
        {1, "two\nlines: a|b", "", "result success\r\nmessage two\\nlines\\c a\\bb\r\n"},
    };
    for (const Case& k : cases) {
        reset();
        client(true);
        // With close.htm a success gives the result line alone, without the message. The same
        // override on a failure has no effect, so the client still learns the reason.
        if (k.override_page[0]) tpl_set_override(k.override_page);
        cmd_ok2(k.ok, k.text);
        EXPECT_EQ(body(), k.expected) << k.text << " / " << k.override_page;
    }
}

TEST_F(ResultPages, AdministrationModeWritesPlainLines) {
    struct Case {
        int ok;
        const char* expected;
    } cases[] = {{1, "+OK abc\n"}, {0, "-ERROR abc\n"}};
    for (const Case& k : cases) {
        reset();
        // This mode is a global flag and is set again after each reset.
        is_admin_cmd = 1;
        cmd_ok2(k.ok, "abc");
        EXPECT_EQ(body(), k.expected);
    }
    // Formatted results are cut at 4998 characters.
    reset();
    is_admin_cmd = 1;
    cmd_okf(1, "%s", std::string(6000, 'x').c_str());
    // The prefix and the line end are added outside the cut, so the whole line has 4 + 4998 + 1 =
    // 5003 characters.
    EXPECT_EQ(body(), "+OK " + std::string(4998, 'x') + "\n");
    reset();
    is_admin_cmd = 1;
    cmd_ok_lang(0, "Invalid Request");
    EXPECT_EQ(body(), "-ERROR Invalid Request\n");
}

TEST_F(ResultPages, BrowserPageFiltersScriptAndHonoursOverride) {
    // The opening and closing tags differ in case on purpose: the filter has to find them however
    // they are written.
    cmd_ok2(0, "bad <SCRIPT>alert(1)</script>");
    std::string page = body();
    EXPECT_TRUE(contains(page, "<!DOCTYPE html>")) << page;
    // The notice takes the place of the text, so the script's content does not reach the page
    // either.
    EXPECT_TRUE(contains(page, "script not allowed in template variables.")) << page;
    EXPECT_FALSE(contains(page, "alert(1)")) << page;
    EXPECT_EQ(tpl_get("is_validated_message"), std::string("true"));

    reset();
    tpl_set_override("blank.htm");
    cmd_ok2(1, "fine");
    // On success the override page is the whole answer and the text "fine" appears nowhere.
    EXPECT_EQ(body(), "<html></html>\n");

    // Outside text is encoded where the page places it.
    reset();
    cmd_ok2(1, "a < b & c");
    EXPECT_TRUE(contains(body(), "a &lt; b &amp; c")) << body();
}

TEST_F(ResultPages, CloseAndErrorPages) {
    client(true);
    // For the desktop client this gives the same two lines as cmd_ok2, after filling in the
    // format.
    cmd_ok_close(0, "gone %d", 5);
    EXPECT_EQ(body(), "result failure\r\nmessage gone 5\r\n");
    reset();
    // In a browser the text becomes the title of a page that closes its own window.
    cmd_ok_close(1, "%s", "Saved");
    EXPECT_TRUE(contains(body(), "<title>Saved</title>")) << body();
    EXPECT_TRUE(contains(body(), "window.close()"));
    reset();
    cmd_error("broken %s", "store");
    EXPECT_TRUE(contains(body(), "<p>broken store</p>")) << body();
    reset();
    cmd_close();
    EXPECT_TRUE(contains(body(), "window.close();")) << body();
}

TEST_F(ResultPages, FailedDownloadFlagsTheClient) {
    client(true);
    cmd_file_failed("That attachment has been deleted");
    EXPECT_EQ(is_failed_file_download, 1);
    EXPECT_EQ(body(), "result failure\r\nmessage That attachment has been deleted\r\n");
    reset();
    // Cleared by hand, so that a 1 afterwards could only come from the second call. A browser's
    // failed download has to leave the flag alone.
    is_failed_file_download = 0;
    cmd_file_failed("gone");
    EXPECT_EQ(is_failed_file_download, 0);
}

TEST_F(ResultPages, LocalCheckRefusesUsersOfOtherHosts) {
    is_admin_cmd = 1;
    cur_hid = host_id();
    // A local user passes with 1 and nothing is written, so the caller can go on to print its own
    // reply.
    EXPECT_EQ(local_check(), 1);
    EXPECT_EQ(body(), "");
    cur_hid = host_id() + 6;
    // local_check writes the refusal itself, so a caller that gets 0 only has to stop; printing
    // more would add a second answer.
    EXPECT_EQ(local_check(), 0);
    EXPECT_EQ(body(), "-ERROR You must be a Local user to do that\n");
}

TEST_F(ResultPages, CommandLinks) {
    ncpy(cur_token, "1_2_3_99", 4999);
    const std::string prog = mivra_iprogram();
    tpl_set_cmd("a", "cmd_friends", "&gid=%d", 4);
    EXPECT_EQ(tpl_get("a"), prog + "?tok=1_2_3_99&cmd=cmd_friends&gid=4");
    // The file name becomes part of the path, so the question mark, slash and backslash in it turn
    // into underscores. Left in, the question mark would start the query early and the slash would
    // add a path step.
    tpl_set_cmd_fname("f", "my?re/port\\x.txt", "cmd_read_file", "&fid=%d", 9);
    EXPECT_EQ(tpl_get("f"), prog + "/my_re_port_x.txt?tok=1_2_3_99&cmd=cmd_read_file&fid=9");
    EXPECT_EQ(tpl_set_cmd2(host_id(), "h", "todo", "%s", ""), 1);
    EXPECT_EQ(tpl_get("h"), prog + "?tok=1_2_3_99&cmd=todo");
    // Without a source for host addresses the call returns 0 and still sets the variable, to a
    // link that lacks its front part. The return value is what tells a caller that the link leads
    // nowhere.
    EXPECT_EQ(tpl_set_cmd2(7, "r", "todo", "%s", ""), 0); // no host table yet
    EXPECT_EQ(tpl_get("r"), std::string("?tok=1_2_3_99&cmd=todo"));

    // The empty braces leave all the other sources null, so just the host prefix is supplied.
    cmd_page_sources src{};
    src.host_prefix = far_prefix;
    cmd_page_set_sources(&src);
    EXPECT_EQ(tpl_set_cmd2(7, "r", "todo", "&x=%s", "y"), 1);
    EXPECT_EQ(tpl_get("r"), std::string("http://far.example:81/kestrum?tok=1_2_3_99&cmd=todo&x=y"));
    char bf[5000];
    EXPECT_EQ(std::string(cmd_ref2(bf, 7, "ft_search", "%s", "")), "http://far.example:81/kestrum?tok=1_2_3_99&cmd=ft_search");

    is_admin_cmd = 1; // no token in the administrator's links, except cmd_ref
    tpl_set_cmd("a", "cmd_status", "&n=%d", 1);
    EXPECT_EQ(tpl_get("a"), std::string("admin?cmd=cmd_status&n=1"));
    EXPECT_EQ(std::string(cmd_ref(bf, "cmd_status", "%s", "")), prog + "?tok=1_2_3_99&cmd=cmd_status");

    // The name is encoded twice in different ways: for a query in the address, where a blank
    // becomes + and < becomes %3C, and for HTML in the visible text, where < becomes &lt;.
    EXPECT_EQ(std::string(user_href(1, 5, "Ann <B> Lee")),
              "<a href=\"" + prog + "?tok=1_2_3_99&cmd=user_list&hid=1&uid=5&display=Ann+%3CB%3E+Lee\">Ann &lt;B&gt; Lee</a>");
}

// Characters that do not fit a window name become x byte by byte, so the two UTF-8 bytes of one
// letter give "xx". Certain names, such as menu and main_frame2, come back with an underscore
// added, while menu2 is unchanged: the whole name decides, not its beginning or a digit at its
// end.
TEST_F(ResultPages, WindowNames) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"main_frame", "main_frame_"}, {"a b.c", "axbxc"}, {"menu", "menu_"}, {"menu2", "menu2"},
        {"mivra", "mivra_"},           {"", ""},           {"\xc3\x9cn", "xxn"}, {"main_frame2", "main_frame2_"},
    };
    for (const Case& k : cases) EXPECT_EQ(std::string(cmd_winname(k.text)), k.expected) << k.text;
}

// The login page is for a bare visit: no path, and at most a language, a template or a logout in
// the query. A path or a cmd means that something definite was asked for, and the answer is the
// error page. The row "lang=French&cmd=x" shows that one cmd outweighs the harmless fields beside
// it.
TEST_F(ResultPages, RequestWithoutSessionShowsLoginOrErrorPage) {
    cmd_page_sources src{};
    src.login_page = fake_login_page;
    cmd_page_set_sources(&src);
    struct Case {
        const char* path;
        const char* query;
        bool login;
    } cases[] = {
        {"", "", true},         {"", "lang=French", true},   {"", "template=Blue&lang=French", true},
        {"", "cmd_logout=Logout&tok=1_2_3", true},          {"x.htm", "", false},
        {"", "cmd=s_info", false}, {"", "lang=French&cmd=x", false},
    };
    for (const Case& k : cases) {
        reset();
        login_pages = 0;
        ncpy(chan_head_space(c.get())->path, k.path, 199);
        query_decode(k.query);
        cmd_request_error(c.get());
        EXPECT_EQ(login_pages, k.login ? 1 : 0) << k.path << "?" << k.query;
        if (!k.login) {
            EXPECT_TRUE(contains(body(), "Invalid Request")) << body();
        }
    }
    // The client gets reply lines.
    reset();
    client(true);
    query_decode("cmd=s_info");
    cmd_request_error(c.get());
    EXPECT_EQ(body(), "result failure\r\nmessage Invalid Request\r\n");
}

TEST_F(ResultPages, RequestErrorPageListsTheRequestWithSecretsMasked) {
    tpl_init(); // the request decoder's rows reach the page through the template layer
    ncpy(chan_head_space(c.get())->path, "cgi/x", 199);
    // The note is decoded to <b> by query_decode and encoded once for the page as &lt;b&gt;. The
    // password field keeps its row out of sight by value: hunter2 must not appear anywhere in the
    // page.
    query_decode("cmd=nothing&pwd=hunter2&note=%3Cb%3E");
    cmd_request_error(c.get());
    std::string page = body();
    EXPECT_TRUE(contains(page, "<td>Request File</td><td>cgi/x</td>")) << page;
    EXPECT_TRUE(contains(page, "<td>Query</td><td>cmd</td><td>nothing</td>")) << page;
    EXPECT_TRUE(contains(page, "<td>note</td><td>&lt;b&gt;</td>")) << page;
    EXPECT_FALSE(contains(page, "hunter2")) << page;
    tpl_exit();
}

TEST_F(ResultPages, MainFrameKeepsTheCallersChoices) {
    cmd_page_sources src{};
    src.user_pref_true = pref_on;
    src.loggedin_set_frame = keep_frame;
    cmd_page_set_sources(&src);
    int user = 1;
    c->uinfo = &user; // a logged-in user on the channel
    cur_hid = host_id();
    cur_uid = 3;
    cur_display = "Ann";
    ncpy(cur_token, "1_3_2", 4999);
    // Emptied so that the value checked later is known to come from this request.
    frame_seen.clear();
    query_decode(("new_window=1&after_logout_page=" + std::string(300, 'p') + "&window_title=Mine").c_str());
    cmd_main_frame();
    std::string page = body();
    EXPECT_TRUE(contains(page, "<title>Mine</title>")) << page;
    EXPECT_TRUE(contains(page, "name=\"menu\"")) << page; // show_menu on, not hidden
    EXPECT_TRUE(contains(page, "cmd=r_popup_sub&amp;tok=1_3_2")) << page;
    // No hiding, a new window, and the page after logout cut from 300 to 199 characters; nothing
    // follows the bar because dot_top is empty.
    EXPECT_EQ(frame_seen, "01" + std::string(199, 'p') + "|");
    EXPECT_EQ(tpl_get("page_no_cache"), std::string(""));

    reset();
    query_decode("hide_menu_and_friends=1");
    cmd_main_frame();
    EXPECT_FALSE(contains(body(), "name=\"menu\"")) << body();
    // Now the hide flag is 1, and new_window is 0 because this request does not name it.
    EXPECT_EQ(frame_seen.substr(0, 2), "10");
    // user lives on this function's stack, so the channel must not keep its address until the
    // fixture is torn down.
    c->uinfo = nullptr;
}

// Every shipped page renders whole: no directive, variable or phrase left
// over; the desktop-client pages give reply lines only.
TEST_F(ResultPages, ShippedPagesRender) {
    const char* web[] = {"ok.htm",      "not_ok.htm", "okclose.htm", "close.htm",   "error.htm", "request_error.htm",
                         "relogin.htm", "login.htm",  "toomuch.htm", "toomany.htm", "badip.htm", "main_frame.htm"};
    for (const char* page : web) {
        // Both values are rendered so that the pages are tried with the flag unset and set.
        for (const char* bad_token : {"", "true"}) {
            reset();
            tpl_set("bad_token", bad_token);
            tpl_set("message", "m");
            tpl_show(page);
            std::string text = body();
            // Searching backwards from position 0 can match only at the start, so nothing may come
            // before the doctype.
            EXPECT_EQ(text.rfind("<!DOCTYPE html>\n", 0), 0u) << page << ": " << text;
            EXPECT_TRUE(contains(text, "</html>")) << page;
            EXPECT_FALSE(contains(text, "||") || contains(text, "$$") || contains(text, "Unable to read")) << page << ": " << text;
        }
    }
    // Only these pages are also shown to the desktop client, so only they are held to the line
    // format.
    const char* client_pages[] = {"ok.htm",    "not_ok.htm",        "close.htm",  "okclose.htm",
                                  "error.htm", "request_error.htm", "relogin.htm"};
    for (const char* page : client_pages) {
        for (const char* flag : {"", "true"}) {
            reset();
            client(true);
            tpl_set("bad_token", flag);
            tpl_set("new_version_ref", flag);
            tpl_set("message", "m");
            tpl_show(page);
            std::string text = body();
            EXPECT_TRUE(text.rfind("result ", 0) == 0) << page << ": " << text;
            // Lines of a name, a blank and a value, each ended by CR LF.
            size_t at = 0;
            while (at < text.size()) {
                size_t end = text.find("\r\n", at);
                // This has to be an ASSERT: with npos, end + 2 would wrap round to 1 and the loop
                // would never finish.
                ASSERT_NE(end, std::string::npos) << page << ": " << text;
                std::string line = text.substr(at, end - at);
                EXPECT_NE(line.find(' '), std::string::npos) << page << ": [" << line << "]";
                // The search above stops only at CR LF, so a line feed inside the line means that
                // a template line ended without its CR.
                EXPECT_EQ(line.find('\n'), std::string::npos) << page;
                at = end + 2;
            }
        }
    }
}

TEST_F(ResultPages, CurrentUserTexts) {
    cmd_set_cur_user(host_id(), 12, "Ann");
    EXPECT_EQ(cmd_cur_uid(), 12);
    EXPECT_EQ(cmd_cur_hid(), host_id());
    char bf[5000];
    // The form is the name, then the uid with the host's name, then host id and uid joined by a
    // colon.
    EXPECT_EQ(std::string(cmd_cur_user(bf)), "Ann (12-localhost " + std::to_string(host_id()) + ":12)");
    // The uid 12 on this very host is not enough; without a user record the local uid is 0 and the
    // full name is empty.
    EXPECT_EQ(cmd_cur_local_uid(), 0); // no record
    EXPECT_EQ(std::string(cmd_cur_full_user_name(bf)), "");
}

} // namespace
