// Answers kept until the writes they report are on disk.
#include "cmd.h"

#include "chan.h"
#include "cmd_send.h"
#include "umsg.h"
#include "web.h"

#include <string>
#include <unordered_map>

namespace {

struct held_answer {
    std::string reply;
    std::function<bool(int ok)> stored;
    int (*failed)(chan* c, int finished, const char* text) = nullptr;
};
std::unordered_map<int, held_answer> held; // by connection

// The turn's sync landed: the kept answer goes out when what it reports
// stands, else the request is answered again by its failure.
void landed(int chan_id, int, int ok, int, const char*) {
    auto it = held.find(chan_id);
    if (it == held.end()) return;
    held_answer h = std::move(it->second);
    held.erase(it);
    const bool stands = h.stored ? h.stored(ok) : ok != 0;
    chan* c = chan_find(chan_id);
    if (!c || !c->waiting) return;
    c->waiting = 0;
    if (!stands) {
        cmd_rerun_finished(c, h.failed);
        return;
    }
    cur_chan = c;
    chan_send(c, h.reply.data(), static_cast<int>(h.reply.size()));
    web_request_process(c, 1);
}

} // namespace

bool cmd_hold_answer(chan* c, long mark, std::function<bool(int ok)> stored,
                     int (*failed)(chan* c, int finished, const char* text)) {
    if (!c || !failed || !umsg_park_for_sync(c->id, 0, mark, 0, "", landed)) return false;
    held_answer& h = held[c->id];
    h = held_answer{"", std::move(stored), failed};
    hsend_kept(c, h_content, &h.reply);
    hclear();
    c->waiting = 1;
    c->wait_deadline = 0; // the wait ends with the sync, not at a deadline of its own
    return true;
}
