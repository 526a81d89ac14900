// Channels: admission, port lists and listeners, buffered input and
// output, line splitting, orderly and hard closes, and the idle rules with
// the server clock faked. Socket pairs stand in for connections where the
// peer does not matter; real loopback connections where it does.
#include "chan.h"
#include "dmalloc.h"
#include "dns2.h"
#include "emsg.h"
#include "encrypt_lib.h"
#include "net_fixture.h"

#include <cstring>
#include <functional>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using nettest::Client;
using nettest::FdLimit;
using nettest::set;

// The count includes the entries "." and ".." and the descriptor that opendir itself holds, so the
// figure means something only when compared with another call's. Those extras are the same each
// time and cancel out.
int count_fds() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d)) n++;
    closedir(d);
    return n;
}

// Raised by count_close and set back to 0 in SetUp, so an expected figure counts from the start of
// the running test.
int closes = 0;
// paired() installs this as close_cb. It hands the channel back untouched, so counting does not
// change how the close goes on.
chan* count_close(chan* c) {
    closes++;
    return c;
}

// Adds to the network fixture a way to make channels without a client. paired() links a channel to
// one end of a socket pair and keeps the other end in peers, where a test can read what the
// channel wrote or write what it should receive.
class Chan : public nettest::Net {
protected:
    // The test's ends in the order of the paired() calls: peers[0] belongs to the first channel,
    // peers.back() to the newest. The fixture owns them, so a test that closes one itself must
    // also take it out of the list.
    std::vector<int> peers;

    void SetUp() override {
        Net::SetUp();
        closes = 0;
    }
    void TearDown() override {
        for (int fd : peers) close(fd);
        Net::TearDown();
    }
    // A linked channel on one end of a socket pair; the other end stays with the test.
    chan* paired(int type = CHAN_HTTP) {
        // Both ends are non-blocking. A read from a peer that was sent nothing returns -1 at once,
        // which is how the hold tests below tell that bytes were kept back.
        int sv[2];
        // EXPECT and not ASSERT, because a fatal assertion can stand only in a function returning
        // void, and this one returns the channel.
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv), 0);
        peers.push_back(sv[1]);
        // Class 2 is the one admitted even when the table is over its maximum, as the admission
        // test below shows, so a small max_chans does not keep a paired channel from being made.
        chan* c = chan_new(2);
        c->socket = static_cast<uint16_t>(sv[0]);
        c->type = type;
        // Lets the sweep in chan_idle release the record once its socket is gone. The tests that
        // look up an id after chan_idle depend on this.
        c->to_free = 1;
        c->close_cb = count_close;
        chan_add(c);
        return c;
    }
};

TEST_F(Chan, AdmissionClassesAtASmallMaximum) {
    set("max_chans", "5"); // two listener records (plain and SSL) exist already
    // The figures below start from these two records: with a maximum of 5, class 0 gets three more
    // channels and then null.
    ASSERT_EQ(chan_get_num_chans(), 2);
    std::vector<chan*> made;
    while (chan* c = chan_new(0)) made.push_back(c);
    EXPECT_EQ(chan_get_num_chans(), 5);
    // At the maximum, classes 3, 4 and 7 are turned away just as class 0 is.
    EXPECT_EQ(chan_new(3), nullptr);
    EXPECT_EQ(chan_new(4), nullptr);
    EXPECT_EQ(chan_new(7), nullptr);
    while (chan* c = chan_new(1)) made.push_back(c);
    // Class 1 may go 100 past the maximum: 5 + 100 = 105. Class 2 is then still admitted on top of
    // that.
    EXPECT_EQ(chan_get_num_chans(), 105);
    chan* l = chan_new(2);
    ASSERT_NE(l, nullptr) << "listeners are always admitted";
    made.push_back(l);
    // These channels were counted from chan_new on but were not linked with chan_add, so they are
    // freed directly instead of being left to the sweep.
    for (chan* c : made) chan_free(c);
    set("max_chans", "2000");
    {
        FdLimit lim(1024);
        ASSERT_TRUE(lim.ok());
        // The smaller of two figures wins: 1024 - 256 = 768 is below the setting of 2000.
        EXPECT_EQ(chan_max_allowed(), 768) << "1024 descriptors less the 256 kept for files, pipes and outgoing connections";
    }
    {
        FdLimit lim(4096);
        // A skip leaves the test body here. What was checked above has run by then, and only the
        // two checks needing the higher limit are lost.
        if (!lim.ok()) GTEST_SKIP() << "hard descriptor limit below 4096";
        // 4096 - 256 = 3840 is more than the 2000 set, so here the setting decides.
        EXPECT_EQ(chan_max_allowed(), 2000) << "a higher descriptor limit leaves the setting in force";
        FdLimit low(2000);
        // With as many descriptors as the setting asks for, the reserve still comes off: 1744
        // channels.
        EXPECT_EQ(chan_max_allowed(), 2000 - 256);
    }
}

// With nothing idle to close for it (the one connection has a login).
TEST_F(Chan, RefusedConnectionGetsTheBusyPageAndIsClosed) {
    set("max_chans", "3");
    // The two listener records take two of the three places, so this client fills the table and
    // the next one is over it.
    Client a(port);
    ASSERT_TRUE(pump_until([] { return chan_get_num_chans() == 3; }));
    // A newly accepted channel stands at the head of the list, so right after the count reaches 3
    // the head is the channel of client a. The uid is made up. It makes the connection one that
    // may not be closed to make room.
    chan_getlist()->login_uid = 1;
    Client b(port);
    ASSERT_TRUE(await_close(b));
    EXPECT_EQ(b.replies(), 1) << "the busy page";
    // The connection that was there first must survive the refusal of the second. Draining first
    // lets the client notice an end, if there was one.
    a.drain();
    EXPECT_FALSE(a.closed());
    chan_getlist()->login_uid = 0;
}

// Every number relocation can hand out is taken (here by the test itself):
// the connection is told, not closed in silence, and gets no channel.
TEST_F(Chan, ConnectionWithoutAFreeDescriptorGetsTheBusyPage) {
    // Caps descriptor numbers at 1023, which leaves 256 to 1023 as the range the next loop has to
    // fill.
    FdLimit lim(1024);
    ASSERT_TRUE(lim.ok());
    int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null_fd, 0);
    std::vector<int> taken{null_fd};
    // F_DUPFD_CLOEXEC returns the lowest free number from 256 up, so the loop fills that range and
    // stops when the call fails. Numbers below 256 stay free, so the client's socket and the
    // accept still succeed and only the move to a higher number cannot.
    for (int fd; (fd = fcntl(null_fd, F_DUPFD_CLOEXEC, 256)) >= 0;) taken.push_back(fd);
    int before = chan_get_num_chans();
    Client c(port);
    bool closed = await_close(c);
    // Given back before the assertion, because a failing ASSERT returns at once and would leave
    // later tests without descriptors.
    for (int fd : taken) close(fd);
    ASSERT_TRUE(closed);
    EXPECT_EQ(c.replies(), 1) << "the busy page";
    EXPECT_EQ(chan_get_num_chans(), before);
}

