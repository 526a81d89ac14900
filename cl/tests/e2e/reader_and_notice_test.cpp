// A real MivraClient logged in as ann with pop-up windows on: a talk request
// to offline bob ends in the server's refusal shown as a notice; bob's
// message opens in a reader window on the next tick and closing it marks
// it read; of three messages at once two readers open and the third waits
// until one is closed. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, ReaderAndNotice) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("reader_and_notice.sh", shots);
    for (const char* shot : {"1-notice.png", "2-reader.png", "3-two-readers.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;
    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // Readers are logged by id and length; no text of a message reaches the log.
    EXPECT_EQ(log.find("from bob"), std::string::npos);
    EXPECT_NE(log.find("chars],1)"), std::string::npos);
    // The notice, then the readers, each from the one-second tick.
    e2e::expect_in_order(log, 0,
                         {"AddModalMessage [Talk request failed - Bob is not online]", "DisplayNewMessageNow2",
                          "creating TMivraMessageForm", "MessageDisplayDone2("});
}
