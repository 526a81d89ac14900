// A channel a test makes by hand, without a socket. Output queued on it
// marks it on the wait loop's list of channels to look at, so it is taken
// off the loop's lists before it is freed: a later test's turn would
// otherwise read freed memory.
#pragma once

#include "chan.h"
#include "tcplib.h"

#include <memory>

struct bare_chan_free {
    void operator()(chan* c) const {
        tcp_chan_gone(c);
        chan_head_release(c);
        chan_cin_release(c);
        chan_out_release(c);
        delete c;
    }
};
using bare_chan = std::unique_ptr<chan, bare_chan_free>;

inline bare_chan make_bare_chan() { return bare_chan(new chan()); }