// A closed record waiting for the sweep holds no socket: it does not keep
// the next connection out.
TEST_F(Chan, ClosedChannelsWaitingForTheSweepDoNotCountForAdmission) {
    set("max_chans", "3");
    Client a(port);
    ASSERT_TRUE(pump_until([] { return chan_get_num_chans() == 3; }));
    a.close_now();
    auto turns_until = [](const std::function<bool()>& pred) { // without the sweep
        // The predicate is tested before each turn and once more after the loop, so success on the
        // last turn still counts. Calling chan_run alone leaves out chan_idle, and with it the
        // sweep that would remove the closed record.
        for (int i = 0; i < 300 && !pred(); i++) chan_run(10);
        return pred();
    };
    // The head of the list is still the record of client a. Its socket is gone but the record is
    // linked and counted.
    ASSERT_TRUE(turns_until([] { return chan_getlist()->socket == CHAN_NO_SOCKET; }));
    EXPECT_EQ(chan_get_num_chans(), 3) << "not swept yet";
    Client b(port);
    // Four records with a maximum of 3: two listeners, the closed record and the new connection.
    // That is possible only if admission leaves the closed one out of its sum.
    ASSERT_TRUE(turns_until([] { return chan_get_num_chans() == 4; }));
    b.send_text("GET /tpl/blank.htm HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(await_close(b));
    EXPECT_EQ(b.replies(), 1);
    // A busy page would also count as one reply, so the text has to be looked at to tell an answer
    // from a refusal.
    EXPECT_EQ(b.got().find("Server busy"), std::string::npos) << "answered, not refused";
}

TEST_F(Chan, AddressOutsideConnectionsFromIsRefusedWithoutAChannel) {
    set("connections_from", "10.*");
    Client c(port);
    ASSERT_TRUE(await_close(c));
    EXPECT_EQ(c.replies(), 1) << "the refusal page";
    // Just the two listener records: the refusal was sent without making a channel.
    EXPECT_EQ(chan_get_num_chans(), 2);
}

TEST_F(Chan, SslPortOpensOnlyWithAKeyAndAnswersNothingInTheClear) {
    // The process's one server context may hold the keys of a test before
    // this one: a load that fails leaves it with none.
    char err[5000] = "";
    // Neither file has been created in the test's directory, so the load fails, and the next line
    // confirms that no keys are left.
    tcp_ssl_set_keys(dir.file("none.pem").c_str(), dir.file("none.pem").c_str(), err, sizeof err);
    ASSERT_EQ(tcp_ssl_has_keys(), 0);
    int sp = ktest::free_port();
    // The second argument 1 asks for an SSL listener. The record is made even though the port
    // cannot open yet, so the same record can be tried again once keys are loaded.
    chan* l = chan_create_main(sp, 1);
    EXPECT_EQ(l->socket, CHAN_NO_SOCKET) << "no key and certificate yet";

    std::string key = dir.file("key.pem"), cert = dir.file("cert.pem");
    ASSERT_EQ(encrypt_lib_create_private_key(key.c_str(), 2048, nullptr), 1);
    ASSERT_EQ(encrypt_lib_create_certificate(cert.c_str(), key.c_str(), nullptr, "localhost", 30), 1);
    ASSERT_EQ(tcp_ssl_init(err, sizeof err), 1) << err;
    ASSERT_EQ(tcp_ssl_set_keys(key.c_str(), cert.c_str(), err, sizeof err), 1) << err;
    // Retries the listener made above. The keys loaded in between are what lets it get a socket
    // this time.
    chan_try_listen(l);
    ASSERT_NE(l->socket, CHAN_NO_SOCKET);
    Client c(sp);
    // Plain HTTP sent to the SSL port is not a valid handshake. The connection has to end without
    // a readable reply, not even an error page.
    c.send_text("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(await_close(c));
    EXPECT_EQ(c.got().find("HTTP/"), std::string::npos) << "nothing in the clear";
}

TEST_F(Chan, PortListsFromTheSettings) {
    set("extra_ports", std::to_string(port) + " 8080 8080 0 x -3 8081");
    chan_parse_ports(0);
    // Seven words leave three ports. The first repeats the main port and the second 8080 repeats
    // the one before it, while 0, x and -3 are not ports. What remains is the main port, 8080 and
    // 8081, in that order.
    ASSERT_EQ(chan_main_port_count(0), 3);
    EXPECT_EQ(chan_main_ports(0)[0], port);
    EXPECT_EQ(chan_main_ports(0)[1], 8080);
    EXPECT_EQ(chan_main_ports(0)[2], 8081);
    set("extra_ports", "");
    chan_parse_ports(0); // back to the one listener made at start
    EXPECT_EQ(chan_main_port_count(0), 1);
}

TEST_F(Chan, ReloadStopsDroppedPortsAndOpensNewOnes) {
    int p2 = ktest::free_port(), p3 = ktest::free_port();
    set("extra_ports", std::to_string(p2) + " " + std::to_string(p3));
    // Applies the changed settings to the running listeners: the main port stays open and p2 and
    // p3 are added, which makes three.
    chan_recheck_ini_vals();
    ASSERT_EQ(chan_main_port_count(0), 3);
    for (int i = 0; i < 3; i++) EXPECT_NE(chan_main_listeners(0)[i]->socket, CHAN_NO_SOCKET);
    int before = chan_get_num_chans();

    set("port", std::to_string(p3));
    set("extra_ports", "");
    // Here p3 moves from the extra list to the main setting, while the old main port and p2 are
    // dropped. The listener on p3 must come through the change and end up at index 0, the place of
    // the main port.
    chan_recheck_ini_vals();
    ASSERT_EQ(chan_main_port_count(0), 1);
    EXPECT_EQ(chan_main_listeners(0)[0]->port, p3);
    // The records of dropped listeners go in the sweep, so the count falls by two only after this
    // call.
    chan_idle();
    EXPECT_EQ(chan_get_num_chans(), before - 2);
    Client gone(port);
    EXPECT_FALSE(gone.connected());

    set("extra_ports", std::to_string(port));
    // The first port returns as an extra one and lands at index 1, behind the main port. This also
    // shows that a port closed a moment ago can be opened again.
    chan_recheck_ini_vals();
    ASSERT_EQ(chan_main_port_count(0), 2);
    EXPECT_EQ(chan_main_listeners(0)[1]->port, port);
    Client back(port);
    EXPECT_TRUE(back.connected());
}

TEST_F(Chan, BusyPortIsRetriedEverySecondWithoutLeakingDescriptors) {
    int busy = ktest::free_port();
    // Keeps the port occupied until hold is closed, so the listener's attempts until then fail.
    int hold = ktest::hold_port(busy);
    ASSERT_GE(hold, 0);
    chan* l = chan_create_main(busy, 0);
    EXPECT_EQ(l->socket, CHAN_NO_SOCKET);
    EXPECT_EQ(l->listen_tried, 1);
    // Taken after the first failed attempt. If a failing attempt left its socket open, the count
    // after five more would be higher by five.
    int fds = count_fds();
    for (int i = 0; i < 5; i++) chan_main_check(); // what the idle work does once a second
    EXPECT_EQ(count_fds(), fds);
    close(hold);
    // With the port free again, one direct attempt on the same record must open it.
    chan_try_listen(l);
    EXPECT_NE(l->socket, CHAN_NO_SOCKET);
    // This listener was made outside the port settings, so the test stops it itself and marks the
    // record to be freed.
    chan_main_listen_stop(l);
    l->to_free = 1;
}

TEST_F(Chan, OutputQueueGrowsAndRefusesBeyondTheLimit) {
    chan* c = paired();
    // Without this, writing out the whole queue would start the close, as the test of written
    // queues further down shows.
    c->keepalive = 1;
    std::string a(500, 'a'), b(600, 'b');
    ASSERT_EQ(chan_send(c, a.data(), 500), 1);
    EXPECT_EQ(c->outsize, CHAN_OUT_SMALL - 1) << "a small block";
    // 500 + 600 bytes no longer fit the small block, so the queue moves to a larger one. The 500
    // bytes already waiting move along and stay in front.
    ASSERT_EQ(chan_send(c, b.data(), 600), 1);
    EXPECT_EQ(c->outsize, 3202);
    EXPECT_EQ(c->outat, 0);
    EXPECT_EQ(c->outlen, 1100);
    EXPECT_EQ(std::string(c->out, 1100), a + b);
    EXPECT_EQ(chan_out_size(c), 1100);
    // Two pieces go behind what waits, in order, whether the queue grows or not.
    chan* d = paired();
    std::string head(300, 'h'), body(900, 'y');
    // A null second piece adds nothing even when its length is not 0. The comparison below would
    // otherwise find 7 bytes between the first piece and the head.
    ASSERT_EQ(chan_send2(d, a.data(), 500, nullptr, 7), 1);
    ASSERT_EQ(chan_send2(d, head.data(), 300, body.data(), 900), 1);
    EXPECT_GT(d->outsize, CHAN_OUT_SMALL - 1);
    ASSERT_EQ(chan_send2(d, "<", 1, ">", 1), 1);
    EXPECT_EQ(std::string(d->out, static_cast<size_t>(d->outlen)), a + head + body + "<>");

    set("max_tcp_data_size", "1000");
    // 1100 bytes already wait and the limit is now 1000. The send reports 0 and leaves the queue
    // as it was, with no part of the new data added.
    EXPECT_EQ(chan_send(c, "x", 1), 0);
    EXPECT_EQ(c->outlen, 1100);

    set("max_tcp_data_size", "10MB");
    chan_write(c);
    std::string got(2000, 0);
    // peers[0] is the other end of c. One write took the whole queue, after which the channel no
    // longer holds a block.
    EXPECT_EQ(read(peers[0], got.data(), got.size()), 1100);
    EXPECT_EQ(c->out, nullptr);
    EXPECT_EQ(c->sending, 0);
    EXPECT_FALSE(c->shutting_down) << "keep-alive holds the connection";
}

// A written reply's block serves the next reply, of this or another
// channel; what goes out is always what was queued, and nothing stays
// allocated once the channels are gone.
TEST_F(Chan, SendBlocksServeOneReplyAfterTheOther) {
    chan_exit(); // the listeners are not needed
    // Counted once the listeners are gone and before the two channels exist, so the last check can
    // ask for exactly the same figure.
    int blocks_before = dmalloc_num_blocks();
    chan* a = paired();
    chan* b = paired();
    a->keepalive = b->keepalive = 1;
    // Builds n letters with a digit at each 97th place: '0' at 0, '7' at 97, '4' at 194. Bytes
    // left over from another reply, or moved within a block, show up in the comparison, which a
    // run of one letter could hide.
    auto reply = [](char letter, size_t n) {
        std::string s(n, letter);
        for (size_t i = 0; i < n; i += 97) s[i] = static_cast<char>('0' + i % 10);
        return s;
    };
    // Reads until the non-blocking peer has nothing more, so leftovers of one step cannot be taken
    // for output of the next.
    auto drain = [](int fd) {
        std::string got;
        char bf[4096];
        ssize_t n;
        while ((n = read(fd, bf, sizeof bf)) > 0) got.append(bf, static_cast<size_t>(n));
        return got;
    };
    struct Step {
        int on;        // channel 0 or 1
        size_t first;  // queued, then
        size_t second; // queued behind it before anything is written
    } steps[] = {{0, 3000, 0}, {1, 3000, 0}, {0, 2000, 0}, {1, 9000, 0}, {0, 3000, 40}, {1, 300, 3000}, {0, 20, 0}};
    // -1 means not measured yet. The figure is taken after the first step, so a block kept for
    // reuse is already part of it.
    int blocks_steady = -1;
    char letter = 'a';
    for (const Step& s : steps) {
        chan* c = s.on ? b : a;
        // The two are initialised from left to right, so they get successive letters, and the
        // letter moves on even when the second reply is empty. No two replies in the run share a
        // letter.
        std::string first = reply(letter++, s.first), second = reply(letter++, s.second);
        ASSERT_EQ(chan_send(c, first.data(), static_cast<int>(first.size())), 1);
        if (s.second) {
            ASSERT_EQ(chan_send(c, second.data(), static_cast<int>(second.size())), 1);
        }
        // The block must have at least one byte to spare beyond what is queued.
        EXPECT_GE(c->outsize, c->outlen + 1);
        chan_write(c);
        EXPECT_EQ(c->out, nullptr);
        EXPECT_EQ(drain(peers[s.on]), first + second) << s.first << "+" << s.second;
        if (blocks_steady < 0) blocks_steady = dmalloc_num_blocks();
        // Later steps may swap or reuse the kept block but may not add to it, whichever of the two
        // channels wrote and however large the reply was.
        EXPECT_LE(dmalloc_num_blocks(), blocks_steady) << "a block kept per reply";
    }
    chan_exit();
    // The exit has to give back the channels and also a block that was being kept for the next
    // reply.
    EXPECT_EQ(dmalloc_num_blocks(), blocks_before);
}

// What the peer reads within a few turns of the loop, up to want bytes.
std::string take(int peer, size_t want) {
    std::string got;
    char bf[64];
    for (int i = 0; i < 20 && got.size() < want; i++) {
        chan_run(0);
        ssize_t n = read(peer, bf, sizeof bf);
        if (n > 0) got.append(bf, static_cast<size_t>(n));
    }
    return got;
}

// How often the loop served a channel whose write_cb is counted_write. The test sets it to 0 for
// each case.
int writes_tried = 0;
chan* counted_write(chan* c) {
    writes_tried++;
    return chan_write(c);
}

// An answer that waits for a storage sync is not looked at again turn after
// turn (each look a callback, and a wait that cannot sleep): once held, the
// turns leave it alone until the release, and then it goes out whole.
TEST_F(Chan, HeldQueueRestsUntilItsSyncIsReleased) {
    chan_exit(); // the listeners are not needed
    struct Case {
        const char* name;
        bool more_while_held; // a second answer queued behind the held one
    } cases[] = {{"one answer", false}, {"a second answer behind it", true}};
    for (const Case& k : cases) {
        chan* c = paired();
        c->keepalive = 1;
        // paired() sets no write callback. The loop reaches a queue through write_cb, so this is
        // where its attempts can be counted.
        c->write_cb = counted_write;
        writes_tried = 0;
        // From here on, new output waits for batch 7. This is server-wide state and not a property
        // of c, so the case has to end it again.
        chan_hold_for(7);
        ASSERT_EQ(chan_send(c, "first", 5), 1);
        // The first turn makes the one permitted attempt: it finds the hold, sends nothing and
        // marks the queue with out_held.
        chan_run(0);
        ASSERT_EQ(writes_tried, 1) << k.name;
        ASSERT_EQ(c->out_held, 1) << k.name;
        if (k.more_while_held) {
            // More output on a held queue must not wake it. It waits behind the first answer and
            // goes out together with it.
            ASSERT_EQ(chan_send(c, "+second", 7), 1);
        }
        for (int i = 0; i < 5; i++) chan_run(0);
        EXPECT_EQ(writes_tried, 1) << k.name << ": a held queue was served again";
        char bf[64];
        EXPECT_LT(read(peers.back(), bf, sizeof bf), 0) << k.name << ": held bytes went out";

        // 0 ends the gathering, so later output is not held. The release then says that batch 7 is
        // on disk, which frees what waited for it.
        chan_hold_for(0);
        chan_release_to(7);
        std::string got;
        const std::string want = k.more_while_held ? "first+second" : "first";
        for (int i = 0; i < 20 && got.size() < want.size(); i++) {
            // The released queue has to be picked up by the loop on its own. Nothing here calls
            // chan_write directly.
            chan_run(0);
            ssize_t n = read(peers.back(), bf, sizeof bf);
            if (n > 0) got.append(bf, static_cast<size_t>(n));
        }
        EXPECT_EQ(got, want) << k.name;
        EXPECT_EQ(c->out_held, 0) << k.name;
        EXPECT_EQ(c->sending, 0) << k.name;
    }
}

// Bytes wait for the batch that was newest when they were held: a push held
// as it is queued goes when its batch lands, not with a batch that gathered
// before the connection's next write, as bytes held only at that write do.
TEST_F(Chan, BytesHeldAsTheyAreQueuedWaitForThatBatchAlone) {
    chan_exit(); // the listeners are not needed
    struct Case {
        const char* name;
        // Puts "push" into the queue while batch 10 gathers and moves on to batch 11 before a loop
        // turn has run. The cases differ only in whether the bytes were tied to batch 10 before
        // that move.
        std::function<void(chan*)> queue;
        const char* at_once;  // out before any release
        const char* after_10; // out once batch 10 lands
        const char* after_11; // out once batch 11 lands too
    } cases[] = {
        {"a push held as it is queued, a later batch gathering",
         [](chan* c) {
             chan_hold_for(10);
             chan_send(c, "push", 4);
             // Ties the queued bytes to batch 10 now. The move to 11 on the next line no longer
             // concerns them, so they leave when 10 lands.
             chan_hold_queued(c);
             chan_hold_for(11);
         },
         "", "push", ""},
        {"a push held at its write, a later batch gathering meanwhile",
         [](chan* c) {
             chan_hold_for(10);
             chan_send(c, "push", 4);
             // Nothing has tied the bytes to a batch yet. The first write attempt comes after this
             // line and finds 11, so the release of 10 does not let them go.
             chan_hold_for(11);
         },
         "", "", "push"},
    };
    for (const Case& k : cases) {
        chan* c = paired();
        const int peer = peers.back();
        c->keepalive = 1;
        c->write_cb = chan_write;
        k.queue(c);
        // The expected text is empty here, so one byte is asked for and the full number of turns
        // goes by without one arriving.
        EXPECT_EQ(take(peer, strlen(k.at_once) + 1), k.at_once) << k.name;
        // Batch 11 is still gathering at this point, which is what separates the two cases.
        chan_release_to(10);
        EXPECT_EQ(take(peer, strlen(k.after_10) + 1), k.after_10) << k.name;
        chan_hold_for(0);
        chan_release_to(11);
        EXPECT_EQ(take(peer, strlen(k.after_11) + 1), k.after_11) << k.name;
        EXPECT_EQ(c->out_held, 0) << k.name;
        EXPECT_EQ(c->hold_own, 0) << k.name;
    }
}

// A hold of one connection's own (a write only its request reports) keeps
// back that connection's answer alone: another's goes out meanwhile, and
// the held one goes once its sync is released.
TEST_F(Chan, OwnHoldKeepsBackThatConnectionAlone) {
    chan_exit(); // the listeners are not needed
    chan* mine = paired();
    const int my_peer = peers.back();
    chan* other = paired();
    const int other_peer = peers.back();
    for (chan* c : {mine, other}) {
        c->keepalive = 1;
        c->write_cb = chan_write;
    }
    chan_hold_own(mine, 41);
    // The newer number is kept: 41 stays in force, so the release of 40 further down must not let
    // the answer go.
    chan_hold_own(mine, 40); // an older one changes nothing
    ASSERT_EQ(chan_send(mine, "stored", 6), 1);
    ASSERT_EQ(chan_send(other, "free", 4), 1);
    // These turns serve both channels. The free answer arrives while the stored one is still held,
    // which the next line checks.
    EXPECT_EQ(take(other_peer, 4), "free");
    EXPECT_EQ(take(my_peer, 6), "");
    EXPECT_EQ(mine->out_held, 1);
    chan_release_to(40);
    EXPECT_EQ(take(my_peer, 6), "") << "released before its own sync";
    chan_release_to(41);
    EXPECT_EQ(take(my_peer, 6), "stored");
    EXPECT_EQ(mine->out_held, 0);
    // The hold is cleared along with the release. If it stayed, the next answer would wait for a
    // sync that has already been reported.
    EXPECT_EQ(mine->hold_own, 0);
    // Released, later answers go at once.
    ASSERT_EQ(chan_send(mine, "next", 4), 1);
    EXPECT_EQ(take(my_peer, 4), "next");
}

// Bytes that wait for an own hold and for the batch gathering wait for the
// newer of the two: the older one landing lets none of them go.
TEST_F(Chan, BytesUnderTwoHoldsWaitForTheNewer) {
    chan_exit(); // the listeners are not needed
    struct Case {
        long own, general;
    } cases[] = {{40, 41}, {41, 40}};
    // The first pair has the general hold as the newer one, the second has the connection's own.
    // Both must wait for 41, so neither kind of hold may simply replace the other.
    for (const Case& k : cases) {
        chan* c = paired();
        const int peer = peers.back();
        c->keepalive = 1;
        c->write_cb = chan_write;
        chan_hold_own(c, k.own);
        chan_hold_for(k.general);
        ASSERT_EQ(chan_send(c, "stored", 6), 1);
        EXPECT_EQ(take(peer, 6), "") << k.own << "/" << k.general;
        chan_hold_for(0);
        // Releases the older hold of the pair, which is the own one in the first case and the
        // general one in the second.
        chan_release_to(40);
        EXPECT_EQ(take(peer, 6), "") << k.own << "/" << k.general << ": went when the older sync landed";
        chan_release_to(41);
        EXPECT_EQ(take(peer, 6), "stored") << k.own << "/" << k.general;
        EXPECT_EQ(c->out_held, 0);
    }
}

// Bytes marked as reporting only what is on disk go while another batch is
// gathering; what is queued behind them, an own hold and an older hold of
// the same queue still wait for their syncs.
TEST_F(Chan, BytesReportingOnlySyncedWritesWaitForNoOtherBatch) {
    chan_exit(); // the listeners are not needed
    struct Case {
        const char* name;
        long own;        // an own hold of the connection, 0 none
        bool held_first; // bytes held for batch 7 queued before the marked ones
        const char* at_once;
    } cases[] = {{"alone", 0, false, "synced"},
                 {"with an own hold", 8, false, ""},
                 {"behind held bytes", 0, true, ""}};
    for (const Case& k : cases) {
        chan* c = paired();
        const int peer = peers.back();
        c->keepalive = 1;
        c->write_cb = chan_write;
        // Batch 7 goes on gathering while the marked bytes are sent, so without the mark they
        // would have to wait for it.
        chan_hold_for(7);
        if (k.own) chan_hold_own(c, k.own);
        if (k.held_first) {
            ASSERT_EQ(chan_send(c, "early+", 6), 1);
            // One turn lets the first bytes be held for batch 7 before the marked ones join the
            // queue. Output keeps its order, so the marked bytes cannot overtake them.
            chan_run(0);
            ASSERT_EQ(c->out_held, 1) << k.name;
        }
        ASSERT_EQ(chan_send(c, "synced", 6), 1);
        // Covers what is queued up to this call. Only the batch gathering is set aside: an own
        // hold of 8 still keeps the bytes back.
        chan_queued_is_synced(c);
        const std::string at_once = take(peer, 6);
        EXPECT_EQ(at_once, k.at_once) << k.name;
        // A release takes in the lower numbers too, so 8 frees the own hold of 8 as well as the
        // bytes held for 7.
        chan_release_to(8);
        const std::string rest = std::string(k.held_first ? "early+" : "") + "synced";
        // Adds what comes now to what came earlier. In the first case the 6 bytes are already here
        // and nothing more is asked for. In the last, all 12 of "early+synced" are still due.
        EXPECT_EQ(at_once + take(peer, rest.size() - at_once.size()), rest) << k.name;
        chan_hold_for(9);
        // The mark must not stick to the connection: bytes queued after it wait for batch 9 like
        // ordinary output.
        ASSERT_EQ(chan_send(c, "+later", 6), 1);
        EXPECT_EQ(take(peer, 6), "") << k.name << ": bytes queued after the mark went before their sync";
        chan_hold_for(0);
        chan_release_to(9);
        EXPECT_EQ(take(peer, 6), "+later") << k.name;
        EXPECT_EQ(c->out_held, 0) << k.name;
    }
}

TEST_F(Chan, WrittenQueueClosesUnlessKeptOpen) {
    struct Case {
        int keepalive, is_slave, closes;
    } cases[] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};
    for (const auto& k : cases) {
        chan* c = paired();
        c->keepalive = k.keepalive;
        c->is_slave = k.is_slave;
        chan_send(c, "reply", 5);
        chan_write(c);
        // Closed may mean an orderly close still waiting for the peer or a socket already gone, so
        // both are accepted.
        EXPECT_EQ(c->shutting_down || c->socket == CHAN_NO_SOCKET, k.closes != 0) << k.keepalive << k.is_slave;
    }
}

TEST_F(Chan, NothingIsQueuedWhileTheServerFreesEverything) {
    chan_hooks h{};
    // Tells the channel code that the server is freeing everything. The other hooks stay null.
    h.freeing = [] { return 1; };
    chan_set_hooks(&h);
    chan* c = paired();
    // Reports success although nothing is queued, so a caller running during the shutdown does not
    // take it for a failed connection.
    EXPECT_EQ(chan_send(c, "x", 1), 1);
    EXPECT_EQ(c->out, nullptr);
    EXPECT_EQ(c->sending, 0);
}

std::vector<std::string> lines_seen;
// The return value steers chan_lines: nonzero asks for the next line, and 0, given here for QUIT,
// stops the splitting and leaves the rest of the input in place.
int take_line(chan*, char* line) {
    lines_seen.emplace_back(line);
    return lines_seen.back() != "QUIT";
}

TEST_F(Chan, LinesAreSplitAndANulDoesNotHoldTheRestBack) {
    using namespace std::string_literals;
    // A line ends at "\n", with or without "\r" before it. A NUL cuts the text of its own line, so
    // "a\0b" is seen as "a", but the lines behind it are still delivered. Inputs with a NUL need
    // the s suffix, since a plain literal would end at it.
    struct Case {
        std::string input;
        std::vector<std::string> lines;
        std::string rest;
    } cases[] = {
        {"a\r\nb\nc", {"a", "b"}, "c"},
        {"a\0b\r\nc\r\nd"s, {"a", "c"}, "d"},
        {"\0\r\nHELO x\r\n"s, {"", "HELO x"}, ""},
        {"one\r\nQUIT\r\nlater\r\n", {"one", "QUIT"}, "later\r\n"},
        {"no end yet", {}, "no end yet"},
    };
    for (const auto& k : cases) {
        chan* c = paired(CHAN_SMTP);
        chan_cin_make(c);
        memcpy(c->cin, k.input.data(), k.input.size());
        // The length is set by hand because a NUL may stand inside the input. The byte after the
        // data must be 0 as well.
        c->cinlen = static_cast<int>(k.input.size());
        c->cin[c->cinlen] = 0;
        lines_seen.clear();
        chan_lines(c, take_line);
        EXPECT_EQ(lines_seen, k.lines);
        // Delivered lines are taken off the front, so an unfinished line, or what follows QUIT, is
        // the new start of the buffer.
        EXPECT_EQ(std::string(c->cin, c->cinlen), k.rest);
    }
}

TEST_F(Chan, InputGrowsFromTheBuiltInAreaAndStopsAtTheLimit) {
    chan* c = paired();
    // 1999 bytes fill the first block completely, so the single byte sent next forces it to grow.
    std::string bytes(1999, 'q');
    ASSERT_EQ(write(peers[0], bytes.data(), bytes.size()), 1999);
    ASSERT_EQ(chan_readin(c), 1);
    EXPECT_EQ(c->cinsize, CHAN_CIN_SMALL - 1) << "a small block";
    EXPECT_EQ(c->cinlen, 1999);
    ASSERT_EQ(write(peers[0], "r", 1), 1);
    ASSERT_EQ(chan_readin(c), 1);
    EXPECT_EQ(c->cinsize, 4998);
    // The bytes read earlier move to the new block, and the data is again followed by a 0 that
    // cinlen does not count.
    EXPECT_EQ(c->cinlen, 2000);
    EXPECT_EQ(c->cin[1998], 'q');
    EXPECT_EQ(c->cin[1999], 'r');
    EXPECT_EQ(c->cin[2000], 0);

    set("max_tcp_data_size", "4998");
    // 2000 + 2998 = 4998, which fills the buffer exactly to the limit set above. Reaching the
    // limit is still allowed.
    std::string more(2998, 's');
    ASSERT_EQ(write(peers[0], more.data(), more.size()), 2998);
    ASSERT_EQ(chan_readin(c), 1);
    EXPECT_EQ(c->cinlen, 4998);
    // With no room left the call refuses even though nothing more is waiting to be read. It
    // returns 0 and starts the close.
    EXPECT_EQ(chan_readin(c), 0) << "full at the limit: refused";
    EXPECT_TRUE(c->shutting_down || c->socket == CHAN_NO_SOCKET);
    char page[4096] = "";
    // One byte is left out of the read, so the page stays a terminated string.
    ASSERT_GT(read(peers[0], page, sizeof page - 1), 0);
    EXPECT_EQ(strncmp(page, "HTTP/1.", 7), 0) << "the too-large page";
}

TEST_F(Chan, PeerEndClosesByThemWithItsCallbackOnce) {
    chan* c = paired();
    close(peers[0]);
    // The descriptor is already closed. Left in the list, its number would be closed a second time
    // in TearDown, when it might belong to something else.
    peers.clear();
    EXPECT_EQ(chan_readin(c), 0);
    EXPECT_EQ(c->socket, CHAN_NO_SOCKET);
    EXPECT_EQ(closes, 1);
    // Kept before the sweep, because chan_idle frees the record and c may not be used after it.
    // Looking up by id is the way to ask whether it is gone.
    int id = c->id;
    chan_idle();
    EXPECT_EQ(chan_find(id), nullptr) << "swept";
}

TEST_F(Chan, BodyIsReadByteByByteAndNeverPastItsEnd) {
    chan* c = paired();
    EXPECT_EQ(chan_feof(c), 1) << "no body";
    chan_cin_make(c);
    c->body = static_cast<char*>(d_malloc(4));
    // Copies three body bytes and the terminating 0. The literal is in two parts because the
    // letters a and b are hex digits and would otherwise be read as part of the \xff escape.
    memcpy(c->body, "\xff" "ab", 4);
    EXPECT_EQ(chan_feof(c), 1) << "no head";
    c->head = chan_head_space(c);
    // The length from the head decides where the body ends. The fourth byte lies beyond it and
    // must not be handed out.
    c->head->content_length = 3;
    chan_instart(c);
    EXPECT_EQ(chan_feof(c), 0);
    // The byte 0xff comes back as -1, so -1 is data here and not an end mark. Peeking does not
    // move on, which is why the next call returns the same byte.
    EXPECT_EQ(chan_inpeekc(c), -1);
    EXPECT_EQ(chan_ingetc(c), -1);
    EXPECT_EQ(chan_ingetc(c), 'a');
    EXPECT_EQ(chan_ingetc(c), 'b');
    EXPECT_EQ(chan_feof(c), 1);
    // Past the end the result is 0, which a body could also contain. chan_feof is what tells the
    // two apart, and body_at stays at 3 however often the read is repeated.
    EXPECT_EQ(chan_ingetc(c), 0);
    EXPECT_EQ(chan_ingetc(c), 0);
    EXPECT_EQ(c->body_at, 3);
    d_free(c->body);
    c->body = nullptr;
    chan_head_release(c);
}

TEST_F(Chan, IdleRules) {
    struct Case {
        const char* what;
        // port is nonzero for the listener case, raw goes into raw_events for the datagram case,
        // and queued puts one byte of output into the channel.
        int type, port, raw, queued;
        int64_t idle, quiet; // seconds since last activity and since the last read
        bool closed;
    } cases[] = {
        {"web idle 5 min, nothing queued", CHAN_HTTP, 0, 0, 0, 301, 301, true},
        {"web idle 5 min, output queued", CHAN_HTTP, 0, 0, 1, 301, 301, false},
        {"web idle 2 h, output queued", CHAN_HTTP, 0, 0, 1, 7201, 7201, true},
        {"web peer silent 12 h while we write", CHAN_HTTP, 0, 0, 1, 10, 43201, true},
        {"outgoing peer silent 12 h", CHAN_EMAIL, 0, 0, 1, 10, 43201, false},
        {"listener", CHAN_LISTEN, 1234, 0, 0, 100000, 100000, false},
        {"datagram channel", CHAN_ICQ, 0, 1, 0, 100000, 100000, false},
        {"link silent 61 s", CHAN_TO_MASTER, 0, 0, 0, 10, 61, true},
        {"link silent 59 s", CHAN_TO_SLAVE, 0, 0, 0, 10, 59, false},
    };
    for (const auto& k : cases) {
        // Each case puts a channel's times back instead of moving the clock, so the cases do not
        // age one another.
        chan* c = paired(k.type);
        c->port = k.port;
        c->raw_events = k.raw;
        c->keepalive = 1;
        if (k.queued) chan_send(c, "x", 1);
        // Set after the send, so a time that queueing may have noted is overwritten. The two ages
        // are separate rules: a web peer active 10 s ago is still closed when nothing was read
        // from it for 43201 s, one second over 12 hours.
        c->last_active = nettest::fake_now - k.idle;
        c->last_read = nettest::fake_now - k.quiet;
        chan_idle();
        EXPECT_EQ(c->shutting_down || c->socket == CHAN_NO_SOCKET, k.closed) << k.what;
        // A channel that rightly stayed open is closed by hand, so the chan_idle of the next case
        // does not meet it again.
        if (!k.closed) chan_close2(c, 0, 1, 1);
    }
}

TEST_F(Chan, ShutdownThatNeverEndsIsHardClosedAfterTenSecondsOnce) {
    chan* c = paired();
    // Starts an orderly close. The test keeps its end open, so the close cannot finish by itself
    // and the callback has to wait.
    chan_do_close(c);
    ASSERT_TRUE(c->shutting_down);
    ASSERT_NE(c->socket, CHAN_NO_SOCKET) << "the peer has not closed";
    EXPECT_EQ(closes, 0);
    // Exactly ten seconds is not yet too long. The hard close comes on the eleventh.
    nettest::fake_now += 10;
    chan_idle();
    EXPECT_NE(c->socket, CHAN_NO_SOCKET);
    nettest::fake_now += 1;
    int id = c->id;
    // This one call both closes the socket and sweeps the record, so c is no longer valid
    // afterwards and the id saved above is used instead.
    chan_idle();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(chan_find(id), nullptr);
    nettest::fake_now += 20;
    chan_idle();
    EXPECT_EQ(closes, 1);
}

TEST_F(Chan, ShutdownEndsWhenThePeerCloses) {
    Client cl(port);
    cl.send_text("GET / HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(await_replies(cl, 1));
    // The reply is out but the client has not closed, so the server's channel is still counted in
    // n. It drops out once the client's end is gone.
    int n = chan_get_num_chans();
    cl.close_now();
    ASSERT_TRUE(pump_until([&] { return chan_get_num_chans() == n - 1; }));
}

TEST_F(Chan, ExitRunsNoCallbacks) {
    chan* c = paired(CHAN_WEB_REQUEST);
    c->close_cb = count_close;
    chan_exit();
    EXPECT_EQ(closes, 0);
    // The listener records are gone as well, not just the paired channel.
    EXPECT_EQ(chan_get_num_chans(), 0);
    chan_init(); // the fixture's tear-down exits once more
}

TEST_F(Chan, OutgoingConnectTakesThePortFromTheHostText) {
    chan* c = chan_new(1);
    chan_add(c);
    std::string host = "127.0.0.1:" + std::to_string(port);
    // The port written behind the host name wins over the 25 passed as the default.
    ASSERT_EQ(chan_tcp_openx(c, host.c_str(), 25, 0), 1);
    EXPECT_EQ(std::string(c->remote_host), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(c->connecting, 1);
    // Already includes the outgoing channel. The one more awaited below is the server's side of
    // the same connection, since both ends live in this process.
    int before = chan_get_num_chans();
    ASSERT_TRUE(pump_until([&] { return chan_get_num_chans() == before + 1; })) << "accepted on our own port";
    c->to_free = 1;
    chan_do_close(c);
}

TEST_F(Chan, CachedLookupFailureFailsAtOnce) {
    gethostbyname_cache_result("nowhere.invalid", "");
    chan* c = chan_new(1);
    chan_add(c);
    // The name was stored in lower case and is asked for in mixed case, so the cache has to
    // compare without regard to case.
    EXPECT_EQ(chan_tcp_openx(c, "NoWhere.invalid", 80, 0), 0);
    EXPECT_EQ(c->socket, CHAN_NO_SOCKET);
    // The cached failure is final: no lookup is started in the background that could still report
    // later.
    EXPECT_EQ(c->lookup_pending, 0);
    c->to_free = 1;
    // Empties the cache, so the stored failure does not reach a later test.
    gethostbyname_cache_free_all();
}

TEST_F(Chan, StatusAndListing) {
    chan_status_log(ktest::print_into, 1); // starts the accepted count afresh
    Client a(port), b(port), w(port);
    ASSERT_TRUE(pump_until([] { return chan_get_num_chans() == 5; }));
    int wc = 0;
    for (chan* c = chan_getlist(); c; c = c->next)
        if (c->incoming && !wc++) c->is_halvex_client = 1;
    chan* j = paired(CHAN_JABBER_OUT);
    (void)j;
    ktest::printed.clear();
    chan_status_log(ktest::print_into, 1);
    // The 6 channels are two listener records, three connections and the paired outgoing one.
    EXPECT_NE(ktest::printed.find("Currently using 6 channels of 800 maximum. Accepted 3 connections since last log\n"),
              std::string::npos)
        << ktest::printed;
    EXPECT_NE(ktest::printed.find("3 connections to port " + std::to_string(port) + " (1 windows client)\n"),
              std::string::npos)
        << ktest::printed;
    // The two listener records are reported apart, one listening and one without a socket. The
    // outgoing channel counts as other.
    EXPECT_NE(ktest::printed.find("1 disconnected channels 1 listening channels 1 other channels \n"), std::string::npos)
        << ktest::printed;
    ktest::printed.clear();
    // The call before has set the accepted count back, so a second one right after it reports
    // none.
    chan_status_log(ktest::print_into, 1);
    EXPECT_NE(ktest::printed.find("Accepted 0 connections"), std::string::npos);
    ktest::printed.clear();
    chan_debug(ktest::print_into);
    EXPECT_NE(ktest::printed.find("Type:jabber_server_outgoing "), std::string::npos) << ktest::printed;
    EXPECT_NE(ktest::printed.find("Type:wc "), std::string::npos) << ktest::printed;
    EXPECT_NE(ktest::printed.find("Type:listen Port:" + std::to_string(port)), std::string::npos) << ktest::printed;
}

TEST_F(Chan, TrafficLogMasksCredentials) {
    // Masking keeps the length: one star stands for each character of the value, the space after
    // the colon included, and line ends stay. A header name must begin its line and match as a
    // whole, so X-Cookie and Set-Cookie2 are left alone, while a ctok value is found anywhere and
    // ends at a space, an & or the line end.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"GET / HTTP/1.0\r\nCookie: sid=42\r\nHost: h\r\n", "GET / HTTP/1.0\r\nCookie:*******\r\nHost: h\r\n"},
        {"authorization: Basic eA==\n", "authorization:***********\n"},
        {"Set-Cookie: t=1\r\n", "Set-Cookie:****\r\n"},
        {"ctok 12345\r\nmsg", "ctok *****\r\nmsg"},
        {"a=1&ctok=777&b=2", "a=1&ctok=***&b=2"},
        {"X-Cookie: kept\r\n", "X-Cookie: kept\r\n"},
        {"Cookie:\r\nctok=&x", "Cookie:\r\nctok=&x"},
        {"Accept: */*", "Accept: */*"},
        {"Proxy-Authorization: Basic eA==\r\nHost: h", "Proxy-Authorization:***********\r\nHost: h"},
        // Multipart parts of secret fields: the value lines up to the next delimiter.
        {"--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\nhunter2\r\n--B\r\n"
         "Content-Disposition: form-data; name=\"user\"\r\n\r\nbob\r\n--B--\r\n",
         "--B\r\nContent-Disposition: form-data; name=\"password\"\r\n\r\n*******\r\n--B\r\n"
         "Content-Disposition: form-data; name=\"user\"\r\n\r\nbob\r\n--B--\r\n"},
        {"content-disposition: form-data; name=new_pass\r\nContent-Type: text/plain\r\n\r\nab\r\ncd\r\n--B--",
         "content-disposition: form-data; name=new_pass\r\nContent-Type: text/plain\r\n\r\n**\r\n**\r\n--B--"},
        {"Content-Disposition: form-data; name=\"api_token\"\n\nT0K\n--B--",
         "Content-Disposition: form-data; name=\"api_token\"\n\n***\n--B--"},
        // A file name is not a field name; other fields stay.
        {"Content-Disposition: attachment; filename=\"pass.txt\"\r\n\r\ndata\r\n",
         "Content-Disposition: attachment; filename=\"pass.txt\"\r\n\r\ndata\r\n"},
        {"Content-Disposition: form-data; name=\"cmd\"\r\n\r\nping\r\n",
         "Content-Disposition: form-data; name=\"cmd\"\r\n\r\nping\r\n"},
        {"USER bob\r\nPASS hunter2\r\nSTAT\r\n", "USER bob\r\nPASS *******\r\nSTAT\r\n"},
        {"AUTHINFO USER bob\r\nAUTHINFO PASS pw\r\n", "AUTHINFO USER bob\r\nAUTHINFO PASS **\r\n"},
        {"AUTH PLAIN AGIAcA==\r\n", "AUTH **************\r\n"},
        {"+OK pass on\r\n", "+OK pass on\r\n"},
        {"co", "co"},
        {"", ""},
        // Single lines of a request head, as its reader logs them one by one.
        {"GET /js/a.js HTTP/1.1", "GET /js/a.js HTTP/1.1"},
        {"GET /?a=1&ctok=99 HTTP/1.1", "GET /?a=1&ctok=** HTTP/1.1"},
        {"Host: ctok=1", "Host: ctok=*"},
        {"COOKIE: s=1", "COOKIE:****"},
        {"pass x", "pass *"},
        {"Authorization: Basic eA==", "Authorization:***********"},
        {"X-Authorization: kept", "X-Authorization: kept"},
        {"Host: h\nCookie: z", "Host: h\nCookie:**"},
        // Names that share a credential name's first letters.
        {"Connection: keep-alive", "Connection: keep-alive"},
        {"Content-Type: text/plain", "Content-Type: text/plain"},
        {"Content-Disposition: form-data; name=\"password\"", "Content-Disposition: form-data; name=\"password\""},
        {"Cookie: a", "Cookie:**"},
        {"cookie:", "cookie:"},
        {"Cook", "Cook"},
        {"Pragma: no-cache", "Pragma: no-cache"},
        {"Set-Cookie2: kept", "Set-Cookie2: kept"},
    };
    for (const auto& k : cases) {
        // Masking works in place and does not lengthen the text. A new case has to fit into 200
        // bytes with its terminating 0.
        char bf[200];
        strcpy(bf, k.in);
        chan_mask_traffic(bf);
        EXPECT_STREQ(bf, k.out);
        // What the logs may show as it stands is told apart without a copy.
        EXPECT_EQ(chan_traffic_has_secret(k.in), strcmp(k.in, k.out) != 0) << k.in;
    }
    // A line cut between two reads stays masked in the second piece.
    struct Pieces {
        const char *a, *b, *a_out, *b_out;
    } pieces[] = {
        {"Host: h\r\nCookie: ab", "cd\r\nX: 1\r\n", "Host: h\r\nCookie:***", "**\r\nX: 1\r\n"},
        {"GET / HTTP/1.0\r\nCoo", "kie: abc\r\nX: 1", "GET / HTTP/1.0\r\nCoo", "********\r\nX: 1"},
        {"X: 1", "2\r\nCookie: z", "X: 1", "2\r\nCookie:**"},
        // A secret part cut anywhere: in its header, before its value, inside the value.
        {"Content-Disposition: form-data; name=\"pass\"\r\n\r", "\nsecr3t\r\n--B--\r\n",
         "Content-Disposition: form-data; name=\"pass\"\r\n\r", "\n******\r\n--B--\r\n"},
        {"Content-Disposition: form-data; name=\"pa", "ss\"\r\n\r\nsecr3t\r\n--B\r\nX: 1",
         "Content-Disposition: form-data; name=\"pa", "ss\"\r\n\r\n******\r\n--B\r\nX: 1"},
        {"Content-Disposition: form-data; name=\"pass\"\r\n\r\nsec", "r3t\r\n--B--\r\n",
         "Content-Disposition: form-data; name=\"pass\"\r\n\r\n***", "***\r\n--B--\r\n"},
        {"Content-Disposition: form-data; name=\"x\"\r\n\r\nab", "cd\r\n--B--\r\n",
         "Content-Disposition: form-data; name=\"x\"\r\n\r\nab", "cd\r\n--B--\r\n"},
    };
    for (const auto& k : pieces) {
        char a[200], b[200];
        strcpy(a, k.a);
        strcpy(b, k.b);
        // Starts at 0 and must be passed on to the next piece of the same stream, since it carries
        // the unfinished line or form part. After "Coo", the second piece "kie: abc" comes out as
        // eight stars: the rest of the name is masked together with the value.
        int state = 0;
        chan_mask_traffic2(a, &state);
        chan_mask_traffic2(b, &state);
        EXPECT_STREQ(a, k.a_out);
        EXPECT_STREQ(b, k.b_out);
    }
}

TEST_F(Chan, ConnectionLogsNameTheConnectionAndHideItsCookie) {
    set("log_tcp_info", "on 1MB 2 flush");
    set("log_tcp_data", "on 1MB 2 flush");
    // Makes the two log settings above take effect before the connection is opened, so its first
    // line is logged too.
    imsg_ini_reload();
    imsg_set_enabled(1);
    Client c(port);
    c.send_text("GET / HTTP/1.0\r\nCookie: secret-token\r\n\r\n");
    ASSERT_TRUE(await_replies(c, 1));
    // The files are read directly below, so what is still buffered has to be written first.
    imsg_flush();
    std::string info = ktest::read_file(dir.file("log/tcp_info.log"));
    std::string data = ktest::read_file(dir.file("log/tcp_data.log"));
    imsg_set_enabled(0);
    imsg_close();
    set("path", "");
    imsg_ini_reload();
    EXPECT_NE(info.find("New Connection ["), std::string::npos) << info;
    EXPECT_NE(info.find("to port " + std::to_string(port) + " from [127.0.0.1]"), std::string::npos) << info;
    // Shows that the data log did record the request. Without it, a log that stayed empty would
    // pass the next check.
    EXPECT_NE(data.find("received"), std::string::npos) << data;
    EXPECT_EQ(data.find("secret-token"), std::string::npos) << data;
}

// ---- Fairness between clients ----

// The server's end of a client's connection; null once it has no socket.
chan* server_side(const Client& cl) {
    sockaddr_in me{};
    socklen_t l = sizeof me;
    getsockname(cl.fd(), reinterpret_cast<sockaddr*>(&me), &l);
    for (chan* c = chan_getlist(); c; c = c->next) {
        // Leaves out listeners, outgoing channels and closed records still waiting for the sweep.
        if (!c->incoming || c->socket == CHAN_NO_SOCKET) continue;
        sockaddr_in p{};
        socklen_t pl = sizeof p;
        if (getpeername(c->socket, reinterpret_cast<sockaddr*>(&p), &pl) == 0 && p.sin_port == me.sin_port &&
            p.sin_addr.s_addr == me.sin_addr.s_addr)
            return c;
    }
    return nullptr;
}

// Loop turns without the idle rules and the sweep.
bool turns_until(const std::function<bool()>& pred) {
    // The predicate runs before each turn and once more at the end, so one with side effects, such
    // as draining a client, must bear being called again after it was true.
    for (int i = 0; i < 300 && !pred(); i++) chan_run(10);
    return pred();
}

TEST(AddressKey, BothSpellingsOfAnAddressAreOneKey) {
    struct Case {
        const char* text;
        const char* shown;
        bool loopback_one;
    } cases[] = {
        {"10.1.2.3", "10.1.2.3", false},          {"::ffff:10.1.2.3", "10.1.2.3", false},
        {"127.0.0.1", "127.0.0.1", true},         {"::ffff:127.0.0.1", "127.0.0.1", true},
        {"::1", "::1", true},                     {"127.0.0.2", "127.0.0.2", false},
        {"2001:db8::7", "2001:db8::7", false},
    };
    for (const auto& k : cases) {
        sockaddr_storage st{};
        auto* v4 = reinterpret_cast<sockaddr_in*>(&st);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&st);
        if (inet_pton(AF_INET, k.text, &v4->sin_addr) == 1) st.ss_family = AF_INET;
        else ASSERT_EQ(inet_pton(AF_INET6, k.text, &v6->sin6_addr), 1) << k.text;
        // The storage was zeroed, so a family that is still not AF_INET means that the IPv6
        // reading succeeded.
        if (st.ss_family != AF_INET) st.ss_family = AF_INET6;
        unsigned char key[16], again[16];
        ASSERT_TRUE(tcp_addr_key(reinterpret_cast<sockaddr*>(&st), key)) << k.text;
        // 46 bytes hold the longest IPv6 text with its terminating 0.
        char bf[46];
        EXPECT_STREQ(tcp_key_text(key, bf, sizeof bf), k.shown) << k.text;
        EXPECT_EQ(tcp_key_is_loopback_one(key), k.loopback_one) << k.text;
        // The text shown reads back to the same key.
        sockaddr_storage back{};
        auto* b4 = reinterpret_cast<sockaddr_in*>(&back);
        auto* b6 = reinterpret_cast<sockaddr_in6*>(&back);
        back.ss_family = inet_pton(AF_INET, k.shown, &b4->sin_addr) == 1 ? AF_INET : AF_INET6;
        if (back.ss_family == AF_INET6) inet_pton(AF_INET6, k.shown, &b6->sin6_addr);
        ASSERT_TRUE(tcp_addr_key(reinterpret_cast<sockaddr*>(&back), again));
        EXPECT_EQ(memcmp(key, again, 16), 0) << k.text;
    }
    sockaddr un{};
    un.sa_family = AF_UNIX;
    unsigned char key[16];
    // An address family without an IP address gives no key, and the caller learns it from the
    // return value.
    EXPECT_FALSE(tcp_addr_key(&un, key));
}

// A lookup's and a connect's time is the clock's own, also inside a loop
// turn that holds its reading: a slow one is still told.
int64_t five_seconds_a_read() { return nettest::fake_now += 5; }

TEST_F(Chan, SlowLookupAndConnectAreToldInsideAHeldTurn) {
    nettest::debug_log_on();
    time_set_system_clock_hook(five_seconds_a_read);
    // While the turn is held, ordinary time readings stand still. Durations taken from them would
    // come out as 0 and the slow steps would go unreported.
    time_turn_hold(1);
    int s = tcp_openx("localhost", port, "");
    time_turn_hold(0);
    // The usual fake clock is put back before the first assertion, so a failure does not leave a
    // running clock to later tests.
    time_set_system_clock_hook(nettest::fake_clock);
    ASSERT_GE(s, 0);
    socket_hard_close(s);
    const std::string log = nettest::debug_log(dir);
    EXPECT_NE(log.find("HOST LOOKUP (localhost) TOOK 5 SECONDS"), std::string::npos) << log;
    EXPECT_NE(log.find("HOST CONNECT (localhost) TOOK 5 SECONDS"), std::string::npos) << log;
}

TEST_F(Chan, AddressSharesAcrossOpenCloseAndRefusal) {
    set("max_chans_per_ip", "3");
    nettest::debug_log_on();
    std::vector<std::unique_ptr<Client>> two;
    // The third argument is the address the client connects from. Loopback accepts the whole 127
    // range, so one machine can play several clients.
    for (int i = 0; i < 3; i++) two.push_back(std::make_unique<Client>(port, "127.0.0.1", "127.0.0.2"));
    ASSERT_TRUE(turns_until([] { return chan_shares_held("127.0.0.2") == 3; }));
    // One over the share: told, not closed in silence, and given no channel.
    int before = chan_get_num_chans();
    Client over(port, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(turns_until([&] { over.drain(); return over.closed(); }));
    EXPECT_EQ(over.replies(), 1) << "the busy page";
    EXPECT_EQ(chan_get_num_chans(), before);
    // Other addresses are other clients; loopback's own address holds no share.
    Client three(port, "127.0.0.1", "127.0.0.3");
    std::vector<std::unique_ptr<Client>> local;
    for (int i = 0; i < 4; i++) local.push_back(std::make_unique<Client>(port));
    ASSERT_TRUE(turns_until([&] { return chan_get_num_chans() == before + 5; }));
    EXPECT_EQ(chan_shares_held("127.0.0.3"), 1);
    EXPECT_EQ(chan_shares_held("127.0.0.1"), 0);
    for (auto& c : local) {
        c->drain();
        EXPECT_FALSE(c->closed());
    }
    // A closed connection gives its share back at once, before the sweep.
    two[0]->close_now();
    // turns_until leaves out the sweep, so the share has to come back with the close itself and
    // not with the freeing of the record.
    ASSERT_TRUE(turns_until([] { return chan_shares_held("127.0.0.2") == 2; }));
    Client again(port, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(turns_until([] { return chan_shares_held("127.0.0.2") == 3; }));
    again.drain();
    EXPECT_FALSE(again.closed());
    // The refusal is logged once a minute, and counted for the statistics line.
    Client over2(port, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(turns_until([&] { over2.drain(); return over2.closed(); }));
    // Reads the log afresh on each call and counts the refusal lines for this address. Stepping on
    // by one after a hit keeps the search from finding the same line again.
    auto lines = [&] {
        std::string log = nettest::debug_log(dir);
        int n = 0;
        for (size_t at = 0; (at = log.find("Refusing connections from [127.0.0.2]", at)) != std::string::npos; at++) n++;
        return n;
    };
    // Two refusals have happened by now, within the same minute, and just the first was logged.
    EXPECT_EQ(lines(), 1);
    advance(61);
    Client over3(port, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(turns_until([&] { over3.drain(); return over3.closed(); }));
    EXPECT_EQ(lines(), 2);
    // Counts the three refusals, including the one that was not logged.
    EXPECT_EQ(chan_fair_count(CHAN_FAIR_REFUSED), 3);
    ktest::printed.clear();
    chan_status_log(ktest::print_into, 1);
    EXPECT_NE(ktest::printed.find("Refused 3 connections over the per-address limit"), std::string::npos)
        << ktest::printed;
    EXPECT_EQ(chan_fair_count(CHAN_FAIR_REFUSED), 0) << "counted afresh after each line";
    // No limit at 0.
    set("max_chans_per_ip", "0");
    Client free4(port, "127.0.0.1", "127.0.0.2");
    // Three connections are still held from before, and the fourth is admitted and counted: a
    // limit of 0 stops the refusing but not the counting.
    ASSERT_TRUE(turns_until([] { return chan_shares_held("127.0.0.2") == 4; }));
}

TEST_F(Chan, LoopbackOtherServersAndAdminFromHoldNoShare) {
    set("max_chans_per_ip", "1");
    set("admin_from", "127.0.0.4");
    chan_hooks h{};
    // Names one address as another server of this installation, so that the exemption can be seen
    // apart from loopback and admin_from.
    h.peer_server = [](const char* ip) { return strcmp(ip, "127.0.0.5") == 0 ? 1 : 0; };
    chan_set_hooks(&h);
    struct Case {
        const char* from;
        bool counted;
    } cases[] = {{"127.0.0.1", false}, {"127.0.0.4", false}, {"127.0.0.5", false}, {"127.0.0.6", true}};
    for (const auto& k : cases) {
        // With a limit of 1 the second connection shows the difference: it is refused where the
        // address is counted and stays open where it is not.
        Client a(port, "127.0.0.1", k.from), b(port, "127.0.0.1", k.from);
        pump(5);
        a.drain();
        b.drain();
        EXPECT_FALSE(a.closed()) << k.from;
        EXPECT_EQ(b.closed(), k.counted) << k.from;
        EXPECT_EQ(chan_shares_held(k.from), k.counted ? 1 : 0) << k.from;
    }
}

TEST_F(Chan, SharesComeBackAfterAFailedHandshakeAndWithoutAFreeDescriptor) {
    set("max_chans_per_ip", "2");
    int sp = ktest::free_port();
    std::string key = ktest::test_key_path(0), cert = dir.file("cert.pem");
    ASSERT_EQ(encrypt_lib_create_certificate(cert.c_str(), key.c_str(), nullptr, "localhost", 30), 1);
    char err[5000] = "";
    ASSERT_EQ(tcp_ssl_init(err, sizeof err), 1) << err;
    ASSERT_EQ(tcp_ssl_set_keys(key.c_str(), cert.c_str(), err, sizeof err), 1) << err;
    chan* l = chan_create_main(sp, 1);
    ASSERT_NE(l->socket, CHAN_NO_SOCKET);
    // Both shares are used in each round. If a failed handshake kept its share, the second round
    // could not get as far as a handshake.
    for (int round = 0; round < 2; round++) {
        Client a(sp, "127.0.0.1", "127.0.0.2"), b(sp, "127.0.0.1", "127.0.0.2");
        // Plain text on the SSL port makes the handshake fail after the connection was accepted
        // and its share taken.
        a.send_text("GET / HTTP/1.0\r\n\r\n");
        b.send_text("GET / HTTP/1.0\r\n\r\n");
        ASSERT_TRUE(turns_until([&] {
            a.drain();
            b.drain();
            return a.closed() && b.closed();
        })) << "round " << round;
        EXPECT_EQ(a.got().find("HTTP/"), std::string::npos) << "a failed handshake, not a refusal";
        ASSERT_TRUE(turns_until([] { return chan_shares_held("127.0.0.2") == 0; })) << "round " << round;
    }
    // Every number relocation can hand out is taken: told, and no share held.
    {
        FdLimit lim(1024);
        ASSERT_TRUE(lim.ok());
        int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::vector<int> taken{null_fd};
        // Fills the numbers from 256 up until the limit, as in the earlier test, so that the
        // connection is accepted but cannot be given a channel.
        for (int fd; (fd = fcntl(null_fd, F_DUPFD_CLOEXEC, 256)) >= 0;) taken.push_back(fd);
        Client c(port, "127.0.0.1", "127.0.0.2");
        bool closed = turns_until([&] { c.drain(); return c.closed(); });
        // Read while the descriptors are still taken, and they are closed before the assertion so
        // that a failure does not keep them.
        int held = chan_shares_held("127.0.0.2");
        for (int fd : taken) close(fd);
        ASSERT_TRUE(closed);
        EXPECT_EQ(c.replies(), 1) << "the busy page";
        EXPECT_EQ(held, 0);
    }
    // At the end the address can use its full limit of two again, so none of the failures above
    // left a share behind.
    Client a(port, "127.0.0.1", "127.0.0.2"), b(port, "127.0.0.1", "127.0.0.2");
    ASSERT_TRUE(turns_until([] { return chan_shares_held("127.0.0.2") == 2; }));
}

// The first head is due socket_head_expire after the connection opened;
// a connection that sent one keeps socket_expire.
TEST_F(Chan, FirstRequestHeadIsDueWithinSocketHeadExpire) {
    const std::string whole = "GET /tpl/blank.htm HTTP/1.1\r\nHost: x\r\nConnection: keep-alive\r\n\r\n";
    // sent is what the client sends, limit goes into socket_head_expire, after is how far the
    // clock then moves. 20 s is still in time and 21 s is not. Half a head does not win more time,
    // because the wait is counted from the opening.
    struct Case {
        const char* what;
        std::string sent;
        const char* limit;
        int64_t after;
        bool closed;
    } cases[] = {
        {"nothing sent for 21 s", "", "20 seconds", 21, true},
        {"nothing sent for 20 s", "", "20 seconds", 20, false},
        {"half a head for 21 s", "GET /tpl/blank.htm HTTP/1.1\r\nHost: x\r\n", "20 seconds", 21, true},
        {"a whole head answered, then 200 s quiet", whole, "20 seconds", 200, false},
        {"nothing sent for 200 s without the limit", "", "0", 200, false},
    };
    // The server's counter is not set back between cases, so the expected figure is carried along
    // and grows by one for each case that closes.
    int expected = 0;
    for (const auto& k : cases) {
        set("socket_head_expire", k.limit);
        Client cl(port);
        ASSERT_TRUE(turns_until([&] { return server_side(cl) != nullptr; })) << k.what;
        if (!k.sent.empty()) cl.send_text(k.sent);
        // Waiting for the reply makes sure the head has been read in full before the clock moves.
        // Otherwise this case would test the first-head limit instead.
        if (k.sent == whole) ASSERT_TRUE(await_replies(cl, 1)) << k.what;
        else pump(3);
        advance(k.after);
        chan_idle();
        cl.drain(); // a hard close: the end is there at once
        EXPECT_EQ(cl.closed(), k.closed) << k.what;
        expected += k.closed;
        EXPECT_EQ(chan_fair_count(CHAN_FAIR_NO_HEAD), expected) << k.what;
    }
}

TEST_F(Chan, NearlyFullTableClosesTheLongestIdleWithoutALoginFirst) {
    set("max_chans", "12"); // the two listeners and nine: over 90% from 11 on
    std::vector<std::unique_ptr<Client>> cl;
    for (int i = 0; i < 9; i++) {
        cl.push_back(std::make_unique<Client>(port));
        ASSERT_TRUE(turns_until([&] { return server_side(*cl.back()) != nullptr; }));
    }
    // Clients 2, 4 and 5 are made idle for 100 s, the longest of all, and each has a different
    // reason to be spared: a login, the listening flag and a request under way. They must outlast
    // the whole test.
    chan* login = server_side(*cl[2]);
    login->login_uid = 7;
    login->last_active -= 100;
    chan* held = server_side(*cl[4]);
    held->listening = 1;
    held->last_active -= 100;
    chan* busy = server_side(*cl[5]);
    busy->have_head = 1; // a request under way: not idle
    busy->last_active -= 100;
    // With 50 s this is the longest idle among those that may be closed, so it goes first.
    server_side(*cl[6])->last_active -= 50;
    server_side(*cl[7])->last_active -= 1; // not idle yet
    // Gives one character for each of the nine first clients, in order: 'o' for open and '-' for
    // closed. "oooooo-oo" means that client 6 is gone.
    auto open_ones = [&] {
        std::string open;
        for (auto& c : cl) {
            c->drain();
            open += c->closed() ? '-' : 'o';
        }
        return open;
    };
    // Each step: the clock moves on, one more connection comes.
    struct Step {
        int64_t later;
        const char* open;
        const char* why;
    } steps[] = {
        {0, "oooooo-oo", "idle longest without a login"},
        {0, "oooooo-oo", "the rest did something within two seconds: the new one takes the last place"},
        {2, "oooooo--o", "then the one idle longest of the rest"},
        {0, "-ooooo--o", "then the oldest of those idle as long"},
    };
    std::vector<std::unique_ptr<Client>> late;
    for (const auto& k : steps) {
        // Moving on by 2 s in the third step makes client 7 idle for 3 s and the untouched ones
        // for 2 s, so client 7 goes. In the fourth step the rest are equal and client 0, the
        // oldest, goes.
        advance(k.later);
        late.push_back(std::make_unique<Client>(port));
        // Whether or not a place had to be made, the new connection must get a channel in each
        // step.
        ASSERT_TRUE(turns_until([&] { return server_side(*late.back()) != nullptr; })) << k.why;
        EXPECT_EQ(open_ones(), k.open) << k.why;
    }
    // Four arrivals but three evictions, since the second one took the free twelfth place.
    EXPECT_EQ(chan_fair_count(CHAN_FAIR_EVICTED), 3);
    // The flags were set by hand and are taken back before the tear-down. The three pointers still
    // refer to open channels, because none of them was evicted.
    login->login_uid = 0;
    held->listening = 0;
    busy->have_head = 0;
}

} // namespace
