// An imported gateway contact's add-friend request taken by a real server.
#include "controller_env.h"
#include "core/records.h"
#include "core/reply.h"
#include "core/transports.h"
#include "testsupport.h"
#include "ui/main/MivraMain.h"
#include "ui/main/MivraMainFriends.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace cl;

namespace {

class TransportImportServer : public cltest::ControllerOnServer {};

TEST_F(TransportImportServer, AnImportedContactIsAddedOnTheServer) {
    ASSERT_EQ(nettest::start_server_with_user1(server), "");
    ASSERT_TRUE(LogInUser1());
    ktest::TempDir dir;
    // The temporary stream closes at the end of this statement, so both rows are written before
    // the import reads them. Only Ann's row is taken: the one with 0 in its second field is passed
    // over, hence the count of 1.
    std::ofstream(dir.file("list")) << "x;0;Zero;\nx;123;Ann;\n";
    std::vector<user> found;
    EXPECT_EQ(ImportContactsFile(ImportFormat::Semicolon, dir.file("list"), "@gw",
                                 [&](const std::string& display, const std::string& address) {
                                     // The callback gets the display name first while
                                     // TransportFriend takes the address first; both are strings,
                                     // so a swap would still compile.
                                     found.push_back(TransportFriend(address, display, TMain::GetMainHid()));
                                 }),
              1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].email, "123@gw");
    EXPECT_EQ(found[0].uid, -3);
    // The request is built from the imported record itself, so the server judges exactly what the
    // import produced.
    const std::string body = PostAndWait(TMain_Menu::FriendAddArgs(found[0]));
    EXPECT_EQ(GetItem(body, "result"), "success") << body;
}

}  // namespace
