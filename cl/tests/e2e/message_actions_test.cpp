// A real MivraClient logged in as ann acts on messages bob sends over curl:
// a right click on a selection of three offers to delete the three, Ctrl+D
// trashes them with one request and shows the count, the server's list has
// them in the trash, and the first row of the menu of another one opens a
// reply to bob that Ctrl+Return sends, marking the message replied; two
// files of one name are both saved into a folder and one is deleted on the
// server. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, MessageActions) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("message_actions.sh", shots);
    for (const char* shot : {"popup.png", "trashed.png", "reply.png", "attachments-menu.png", "saved.png",
                             "delete-question.png", "deleted.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot << "\n" << r.out << r.err;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    EXPECT_NE(log.find("ModifyMessages(3,3)"), std::string::npos) << "one request for the three";

    // The server's records: m1, m2, m3 in the trash, "please answer" not.
    const std::string records = ktest::read_file(shots + "/records.txt");
    int trashed = 0, kept = 0;
    for (size_t at = 0; (at = records.find("type=0 ", at)) != std::string::npos; at++)
        (records.compare(records.find("trash=", at), 7, "trash=1") == 0 ? trashed : kept)++;
    EXPECT_EQ(trashed, 3) << records;
    EXPECT_EQ(kept, 2) << records;  // "please answer" and "files"
    EXPECT_NE(records.find("mid=4 type=0 read=1 trash=0 marked=0 replied=1"), std::string::npos) << records;
    EXPECT_NE(ktest::read_file(shots + "/bob-messages.txt").find("\ndata ok\n"), std::string::npos);

    // Both files of one name saved whole; the first deleted on the server.
    EXPECT_EQ(ktest::read_file(shots + "/saved/notes.txt"), ktest::read_file(shots + "/a/notes.txt"));
    EXPECT_EQ(ktest::read_file(shots + "/saved/notes (2).txt"), ktest::read_file(shots + "/b/notes.txt"));
    EXPECT_NE(ktest::read_file(shots + "/deleted-again.txt").find("That attachment has already been deleted"),
              std::string::npos)
        << ktest::read_file(shots + "/deleted-again.txt");
}
