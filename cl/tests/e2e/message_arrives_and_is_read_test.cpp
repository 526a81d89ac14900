// A real MivraClient logged in as ann gets a message bob sends over curl:
// it arrives on the held connection, is cached and listed as a bold unread
// row; a click marks it read locally, in the cache journal and on the
// server; after a new login the cached row shows once. Shots in
// build/e2e-shots/<test>/.
#include "e2e.h"
#include "testsupport.h"

#include <QImage>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// Value n (from 1) of a cache line: values ended by ':', escapes kept.
std::string value_of(const std::string& line, int n) {
    size_t at = 0;
    for (int i = 1; i < n; i++) {
        at = line.find(':', at);
        if (at == std::string::npos) return "";
        at++;
    }
    return line.substr(at, line.find(':', at) - at);
}

// Dark pixels in the list's first row, past its picture: a bold row has more.
int row_ink(const std::string& png) {
    QImage shot(QString::fromStdString(png));
    EXPECT_FALSE(shot.isNull()) << png;
    int n = 0;
    // The main window sits at the screen's top left; its first row is at y 156 to 168.
    for (int y = 156; y <= 168 && y < shot.height(); y++)
        for (int x = 24; x < 400 && x < shot.width(); x++) n += qGray(shot.pixel(x, y)) < 100;
    return n;
}

}  // namespace

TEST(E2E, MessageArrivesAndIsRead) {
    const std::string missing = e2e::missing_server_run_tool();
    if (!missing.empty()) GTEST_FAIL() << missing;
    e2e::AnnServer ann("user_add_self_friend false\nfriends_of_all_users\n");
    ASSERT_EQ(ann.failure, "");
    ASSERT_EQ(ann.add_user("bob", "bobpw"), "");
    const std::string shots = e2e::shots_folder();
    auto r = ann.run("message_arrives_and_is_read.sh", shots);
    for (const char* shot : {"1-arrived.png", "2-read.png", "3-again.png"})
        EXPECT_NE(r.out.find("screenshot: " + shots + "/" + shot), std::string::npos) << shot;

    const std::string log = ktest::read_file(ann.data.file("Kestrum/dlog.txt"));
    ktest::write_file(shots + "/dlog.txt", log);
    // The body never reaches the log.
    EXPECT_EQ(log.find("hello from bob"), std::string::npos);

    // Arrived: one cache line of mid 1 from Bob to ann, its body as value 22.
    std::vector<std::string> arrived = lines_of(ktest::read_file(shots + "/arrived-messages.dat"));
    std::vector<std::string> records;
    for (const std::string& l : arrived)
        if (l.find(':') != std::string::npos && l.rfind("1:", 0) == 0) records.push_back(l);
    ASSERT_EQ(records.size(), 1u) << ktest::read_file(shots + "/arrived-messages.dat");
    EXPECT_EQ(records[0].rfind("1:0:0:1:2:Bob:ann::", 0), 0u) << records[0];
    EXPECT_EQ(value_of(records[0], 22), "hello from bob") << records[0];

    // Read: the journal's line, then the server's copy is read.
    bool marked = false;
    for (const std::string& l : lines_of(ktest::read_file(shots + "/read-messages.changed")))
        marked = marked || l.rfind("1 0 1 0 0 0 ", 0) == 0;
    EXPECT_TRUE(marked) << ktest::read_file(shots + "/read-messages.changed");
    const std::string all = ktest::read_file(shots + "/all-messages.txt");
    EXPECT_NE(all.find("message2 1:1:"), std::string::npos) << all;

    // Again: still one line for mid 1, and one row.
    int mid1 = 0;
    for (const std::string& l : lines_of(ktest::read_file(shots + "/again-messages.dat")))
        mid1 += l.rfind("1:", 0) == 0;
    EXPECT_EQ(mid1, 1);
    const size_t second = log.rfind("Login Complete Finished");
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(log.find("message_list draw, index=0 (1)", second), std::string::npos);
    EXPECT_EQ(log.find("message_list draw, index=1 "), std::string::npos);
    // Bold when it arrived, not bold after the new login.
    const int arrived_ink = row_ink(shots + "/1-arrived.png"), again_ink = row_ink(shots + "/3-again.png");
    EXPECT_GT(again_ink, 0);
    EXPECT_GT(arrived_ink, again_ink * 11 / 10) << arrived_ink << " " << again_ink;
}
