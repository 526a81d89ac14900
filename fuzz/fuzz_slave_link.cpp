// What one end of a master/slave link reads from the other: the input's first
// byte picks the reader (the master reading a slave's record, a logged-in
// slave reading the master's, a slave still logging in reading the master's
// form answer, the master reading a slave's login request or its login),
// the rest is the body the HTTP reader handed over with its Content-Length.
// Answers go to the channel's output and are dropped.
#include "cgilib.h"
#include "chan.h"
#include "slave.h"
#include "slave_link.h"
#include "support.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::data_dir();
    if (!size) return 0;
    const int reader = data[0] % 5;
    std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    chan* c = chan_new(0);
    if (!c) abort();
    c->host_id = 2;
    c->is_slave = reader == 0;
    c->head = chan_head_space(c);
    c->head->content_length = static_cast<int>(body.size());
    c->body = body.data();
    slave_link_reset();
    if (reader == 0) {
        master_read(c);
    } else if (reader >= 3) {
        // The dispatcher has decoded the form of a login-phase message.
        form_clear();
        form_decode("application/x-www-form-urlencoded", c->body, static_cast<int>(body.size()));
        if (reader == 3) tomaster_login_request(c);
        else tomaster_login_now(c);
        form_clear();
    } else {
        slink.loggedin = reader == 1;
        slave_read(c);
    }
    slave_link_reset();
    c->head = nullptr;
    c->body = nullptr;
    chan_free(c);
    return 0;
}
