// The administrator's pages in a real browser: reached by clicks from the
// menu, their forms saved, and a log line with markup shown as text.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "browser_driver.h"
#include "testsupport.h"
#include "user_fixture.h"

namespace {

// Runs Python browser scripts against a freshly started server and checks both what the pages
// showed and what ended up in the server's files. Each test starts its own server with users, puts
// the shared helpers in front of one script and hands the joined text to the browser runner with
// the server's address. The scripts judge nothing themselves: they print a name and a value per
// line, and the test looks values up by that name, so the two sides must agree on the names. Data
// files are read while the server is still running, so a save has to reach the disk without
// waiting for shutdown. The server is stopped last, and its output is then searched for sanitizer
// reports.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Helpers of the scripts below: press a button and wait for the next page,
// the page's text, and a page of the administration menu opened by its link.
const char* const menu_py = R"(
def press(element):
    page = d.find_element(By.TAG_NAME, "html")
    element.click()
    replaced(page, 30)
def body():
    return d.find_element(By.TAG_NAME, "body").text.replace("\n", "|")
def from_menu(tok, link):
    # The quick menu opens the page in the main frame, here a window of its own.
    # The window the last link opened goes, so that the next link opens one afresh.
    for h in d.window_handles[1:]:
        d.switch_to.window(h)
        d.close()
    d.switch_to.window(d.window_handles[0])
    d.get(base + "/kestrum?tok=" + tok + "&cmd=quick_menu")
    before = set(d.window_handles)
    d.find_element(By.ID, link).click()
    from selenium.webdriver.support.ui import WebDriverWait
    WebDriverWait(d, 30).until(lambda _: len(set(d.window_handles) - before) == 1)
    d.switch_to.window((set(d.window_handles) - before).pop())
    WebDriverWait(d, 30).until(lambda _: d.find_elements(By.TAG_NAME, "h1"))
)";

// Goes through five pages in one login, each reached afresh by from_menu. Values that may be empty
// are printed in brackets, so an empty field comes out as "[]" and not as a bare name. Line breaks
// in the log text become "|" because a finding takes one line. The search word "alert" has to
// occur in the log line the test plants, or the markup would not be on the page at all. The
// finally block closes the browser also when a step raises.
const char* const admin_py = R"(
try:
    tok = login("admin", "adminpw")

    from_menu(tok, "admin_pgroups")
    d.find_element(By.NAME, "c_name_0").send_keys("Staff")
    d.find_element(By.NAME, "c_quota_0").send_keys("5 MB")
    d.find_element(By.NAME, "c_default_0").click()
    d.find_element(By.NAME, "c_f_create_chats_0").click()
    press(d.find_element(By.ID, "save_pgroups"))
    print("pgroups_message", d.find_element(By.ID, "message").text)
    print("pgroups_names", ",".join(e.get_attribute("value") for e in d.find_elements(By.XPATH, "//input[starts-with(@name,'c_name_')]")))
    print("pgroups_heads", len(d.find_elements(By.XPATH, "//table[@id='pgroups']//tr[1]/th")))
    print("pgroups_ticked", d.find_element(By.NAME, "c_f_create_chats_0").is_selected())

    from_menu(tok, "admin_settings")
    p = d.find_element(By.ID, "smtp_pass")
    print("pass_value", "[" + p.get_attribute("value") + "]")
    print("pass_placeholder", p.get_attribute("placeholder"))
    m = d.find_element(By.ID, "max_chans")
    m.clear(); m.send_keys("900")
    press(d.find_element(By.ID, "save_config"))
    print("settings_message", d.find_element(By.ID, "message").text)
    print("settings_max_chans", d.find_element(By.ID, "max_chans").get_attribute("value"))

    from_menu(tok, "admin_logs")
    d.find_element(By.NAME, "log_search").send_keys("alert")
    press(d.find_element(By.ID, "show_log"))
    print("log_text", d.find_element(By.ID, "log_text").text.replace("\n", "|"))
    print("log_scripts", count_now(By.XPATH, "//pre[@id='log_text']//script"))
    print("log_alert", d.execute_script("return window.log_marked === 1 ? 'ran' : 'not run'"))

    from_menu(tok, "admin_fields")
    n = d.find_element(By.NAME, "name_city")
    n.clear(); n.send_keys("Town")
    press(d.find_element(By.ID, "save_fields"))
    print("fields_message", d.find_element(By.ID, "message").text)
    print("fields_city", d.find_element(By.NAME, "name_city").get_attribute("value"))

    from_menu(tok, "admin_status")
    print("status_text", d.find_element(By.ID, "status_text").text[:40])
finally:
    d.quit()
)";

