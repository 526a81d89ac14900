// A real MivraClient logged in as bob on a fresh data folder manages the
// messages ann sent him over curl: the cache reset downloads all 30 again
// (the two ids of the information file agree, the records file holds 30),
// a search lists one row and "Show All" the 30,
// two rows trashed and the trash emptied leave 28 on the server, none in
// the trash, and an empty Trash view. Shots in build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>

TEST(E2E, MessageListManagement) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("message_list_management.sh", shots);
    for (const char* shot : {"list.png", "again.png", "search.png", "all.png", "trashed.png", "emptied.png", "trash.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot << "\n" << r.out << r.err;
    ktest::write_file(shots + "/dlog.txt", ktest::read_file(ann.data.file("Kestrum/dlog.txt")));

    // After the reset: both ids the same, 30 records in the cache.
    const std::string ids = ktest::read_file(shots + "/ids.txt");
    const size_t nl = ids.find('\n');
    ASSERT_NE(nl, std::string::npos) << ids;
    const std::string first = ids.substr(0, nl), second = ids.substr(nl + 1, ids.find('\n', nl + 1) - nl - 1);
    ASSERT_EQ(first.rfind("last_mid ", 0), 0u) << ids;
    ASSERT_EQ(second.rfind("last_all_mid ", 0), 0u) << ids;
    EXPECT_EQ(first.substr(9), second.substr(13)) << ids;
    EXPECT_EQ(ktest::read_file(shots + "/records-count.txt"), "30\n");

    // The search lists one row, "Show All" the 30 of view 9.
    EXPECT_NE(ktest::read_file(shots + "/search-view.txt").find(": 1 rows"), std::string::npos);
    EXPECT_NE(ktest::read_file(shots + "/all-view.txt").find("SetMessages(view 9): 30 rows"), std::string::npos)
        << ktest::read_file(shots + "/all-view.txt");

    // The emptied trash: 28 on the server, none in the trash, an empty view.
    const std::string records = ktest::read_file(shots + "/records.txt");
    int count = 0;
    for (size_t at = 0; (at = records.find("mid=", at)) != std::string::npos; at++)
        if (at == 0 || records[at - 1] == '\n') count++;
    EXPECT_EQ(count, 28) << records;
    EXPECT_EQ(records.find("trash=1"), std::string::npos) << records;
    EXPECT_NE(ktest::read_file(shots + "/trash-view.txt").find(": 0 rows"), std::string::npos)
        << ktest::read_file(shots + "/trash-view.txt");
}
