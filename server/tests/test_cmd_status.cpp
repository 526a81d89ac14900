// The log viewer's excerpt and choices, and the group text of the user list,
// in process.
#include "cmd_admin.h"
#include "cmd_status.h"

#include "cmd.h"
#include "common.h"
#include "uinfo.h"
#include "user_pgroups.h"

#include <gtest/gtest.h>
#include <string>

#include "testsupport.h"
#include "user_fixture.h"

namespace {

std::string excerpt(const std::string& path, int64_t bytes, const char* search, int html = 0) {
    hclear();
    cmd_show_file_search(nullptr, path.c_str(), bytes, search, html);
    return cmd_get_hbuf();
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(LogChoices, SizeAndName) {
    const struct {
        const char* text;
        int kb;
    } sizes[] = {{"", 10}, {"0", 10}, {"1", 1}, {"200", 200}, {"10240", 10240}, {"10241", 10240},
                 {"99999999999", 10240}, {"-5", 1}, {"x", 10}};
    for (const auto& s : sizes) EXPECT_EQ(cmd_log_size_kb(s.text), s.kb) << s.text;
    const struct {
        const char *name2, *name, *chosen;
    } names[] = {{"", "", "error.log"},          {"", "info.log", "info.log"},
                 {"debug.log", "info.log", "debug.log"}, {"../kestrumsvr.ini", "info.log", "error.log"},
                 {"", "..", "error.log"},        {"", "sub/info.log", "error.log"},
                 {"", "a\\b", "error.log"}};
    for (const auto& n : names) EXPECT_STREQ(cmd_log_name(n.name2, n.name), n.chosen) << n.name2 << n.name;
}

class LogExcerpt : public UserDataTest {};

TEST_F(LogExcerpt, WindowSearchAndEncoding) {
    // 3 KB of numbered lines: a 10 KB window shows every one, the first too.
    std::string text;
    for (int i = 0; i < 100; i++) text += stringf("line %03d of the log ABC\n", i);
    text += "<script>alert(1)</script>\n";
    const std::string path = dir.file("small.log");
    ktest::write_file(path, text);
    std::string all = excerpt(path, 10 * 1024, "");
    EXPECT_TRUE(has(all, "\r\nline 000 of the log ABC\r\n")) << all;
    EXPECT_TRUE(has(all, "line 099 of the log ABC\r\n"));
    EXPECT_TRUE(has(all, "Showing last 10,240 bytes of small.log matching search \"\"\r\n")) << all;
    EXPECT_TRUE(has(all, "[End of file (small.log)]\r\n"));
    EXPECT_FALSE(has(all, dir.path())) << "the data folder stays hidden";

    // A window smaller than the file starts after the first, partial line.
    std::string tail = excerpt(path, 100, "");
    EXPECT_FALSE(has(tail, "line 000"));
    EXPECT_TRUE(has(tail, "\r\nline 099 of the log ABC\r\n")) << tail;
    EXPECT_FALSE(has(tail, "\r\n of the log")) << tail;

    // The search ignores case.
    std::string found = excerpt(path, 10 * 1024, "LINE 05");
    EXPECT_TRUE(has(found, "line 050")) << found;
    EXPECT_FALSE(has(found, "line 049"));
    EXPECT_FALSE(has(found, "line 060"));

    // Lines of a page are encoded; plain text keeps them.
    EXPECT_TRUE(has(excerpt(path, 10 * 1024, "script", 1), "&lt;script&gt;"));
    EXPECT_FALSE(has(excerpt(path, 10 * 1024, "script", 1), "<script>"));
    EXPECT_TRUE(has(excerpt(path, 10 * 1024, "script", 0), "<script>alert(1)</script>\r\n"));

    std::string missing = excerpt(dir.file("none.log"), 1024, "");
    EXPECT_EQ(missing, "That file (none.log) does not exist\r\n");
}

TEST_F(LogExcerpt, GroupTextOfTheUserList) {
    uinfo* g = user_pgroup_find_or_create(5);
    ASSERT_NE(g, nullptr);
    uinfo_sets(g, field_display, "Staff");
    uinfo* u = uinfo_new();
    u->hid = 1;
    u->uid = 2;
    uinfo_sets(u, field_display, "Alice");
    const struct {
        int group;
        int admin;
        int group_root;
        const char* text;
    } cases[] = {
        {0, 0, 0, "None"}, {0, 1, 0, "None (Admin)"}, {5, 0, 0, "Staff"},
        {5, 1, 0, "Staff (Admin)"}, {5, 1, 1, "Staff"}, {9, 0, 0, "Alice"},
    };
    for (const auto& c : cases) {
        uinfo_seti(u, field_permissions, c.group);
        uinfo_setf(u, f_root, c.admin);
        uinfo_setf(g, f_root, c.group_root);
        EXPECT_STREQ(cmd_pgroup_text(u), c.text) << c.group << c.admin << c.group_root;
    }
    uinfo_free(u);
    user_pgroups_free();
}

} // namespace
