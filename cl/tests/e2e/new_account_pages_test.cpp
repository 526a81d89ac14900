// A visitor's account window under X against a real kestrumsvr: the rows
// only an administrator changes (the storage quota, the permission group,
// the rights and the ban) are not among the rows a new user fills, but on
// the page of their own. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// The words after "LABEL: " up to the line's end.
std::string printed(const std::string& out, const std::string& label) {
    const size_t at = out.find(label + ": ");
    if (at == std::string::npos) return "";
    const size_t from = at + label.size() + 2;
    return " " + out.substr(from, out.find('\n', from) - from);
}
}  // namespace

TEST(E2E, NewAccountKeepsTheAdministratorRowsOnTheirOwnPage) {
    if (const std::string missing = e2e::missing_server_run_tool(); !missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_accounts true\n");
    ASSERT_EQ(ann.failure, "");
    const std::string shots = e2e::shots_folder();
    const ktest::RunResult r = ann.run("new_account_pages.sh", shots);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* shot : {"1-details.png", "2-additional.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string details = printed(r.out, "details"), additional = printed(r.out, "additional");
    for (const char* row : {"user", "pass", "pass2", "display"}) {
        EXPECT_NE(details.find(std::string(" ") + row + " "), std::string::npos) << row << ":" << details;
        EXPECT_EQ(additional.find(std::string(" ") + row + " "), std::string::npos) << row << ":" << additional;
    }
    for (const char* row : {"quota", "permissions", "f_root", "f_broadcast", "f_banned"}) {
        EXPECT_EQ(details.find(std::string(" ") + row + " "), std::string::npos) << row << ":" << details;
        EXPECT_NE(additional.find(std::string(" ") + row + " "), std::string::npos) << row << ":" << additional;
    }
}
