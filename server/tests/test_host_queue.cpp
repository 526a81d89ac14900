// The queues of commands that must reach another server: one command in
// flight per host, any answer removes it, no answer keeps it for the retry,
// the files keep every byte of a command over a restart, and the clock hook
// moves entries past their 30 days.
#include "host_queue.h"

#include "host_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using hosttest::has;

class Queue : public hosttest::HostNet {
protected:
    std::string file(int hid) { return hosts_must_tell_file(hid); }
    host_tell_queue* q(int hid) { return host_must_tell_get_index(hid, 0); }
    int count(int hid) { return q(hid) ? q(hid)->count : 0; }
    // The requests the silent listener holds, once it holds n of them.
    int await_requests(hosttest::Silent& peer, int n) {
        pump_until([&] { return static_cast<int>(peer.take().size()) >= n; }, 100);
        return static_cast<int>(peer.take().size());
    }
    void restart() {
        hosts_must_tell_free();
        hosts_must_tell_init();
    }
};

TEST_F(Queue, CommandsReachARealServerOneAfterAnotherAndAnyAnswerRemovesThem) {
    ktest::ServerRun b;
    ASSERT_TRUE(hosttest::start_host(b, 2, "1 a.localhost 127.0.0.1 1 /kestrum\n", "log_info on 1MB 2 flush\n"))
        << b.proc.out();
    host_at(2, b.port);
    // B knows no such words: it refuses each, and that still counts as delivered.
    for (const char* w : {"cmd_1", "cmd_2", "cmd_3"}) hosts_must_tell(2, w, "a=1", 1);
    EXPECT_EQ(count(2), 3);
    ASSERT_NE(q(2)->head->request_id, 0);
    EXPECT_EQ(q(2)->head->next->request_id, 0) << "only the head is in flight";
    ASSERT_TRUE(pump_until([&] { return count(2) == 0; }, 1000));
    const std::string log = hosttest::info_log(b);
    const size_t one = log.find("Invalid remote host command [cmd_1]"), two = log.find("[cmd_2]"),
                 three = log.find("[cmd_3]");
    ASSERT_NE(three, std::string::npos) << log;
    EXPECT_LT(one, two);
    EXPECT_LT(two, three);
    EXPECT_FALSE(ktest::file_exists(file(2))) << "an emptied queue leaves no file";
}

TEST_F(Queue, UnansweredCommandStaysAndSurvivesARestartByteForByte) {
    const int closed = ktest::free_port();
    host_at(2, closed);
    // Longer than a line buffer once escaped: it still comes back whole.
    const std::string data = "data 1\nmore:data\r\n|back\\slash\\n:" + std::string(3000, ':');
    hosts_must_tell(2, "cmd_1", data.c_str(), 1);
    pump_until([&] { return q(2)->head->request_id == 0; });
    EXPECT_EQ(q(2)->head->request_id, 0) << "refused connection: back in the queue";
    EXPECT_EQ(count(2), 1);
    const std::string saved = ktest::read_file(file(2));
    EXPECT_EQ(saved.substr(0, 4), "100\n");
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2) << saved;

    restart();
    ASSERT_EQ(count(2), 1);
    EXPECT_EQ(q(2)->head->cmd, std::string("cmd_1"));
    EXPECT_EQ(q(2)->head->data, data);
    EXPECT_EQ(q(2)->head->request_id, 0) << "nothing is in flight after a restart";
    EXPECT_EQ(ktest::read_file(file(2)), saved);

    // The retry sends the head again, here to a listener that never answers.
    hosttest::Silent peer;
    host_at(2, peer.port());
    hosts_must_tell_retry();
    EXPECT_EQ(await_requests(peer, 1), 1);
    const std::string give_up = std::to_string(nettest::fake_now + 10);
    EXPECT_TRUE(has(peer.take()[0], "host_cmd=cmd%5F1&give_up=" + give_up + "&data 1\nmore:data")) << peer.take()[0];
    advance(11); // the request's own deadline: no answer keeps the command
    pump_until([&] { return q(2)->head->request_id == 0; });
    EXPECT_EQ(count(2), 1);
}

TEST_F(Queue, EntriesOlderThanThirtyDaysAreDropped) {
    hosttest::Silent peer;
    host_at(2, peer.port());
    hosts_must_tell(2, "old", "a=1", 0);
    advance(hosts_must_tell_max_age);
    hosts_must_tell(2, "fresh", "a=2", 0);
    advance(1); // "old" is now past its 30 days, "fresh" is not
    hosts_must_tell_process();
    ASSERT_EQ(count(2), 1) << "the first pass drops the expired head";
    EXPECT_EQ(q(2)->head->cmd, std::string("fresh"));
    EXPECT_EQ(q(2)->head->request_id, 0) << "and sends nothing";
    hosts_must_tell_retry();
    EXPECT_NE(q(2)->head->request_id, 0);
    EXPECT_EQ(await_requests(peer, 1), 1);

    // On loading, entries past their time are dropped and the file rewritten.
    const long long now = time_now();
    ktest::write_file(file(3), "100\n" + std::to_string(now - hosts_must_tell_max_age - 1) + ":gone:a\n" +
                                   std::to_string(now) + ":kept:b\n" + std::to_string(now) + "::empty\n");
    host_at(3, peer.port());
    restart();
    ASSERT_EQ(count(3), 1);
    EXPECT_EQ(q(3)->head->cmd, std::string("kept"));
    EXPECT_EQ(ktest::read_file(file(3)), "100\n" + std::to_string(now) + ":kept:b\n");
}

TEST_F(Queue, LimitsUnknownHostsWrongVersionsAndRequestIds) {
    host_at(2, ktest::free_port());
    hosts_must_tell(9, "cmd_1", "a=1", 1);
    EXPECT_EQ(q(9), nullptr) << "a host that does not exist gets nothing";
    for (int i = 0; i < hosts_must_tell_max_entries + 1; i++) hosts_must_tell(2, ("cmd_" + std::to_string(i)).c_str(), "", 0);
    EXPECT_EQ(count(2), hosts_must_tell_max_entries);
    EXPECT_EQ(q(2)->tail->cmd, std::string("cmd_999"));

    host_must_tell_cur_id = 99999999;
    hosts_must_tell_process();
    EXPECT_EQ(q(2)->head->request_id, 1000000);
    hosts_must_tell(1, "cmd_1", "a=1", 0);
    EXPECT_EQ(count(1), 1) << "this server's own id exists";

    ktest::write_file(file(3), "99\n1:cmd:data\n");
    host_at(3, 80);
    restart();
    EXPECT_EQ(q(3), nullptr);
    EXPECT_EQ(ktest::read_file(file(3)), "99\n1:cmd:data\n") << "a file of another version is left alone";
}

} // namespace
