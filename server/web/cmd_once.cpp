#include "cmd_once.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "emsg.h"
#include "safe.h"
#include "tpl.h"
#include "user_remember.h"

#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>

namespace {

struct once_entry {
    int chan_id = 0;   // the connection of the first arrival
    bool done = false; // its answer went out
    bool kept = false; // the answer is kept below
    std::string content_type, body;
};

std::unordered_map<std::string, once_entry> onces;
std::deque<std::string> order;                 // oldest first
std::unordered_map<int, std::string> answered; // by connection: the value its last answer was kept for

int64_t kept_bytes = 0; // of the answers kept
std::string current;  // the value of the request in hand
bool stored = false;  // the request in hand stored its form

bool well_formed(const char* v) {
    if (strlen(v) != 2 * REMEMBER_TOKEN_BYTES) return false;
    for (const char* p = v; *p; p++)
        if (!strchr("0123456789abcdef", *p)) return false;
    return true;
}

void forget(const std::string& value) {
    auto it = onces.find(value);
    if (it == onces.end()) return;
    kept_bytes -= static_cast<int64_t>(it->second.body.size());
    onces.erase(it);
    // The order keeps its key until it is the oldest; erase below skips it then.
}

void remember(const std::string& value, int chan_id) {
    while (onces.size() >= static_cast<size_t>(ONCE_MAX) && !order.empty()) {
        forget(order.front());
        order.pop_front();
    }
    if (order.size() >= static_cast<size_t>(2 * ONCE_MAX)) {
        // Keys of values forgotten early: dropped when they pile up.
        std::deque<std::string> live;
        for (const std::string& k : order)
            if (onces.count(k)) live.push_back(k);
        order.swap(live);
    }
    forget(value);
    once_entry& e = onces[value];
    e.chan_id = chan_id;
    order.push_back(value);
}

void show_sent_already() { cmd_ok_lang(1, "This form has been sent already"); }

} // namespace

void cmd_form_once_set() {
    char value[2 * REMEMBER_TOKEN_BYTES + 1];
    if (!user_random_token(value, sizeof value)) {
        emsg("No random bytes for a form's one-time value\n");
        return; // the form goes without: it is then taken each time it comes
    }
    tpl_set("once", value);
}

int cmd_form_once_repeat(chan* c) {
    current.clear();
    stored = false;
    if (!c || c->is_halvex_client) return 0;
    answered.erase(c->id);
    const char* value = form_find("once");
    if (!*value || !well_formed(value)) return 0;
    auto it = onces.find(value);
    if (it == onces.end()) {
        remember(value, c->id);
        current = value;
        return 0;
    }
    once_entry& e = it->second;
    if (!e.done) {
        // A parked request runs again on its own connection: that is no second arrival.
        if (e.chan_id == c->id) {
            current = value;
            return 0;
        }
        const chan* first = chan_find(e.chan_id);
        if (!first || !first->waiting) {
            // The first arrival's connection went before it was answered.
            remember(value, c->id);
            current = value;
            return 0;
        }
        imsg("A form's one-time value came again while its first arrival is answered\n");
        show_sent_already();
        return 1;
    }
    imsg("A form's one-time value came again: its first answer is shown\n");
    if (!e.kept) {
        show_sent_already();
        return 1;
    }
    ncpy(h_content, e.content_type.c_str(), sizeof h_content - 1);
    hprint_n(e.body.data(), static_cast<int64_t>(e.body.size()));
    return 1;
}

void cmd_form_once_stored() {
    if (!current.empty()) stored = true;
}

void cmd_form_once_failed() {
    if (!current.empty()) {
        stored = false;
        return;
    }
    // A kept answer that gave way to its failure (its sync failed).
    if (!cur_chan) return;
    auto it = answered.find(cur_chan->id);
    if (it == answered.end()) return;
    forget(it->second);
    answered.erase(it);
}

void cmd_form_once_answered(const chan* c, const char* content_type, const char* body, int64_t len) {
    if (current.empty() || !c) return;
    const std::string value = std::move(current);
    current.clear();
    auto it = onces.find(value);
    if (it == onces.end()) return;
    if (!stored) {
        forget(value);
        return;
    }
    stored = false;
    once_entry& e = it->second;
    e.done = true;
    e.kept = len <= ONCE_BODY_MAX && kept_bytes + len <= ONCE_KEPT_MAX;
    if (e.kept) {
        kept_bytes += len;
        e.content_type = content_type ? content_type : "";
        e.body.assign(body ? body : "", body ? static_cast<size_t>(len) : 0);
    }
    answered[c->id] = value;
}

void cmd_form_once_free() {
    onces.clear();
    kept_bytes = 0;
    order.clear();
    answered.clear();
    current.clear();
    stored = false;
}
