// A server-to-server stream as the channel layer drives it: the bytes arrive
// on a socket in pieces (sizes taken from the input) and the stream's read
// callback feeds them to its parser, which hands each header and stanza to
// dialback and the dispatch. The first byte chooses the stream: accepted or
// outgoing, and whether gw.test is already proved on it. An outgoing,
// proved stream to gw.test stands beside it, so that every answer has a
// stream to go on and nothing connects out.
//   input: flags, step count n (0-7), n step bytes, then the stream's bytes
#include "dmalloc.h"
#include "jabber_support.h"
#include "tcplib.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

chan* stream_chan(int socket, int outgoing, int proved) {
    chan* c = chan_new(outgoing);
    if (!c) abort();
    c->socket = socket < 0 ? CHAN_NO_SOCKET : static_cast<uint16_t>(socket);
    c->type = outgoing ? CHAN_JABBER_OUT : CHAN_JABBER_IN;
    c->incoming = !outgoing;
    c->read_cb = jabber_s_read;
    c->write_cb = chan_write;
    c->close_cb = jabber_s_close;
    c->keepalive = 1;
    c->opening_due = !outgoing;
    jabber_info* ji = jabber_info_new(c, nullptr, outgoing);
    c->jabber = ji;
    if (outgoing || proved) {
        ji->host = jabber_dup(fuzzjabber::GATEWAY);
        ji->host_hash = jabber_host_hash(fuzzjabber::GATEWAY);
        ji->header_sent = outgoing;
        ji->verified = proved;
    }
    if (!outgoing && proved) {
        auto* k = static_cast<jabber_claim*>(d_malloc(sizeof(jabber_claim)));
        k->domain = jabber_dup(fuzzjabber::GATEWAY);
        k->verified = 1;
        k->next = nullptr;
        ji->claims = k;
    }
    jabber_add_server_chan(c);
    return c;
}

// As the channel layer ends a stream: its close callback (owed, or again
// after a close that ran it: it only unlists), then the record.
void end_chan(chan* c) {
    jabber_s_close(c);
    if (c->socket != CHAN_NO_SOCKET) socket_hard_close(c->socket);
    c->socket = CHAN_NO_SOCKET;
    chan_free(c);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzjabber::setup();
    if (size < 2) return 0;
    const int flags = data[0];
    const size_t nsteps = data[1] % 8;
    if (size < 2 + nsteps) return 0;
    const uint8_t* steps = data + 2;
    const uint8_t* in = data + 2 + nsteps;
    const size_t len = size - 2 - nsteps;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) abort();
    chan* beside = stream_chan(-1, 1, 1);
    chan* c = stream_chan(fds[0], flags & 1, (flags >> 1) & 1);
    for (size_t at = 0, k = 0; at < len && !c->to_free && !c->shutting_down;) {
        size_t n = nsteps ? 1 + steps[k++ % nsteps] % 64 : len - at;
        if (n > len - at) n = len - at;
        if (write(fds[1], in + at, n) != static_cast<ssize_t>(n)) abort();
        at += n;
        // Read as the wait would report it: until the socket holds nothing.
        for (int waiting = 1; waiting > 0 && !c->to_free && !c->shutting_down;) {
            jabber_s_read(c);
            if (ioctl(fds[0], FIONREAD, &waiting) != 0) waiting = 0;
        }
    }
    end_chan(c);
    end_chan(beside);
    close(fds[1]);
    fuzzjabber::reset();
    return 0;
}