// One script serves the whole test, so a page that fails early also costs the findings of the
// pages after it. Both the settings and the log line must be in place before the browser starts.
TEST(AdminInBrowser, PermissionGroupsSettingsLogsAndStatusFromTheMenu) {
    // A missing browser is a failure and not a skip. GTEST_FAIL returns from the test, so no
    // server is started in that case.
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    // The script signs in as admin with "adminpw", so the users and the password argument here
    // have to fit that login. The smtp_pass line gives the settings page a stored secret that it
    // must keep but not show.
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice"}, "pw", "smtp_pass s3cret\n"));
    {
        // A log line that carries markup.
        FILE* f = fopen(srv.dir.file("log/error.log").c_str(), "a");
        // Opened for appending, so what the server has already logged stays in front of the
        // planted line.
        ASSERT_NE(f, nullptr);
        // If the page let this through as markup, the script would set window.log_marked to 1,
        // which the browser script asks for afterwards. As text it leaves the variable unset.
        fputs("<script>window.log_marked = 1; alert(1)</script>\n", f);
        // Closing flushes the buffered line to the file; the log page could otherwise be read
        // before the line is there.
        fclose(f);
    }

    // Taken after the start and before the browser run, so a difference found later stems from the
    // time of the page visits and not from the setup.
    const std::string ini_before = ktest::read_file(srv.dir.file("kestrumsvr.ini"));
    // The helpers come first because the script calls press and from_menu, which Python must have
    // defined by then.
    ktest::RunResult r = browser::run(std::string(menu_py) + admin_py, srv.url(""));
    // These two stop the test at once: after a run that was cut short or failed, the findings
    // below would be incomplete and their mismatches misleading.
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_EQ(browser::finding(r.out, "pgroups_message"), "Permission Groups Successfully Saved") << r.out;
    // The names of the rows are joined by commas, so "Staff," means two rows: the saved group and
    // one with an empty name. A page without the empty row would give "Staff".
    EXPECT_EQ(browser::finding(r.out, "pgroups_names"), "Staff,") << r.out;
    // Python prints a boolean as "True", hence the capital letter.
    EXPECT_EQ(browser::finding(r.out, "pgroups_ticked"), "True") << r.out;
    // std::stoi throws when the finding is not a number, which also fails the test.
    EXPECT_GT(std::stoi(browser::finding(r.out, "pgroups_heads")), 10) << r.out;
    EXPECT_TRUE(has(ktest::read_file(srv.dir.file("permission_groups.dat")), "Staff"));

    EXPECT_EQ(browser::finding(r.out, "pass_value"), "[]") << r.out;
    // The field itself stays empty, so the placeholder is what tells the administrator that a
    // password exists.
    EXPECT_TRUE(has(browser::finding(r.out, "pass_placeholder"), "stored")) << r.out;
    EXPECT_EQ(browser::finding(r.out, "settings_message"), "Changes Saved") << r.out;
    EXPECT_EQ(browser::finding(r.out, "settings_max_chans"), "900") << r.out;
    const std::string ini = ktest::read_file(srv.dir.file("kestrumsvr.ini"));
    // The line breaks on both sides pin the whole line: "max_chans 9000" or a longer name ending
    // in max_chans would not match.
    EXPECT_TRUE(has(ini, "\nmax_chans 900\n")) << ini;
    // The form was sent with the password field left empty, and that must not wipe the stored
    // password.
    EXPECT_TRUE(has(ini, "\nsmtp_pass s3cret\n")) << ini;
    // The page's save changed the one setting it was asked to: every other line set before is there as it was.
    auto trimmed = [](std::string l) {
        while (!l.empty() && (l.back() == ' ' || l.back() == '\r')) l.pop_back();
        // Trailing blanks and carriage returns are dropped on both sides, so a line written back
        // with another ending does not count as changed.
        return l;
    };
    // A set ignores order and repeats, so the page may write the settings in another sequence. The
    // comparison goes one way only: lines added by the save are accepted.
    std::set<std::string> after;
    for (const std::string& line : servercli::lines_of(ini)) after.insert(trimmed(line));
    // Empty lines and comments are not settings and are passed over. The blank after max_chans
    // belongs to the prefix, so a setting whose name merely begins that way is still compared.
    for (const std::string& line : servercli::lines_of(ini_before))
        if (!line.empty() && line[0] != '#' && line.rfind("max_chans ", 0) != 0) {
            EXPECT_TRUE(after.count(trimmed(line))) << line << "\n" << ini;
        }
    // The script prints the password field, its placeholder and the log text, so a secret shown in
    // one of them would turn up here.
    EXPECT_FALSE(has(r.out, "s3cret"));

    // Three views of the same line: its characters are readable on the page, no script element
    // exists inside the log text, and its code has not run.
    EXPECT_TRUE(has(browser::finding(r.out, "log_text"), "<script>window.log_marked = 1; alert(1)</script>")) << r.out;
    EXPECT_EQ(browser::finding(r.out, "log_scripts"), "0") << r.out;
    EXPECT_EQ(browser::finding(r.out, "log_alert"), "not run") << r.out;
    EXPECT_EQ(browser::finding(r.out, "fields_message"), "User Fields Successfully Saved") << r.out;
    EXPECT_EQ(browser::finding(r.out, "fields_city"), "Town") << r.out;
    EXPECT_TRUE(has(ktest::read_file(srv.dir.file("user_fields.dat")), "Town"));
    // The uptime after these words varies, so only the beginning is compared; rfind with position
    // 0 matches at the start or not at all.
    EXPECT_EQ(browser::finding(r.out, "status_text").rfind("Server up for ", 0), 0u) << r.out;
    // Stopping comes before the search because a sanitizer may report only when the process exits.
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

// Brings in one slave by hand and another by registration. The second save changes only the port
// and sends the password field as the page gave it, empty. The registration form is filled in
// next, and its answer and id are printed before the menu is opened again, since from_menu closes
// that window. Approval then ticks the row in the pending table, and count_now shows whether that
// table is gone.
const char* const slaves_py = R"(
try:
    tok = login("admin", "adminpw")

    from_menu(tok, "admin_slaves")
    d.find_element(By.NAME, "new_host").send_keys("127.0.0.1")
    d.find_element(By.NAME, "new_password").send_keys("six-secret-pw")
    press(d.find_element(By.ID, "save_slaves"))
    print("add_message", d.find_element(By.ID, "message").text)
    p = d.find_element(By.NAME, "c_password_0")
    print("pass_value", "[" + p.get_attribute("value") + "]")
    print("pass_placeholder", p.get_attribute("placeholder"))
    port = d.find_element(By.NAME, "c_port_0")
    port.clear(); port.send_keys("9016")
    press(d.find_element(By.ID, "save_slaves"))
    print("edit_message", d.find_element(By.ID, "message").text)

    # The page another server's administrator fills in, linked from this one.
    d.find_element(By.ID, "register_ref").click()
    from selenium.webdriver.support.ui import WebDriverWait
    WebDriverWait(d, 30).until(lambda _: d.find_elements(By.ID, "register_form"))
    d.find_element(By.ID, "host").send_keys("127.0.0.1")
    press(d.find_element(By.ID, "register"))
    print("registered", d.find_element(By.ID, "held").text)
    print("registered_hid", d.find_element(By.ID, "hid").text)

    from_menu(tok, "admin_slaves")
    d.find_element(By.XPATH, "//table[@id='pending']//input[starts-with(@name,'p_ok_')]").click()
    press(d.find_element(By.ID, "save_slaves"))
    print("approve_message", d.find_element(By.ID, "message").text)
    print("slave_rows", len(d.find_elements(By.XPATH, "//input[starts-with(@name,'c_hid_')]")))
    print("pending_left", count_now(By.ID, "pending"))
finally:
    d.quit()
)";

