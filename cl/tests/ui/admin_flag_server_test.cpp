// Whether the logged-in user is an administrator, as a real kestrumsvr's
// login reply tells it, and that a logout forgets it.
#include "controller_env.h"
#include "net/capabilities.h"

namespace {

// The fixture's end clears what a login set: a failed case leaves no
// administrator behind.
using AdminFlagServer = cltest::ControllerOnServer;

TEST_F(AdminFlagServer, TheLoginReplySetsItAndTheLogoutClearsIt) {
    ASSERT_EQ(nettest::start_server_with_users(server, {"ann", "bob"}), "");
    auto made = ktest::run_program({ktest::bin_path("kestrumsvr"), "-ini", server.dir.file("kestrumsvr.ini"), "-admin", "ann"});
    ASSERT_EQ(made.status, 0) << made.out << made.err;
    struct Case {
        const char* name;
        bool admin;
    } cases[] = {{"ann", true}, {"bob", false}, {"ann", true}};
    for (const Case& c : cases) {
        ASSERT_FALSE(cl::TMain::IsAdmin()) << c.name << ": logged out";
        ASSERT_TRUE(LogIn(c.name, c.name)) << c.name;
        EXPECT_EQ(cl::TMain::IsAdmin(), c.admin) << c.name;
        main->FinishLogout();
        EXPECT_FALSE(cl::TMain::IsAdmin()) << c.name << ": the logout forgets it";
    }
}

}  // namespace
