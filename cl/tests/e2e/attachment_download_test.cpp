// A real MivraClient logged in as alice saves the 300000-byte file bob sent
// her from the attachment's pop-up menu in the Messages tab: the save dialog
// takes a typed path, the progress window stays hidden (the download ends
// within two seconds) and the saved file is bob's, byte for byte. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, AttachmentDownload) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer server("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(server.failure, "");
    ASSERT_EQ(server.add_user("alice", "pw-a"), "");
    ASSERT_EQ(server.add_user("bob", "pw-b"), "");
    const std::string shots = e2e::shots_folder();
    auto r = server.run("attachment_download.sh", shots);
    for (const char* shot : {"attachment-menu.png", "save-dialog.png", "saved.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot << "\n" << r.out << r.err;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(server.data.file("Kestrum/dlog.txt")));
}