// Users, then groups: an account changed from the user list, a group made
// from the menu line and deleted by its ticked row.
const char* const users_py = R"(
try:
    tok = login("admin", "adminpw")
    from_menu(tok, "admin_users")
    print("users_message", d.find_element(By.ID, "search_message").text)
    d.find_element(By.ID, "search_for").send_keys("alice")
    press(d.find_element(By.ID, "search"))
    print("found_message", d.find_element(By.ID, "search_message").text)
    press(d.find_element(By.XPATH, "//tr[td[@class='username' and text()='alice']]//a[@class='user_ref']"))
    print("pass_value", "[" + d.find_element(By.NAME, "pass").get_attribute("value") + "]")
    print("pass_placeholder", d.find_element(By.NAME, "pass").get_attribute("placeholder"))
    e = d.find_element(By.NAME, "email")
    e.clear(); e.send_keys("alice@example.org")
    press(d.find_element(By.ID, "save"))
    print("user_message", d.find_element(By.ID, "admin_message").text)
    print("user_email", d.find_element(By.NAME, "email").get_attribute("value"))

    press(d.find_element(By.ID, "menu_new_group"))
    d.find_element(By.ID, "title").send_keys("Garden")
    press(d.find_element(By.ID, "save_group"))
    print("group_msg", d.find_element(By.ID, "msg").text)
    press(d.find_element(By.ID, "menu_groups"))
    print("groups_listed", ",".join(a.text for a in d.find_elements(By.CLASS_NAME, "edit_group")))
    d.find_element(By.XPATH, "//tr[td/a[text()='Garden']]//input[@type='checkbox']").click()
    press(d.find_element(By.ID, "delete_groups"))
    print("groups_message", d.find_element(By.ID, "message").text)
    print("groups_left", count_now(By.CLASS_NAME, "edit_group"))
