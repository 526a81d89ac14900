// The user-group edit page in a real browser: headless Chromium, driven
// through its WebDriver, logs the administrator in, opens the page of the
// group "team", unticks bob's receive box and saves; bob's entry in the
// group's member list no longer receives.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "browser_driver.h"
#include "server_cli.h"
#include "testsupport.h"

namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Opens the page of group 1 as the administrator, unticks bob's receive box and saves.
const char* const untick_py = R"(
try:
    tok = login("admin", "adminpw")
    d.get(base + "/kestrum?tok=%s&cmd=cmd_get_ugroup&ugid=1" % tok)
    # bob's row: the one whose hidden user id is 3.
    uid = d.find_element(By.XPATH, "//input[starts-with(@name,'c_uid_') and @value='3']")
    row = uid.get_attribute("name")[len("c_uid_"):]
    box = d.find_element(By.ID, "c_receive_" + row)
    print("receive_before", "on" if box.is_selected() else "off")
    box.click()
    d.find_element(By.ID, "save").click()
    # The saved page replaces this one; read the box only once it has.
    from selenium.webdriver.support.ui import WebDriverWait
    from selenium.webdriver.support import expected_conditions as EC
    replaced(box, 15)
    box = WebDriverWait(d, 15).until(EC.presence_of_element_located((By.ID, "c_receive_" + row)))
    print("receive_after", "on" if box.is_selected() else "off")
finally:
    d.quit()
)";

// Flags of bob (uid 3) in the member list of group 1; -1 when he is not in it.
int bob_flags(ktest::ServerRun& srv) {
    const std::string list = ktest::read_file(srv.dir.file("ugroups/u0xxxx/u0xx/1/members.txt"));
    for (const std::string& l : servercli::lines_of(list)) {
        int hid = 0, uid = 0, flags = 0;
        if (sscanf(l.c_str(), "%d:%d:%d:", &hid, &uid, &flags) == 3 && hid == 1 && uid == 3) return flags;
    }
    return -1;
}

TEST(UgroupInBrowser, AdministratorUnticksBobsReceiveBox) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(srv.start()) << srv.proc.out();
    ktest::write_file(srv.dir.file("users.txt"), "admin pass=adminpw\nalice pass=alicepw\nbob pass=bobpw\n");
    ktest::RunResult made = servercli::kestrum(srv, {"-setusers", srv.dir.file("users.txt")});
    ASSERT_TRUE(has(made.out, "Added 3 users")) << made.out << made.err;
    // "team" with bob receiving, saved as the desktop client would.
    ktest::RunResult saved = ktest::run_program(
        {"/usr/bin/curl", "-sS", "--max-time", "20", "-H", "Pragma: no-cache", "-d",
         "v1=2.5a&auth_user=admin&auth_pass=adminpw&cmd=cmd_ugroup_save&ugid=0&ugroup_name=team&"
         "mv_1=1:3:011110000:Bob",
         srv.url("/kestrum")});
    ASSERT_TRUE(has(saved.out, "result success")) << saved.out << saved.err;
    ASSERT_EQ(bob_flags(srv) & 1, 1);

    ktest::RunResult r = browser::run(untick_py, srv.url(""));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_EQ(browser::finding(r.out, "receive_before"), "on") << r.out;
    EXPECT_EQ(browser::finding(r.out, "receive_after"), "off") << r.out;
    const int flags = bob_flags(srv);
    EXPECT_EQ(flags & 1, 0) << "bob still receives";
    EXPECT_EQ(flags & ~1, 2 | 4 | 8) << "his other rights stay";
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

} // namespace
