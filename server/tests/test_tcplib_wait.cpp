// The wait back end on its own, over socket pairs: what a turn reports must
// not depend on what earlier turns registered.
#include <gtest/gtest.h>

#include "net_fixture.h"
#include "tcplib_wait.h"

#include <algorithm>
#include <fcntl.h>

#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

struct pair_fds {
    int mine = -1, peer = -1;
};

class Wait : public testing::Test {
protected:
    std::vector<pair_fds> pairs;

    void TearDown() override {
        for (auto& p : pairs) close_pair(p);
        tcp_wait_free();
    }
    pair_fds open_pair() {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv), 0);
        tcp_wait_forget(sv[0]); // new to the wait
        pair_fds p{sv[0], sv[1]};
        pairs.push_back(p);
        return p;
    }
    // A pair whose own end is the number at.
    pair_fds open_pair_at(int at) {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv), 0);
        EXPECT_EQ(dup2(sv[0], at), at);
        close(sv[0]);
        tcp_wait_forget(at);
        pair_fds p{at, sv[1]};
        pairs.push_back(p);
        return p;
    }
    static void close_pair(pair_fds& p) {
        if (p.mine >= 0) {
            tcp_wait_forget(p.mine);
            close(p.mine);
        }
        if (p.peer >= 0) close(p.peer);
        p.mine = p.peer = -1;
    }
    static void poke(const pair_fds& p) { ASSERT_EQ(write(p.peer, "x", 1), 1); }
    static void drain(const pair_fds& p) {
        char bf[64];
        while (read(p.mine, bf, sizeof bf) > 0) {
        }
    }
    // One turn wanting events of the listed pairs; the ready count.
    int turn(const std::vector<int>& which, int events = TCP_WAIT_READ | TCP_WAIT_EXCEPT) {
        tcp_wait_begin();
        for (int i : which) EXPECT_EQ(tcp_wait_add(pairs[static_cast<size_t>(i)].mine, events), 1);
        return tcp_wait_run(0);
    }
    std::vector<int> ready_reading() {
        std::vector<int> r;
        for (size_t i = 0; i < pairs.size(); i++)
            if (tcp_wait_ready(pairs[i].mine) & TCP_WAIT_READ) r.push_back(static_cast<int>(i));
        return r;
    }
};

std::vector<int> upto(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; i++) v.push_back(i);
    return v;
}

TEST_F(Wait, QuietSocketsReportNothingAndDroppedOnesNothingEvenWhenReady) {
    for (int i = 0; i < 40; i++) open_pair();
    std::vector<int> all = upto(40);
    EXPECT_EQ(turn(all), 0);
    EXPECT_EQ(turn(all), 0) << "a second turn with the same wishes";

    poke(pairs[7]);
    EXPECT_EQ(turn(all), 1);
    EXPECT_EQ(ready_reading(), std::vector<int>{7});

    // Seven is no longer wanted; its data waits, nine is new data.
    std::vector<int> without7;
    for (int i : all)
        if (i != 7) without7.push_back(i);
    poke(pairs[9]);
    EXPECT_EQ(turn(without7), 1);
    EXPECT_EQ(ready_reading(), std::vector<int>{9});
    EXPECT_EQ(turn(without7), 1) << "level-triggered: unread data is reported again";

    // Wanted again, seven reports what still waits.
    EXPECT_EQ(turn(all), 2);
    EXPECT_EQ(ready_reading(), (std::vector<int>{7, 9}));
    drain(pairs[7]);
    drain(pairs[9]);
    EXPECT_EQ(turn(all), 0);
    EXPECT_EQ(turn({}), 0) << "nothing wanted";
    poke(pairs[3]);
    EXPECT_EQ(turn(all), 1) << "everything registered anew after a turn without wishes";
    EXPECT_EQ(ready_reading(), std::vector<int>{3});
}

TEST_F(Wait, WishesAddedTwiceInATurnCountOnceWithBothEvents) {
    pair_fds a = open_pair();
    pair_fds b = open_pair();
    pair_fds c = open_pair();
    EXPECT_EQ(turn({0, 1, 2}, TCP_WAIT_READ), 0);
    poke(c); // c is not wanted below: its data must not be reported
    for (int round = 0; round < 2; round++) {
        tcp_wait_begin();
        tcp_wait_add(a.mine, TCP_WAIT_READ);
        tcp_wait_add(b.mine, TCP_WAIT_READ);
        tcp_wait_add(a.mine, TCP_WAIT_WRITE); // the same socket, now also to write
        tcp_wait_add(a.mine, TCP_WAIT_READ);
        EXPECT_EQ(tcp_wait_run(0), 1) << round;
        EXPECT_EQ(tcp_wait_ready(a.mine), TCP_WAIT_WRITE) << round;
        EXPECT_EQ(tcp_wait_ready(b.mine), 0) << round;
        EXPECT_EQ(tcp_wait_ready(c.mine), 0) << round;
        tcp_wait_wrote(a.mine, round == 0); // the first write took all: no need to ask the kernel next
    }
    // Back to reading only: the write interest goes.
    EXPECT_EQ(turn({0, 1}), 0);
    EXPECT_EQ(tcp_wait_ready(a.mine), 0);
}