finally:
    d.quit()
)";

TEST(AdminInBrowser, SlavesAddedEditedAndARegistrationApprovedFromTheMenu) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    srv.domain = "127.0.0.1";
    // The server runs as hid 5, and the slave typed in by hand is expected as hid 6 below. Even
    // with slave_auto_register on, the registration is expected to wait for approval.
    ASSERT_TRUE(start_with_users(srv, {"admin"}, "pw", "hid 5\nslave_auto_register true\n"));

    ktest::RunResult r = browser::run(std::string(menu_py) + slaves_py, srv.url(""));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    EXPECT_EQ(browser::finding(r.out, "add_message"), "Slave changes saved OK") << r.out;
    EXPECT_EQ(browser::finding(r.out, "pass_value"), "[]") << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "pass_placeholder"), "stored")) << r.out;
    EXPECT_EQ(browser::finding(r.out, "edit_message"), "Slave changes saved OK") << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "registered"), "waits for the approval")) << r.out;
    EXPECT_EQ(browser::finding(r.out, "approve_message"), "Slave changes saved OK") << r.out;
    // One row is the slave typed in, the other the approved registration; before the approval the
    // latter stood in the pending table.
    EXPECT_EQ(browser::finding(r.out, "slave_rows"), "2") << r.out;
    EXPECT_EQ(browser::finding(r.out, "pending_left"), "0") << r.out;
    const std::string dat = ktest::read_file(srv.dir.file("slaves.dat"));
    // The port comes from the second save and the password from the first, so this one record
    // shows that an edit with an empty password field keeps the old password.
    EXPECT_TRUE(has(dat, "hid 6\nhost 127.0.0.1\npassword six-secret-pw\nport 9016\n")) << dat;
    // Both slaves have the same host, so the id tells them apart. It is taken from the page that
    // answered the registration, which ties the stored record to the id announced there.
    EXPECT_TRUE(has(dat, "hid " + browser::finding(r.out, "registered_hid") + "\nhost 127.0.0.1\n")) << dat;
    EXPECT_FALSE(has(r.out, "six-secret-pw"));
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

// Covers the user list, one account's form and the group list in a single login. The group is
// created and deleted within the run, so its traces are checked through what the pages printed in
// between.
TEST(AdminInBrowser, UserChangedAndGroupMadeAndDeletedFromTheMenu) {
    if (const std::string missing = browser::missing(); !missing.empty()) GTEST_FAIL() << missing;
    ktest::ServerRun srv;
    ASSERT_TRUE(start_with_users(srv, {"admin", "alice"}, "pw"));
    ktest::RunResult r = browser::run(std::string(menu_py) + users_py, srv.url(""));
    ASSERT_FALSE(r.timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The list is read before anything is searched for, so it counts both users created above; the
    // search for alice then narrows it to one, with the singular wording.
    EXPECT_EQ(browser::finding(r.out, "users_message"), "There are 2 matching users") << r.out;
    EXPECT_EQ(browser::finding(r.out, "found_message"), "There is 1 user matching your search") << r.out;
    EXPECT_EQ(browser::finding(r.out, "pass_value"), "[]") << r.out;
    EXPECT_TRUE(has(browser::finding(r.out, "pass_placeholder"), "stored")) << r.out;
    EXPECT_EQ(browser::finding(r.out, "user_message"), "User details saved") << r.out;
    EXPECT_EQ(browser::finding(r.out, "user_email"), "alice@example.org") << r.out;
    EXPECT_TRUE(has(ktest::read_file(srv.dir.file("users.dat")), "alice@example.org"));
    EXPECT_EQ(browser::finding(r.out, "group_msg"), "Create new group succeeded") << r.out;
    // The names are joined by commas and compared whole, so Garden has to be the only group
    // listed. Deleting it must therefore leave none.
    EXPECT_EQ(browser::finding(r.out, "groups_listed"), "Garden") << r.out;
    EXPECT_EQ(browser::finding(r.out, "groups_message"), "Deleted 1 group(s)") << r.out;
    EXPECT_EQ(browser::finding(r.out, "groups_left"), "0") << r.out;
    srv.stop();
    EXPECT_FALSE(has(srv.proc.out(), "Sanitizer")) << srv.proc.out();
}

} // namespace