TEST_F(Wait, ANumberGivenOutAgainIsWaitedOnAfresh) {
    pair_fds old = open_pair();
    int number = old.mine;
    EXPECT_EQ(turn({0}), 0);
    close_pair(pairs[0]);
    pair_fds fresh = open_pair(); // most likely the same number
    poke(fresh);
    tcp_wait_begin();
    tcp_wait_add(fresh.mine, TCP_WAIT_READ);
    EXPECT_EQ(tcp_wait_run(0), 1) << "number " << number << " then " << fresh.mine;
    EXPECT_EQ(tcp_wait_ready(fresh.mine), TCP_WAIT_READ);
}

// Standing wishes need no turn to repeat them, survive turns that want
// nothing, and go when changed to nothing or when the number is forgotten.
TEST_F(Wait, StandingWishesStayUntilChangedOrForgotten) {
    pair_fds a = open_pair();
    pair_fds b = open_pair();
    EXPECT_EQ(tcp_wait_keep(a.mine, TCP_WAIT_READ), 1);
    EXPECT_EQ(tcp_wait_keep(-1, TCP_WAIT_READ), 0);
    poke(a);
    EXPECT_EQ(turn({}), 1) << "a turn that wants nothing keeps the standing wish";
    EXPECT_EQ(tcp_wait_ready(a.mine), TCP_WAIT_READ);
    const int* fds;
    ASSERT_EQ(tcp_wait_ready_fds(&fds), 1);
    EXPECT_EQ(fds[0], a.mine);
    EXPECT_EQ(turn({1}), 1) << "beside the wishes of a turn";
    poke(b);
    EXPECT_EQ(turn({1}), 2);
    EXPECT_EQ(tcp_wait_registered(), 2);
    drain(b);

    tcp_wait_keep(a.mine, TCP_WAIT_READ | TCP_WAIT_WRITE);
    tcp_wait_wrote(a.mine, 1);
    EXPECT_EQ(turn({}), 1);
    EXPECT_EQ(tcp_wait_ready(a.mine), TCP_WAIT_READ | TCP_WAIT_WRITE) << "room after a full write, as for a turn's wish";

    tcp_wait_keep(a.mine, 0);
    EXPECT_EQ(turn({}), 0) << "changed to nothing: the data that waits is not reported";
    EXPECT_EQ(tcp_wait_registered(), 0);
    tcp_wait_keep(a.mine, TCP_WAIT_READ);
    EXPECT_EQ(turn({}), 1);
    tcp_wait_forget(a.mine);
    tcp_wait_begin();
    EXPECT_EQ(tcp_wait_run(0), 0) << "forgotten with its standing wish";
}

// The wait's room grows with the numbers it is given. A number far beyond the
// first room is waited on beside a low one, whose standing wish and room
// after a full write, both from before the growth, stay; given out again,
// the high number starts with nothing wanted or ready.
TEST_F(Wait, ANumberFarBeyondTheFirstRoomIsWaitedOnAndTheLowOnesKeepTheirWishes) {
    const int high = 16000;
    nettest::FdLimit lim(high + 1);
    if (!lim.ok()) GTEST_SKIP() << "hard descriptor limit below " << high + 1;
    ASSERT_EQ(fcntl(high, F_GETFD), -1) << "number " << high << " taken already";
    pair_fds low = open_pair();
    ASSERT_LT(low.mine, 1024);
    EXPECT_EQ(tcp_wait_keep(low.mine, TCP_WAIT_READ), 1);
    tcp_wait_wrote(low.mine, 1);
    EXPECT_EQ(turn({}), 0);
    EXPECT_EQ(tcp_wait_ready(high), 0) << "a number the wait never held";

    pair_fds far = open_pair_at(high);
    poke(far);
    poke(low);
    EXPECT_EQ(turn({1}), 2);
    EXPECT_EQ(tcp_wait_ready(low.mine), TCP_WAIT_READ) << "by its standing wish";
    EXPECT_EQ(tcp_wait_ready(high), TCP_WAIT_READ);
    const int* fds;
    ASSERT_EQ(tcp_wait_ready_fds(&fds), 2);
    std::vector<int> got(fds, fds + 2);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{low.mine, high}));
    EXPECT_EQ(tcp_wait_registered(), 2);
    drain(low);
    tcp_wait_keep(low.mine, TCP_WAIT_READ | TCP_WAIT_WRITE);
    EXPECT_EQ(turn({}), 1);
    EXPECT_EQ(tcp_wait_ready(low.mine), TCP_WAIT_WRITE) << "room from its write before the growth";

    close_pair(pairs[1]);
    pair_fds again = open_pair_at(high);
    poke(again);
    EXPECT_EQ(turn({}), 0) << "the new socket on the number is not waited on for the old one";
    EXPECT_EQ(tcp_wait_ready(high), 0);
    EXPECT_EQ(tcp_wait_registered(), 1);
    EXPECT_EQ(turn({2}, TCP_WAIT_READ), 1);
    EXPECT_EQ(tcp_wait_ready(high), TCP_WAIT_READ);
}

} // namespace
