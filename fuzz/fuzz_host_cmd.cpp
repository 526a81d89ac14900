// A host command from another server of the federation, once its address
// has been checked: the request as its sender writes it (the first byte
// picks the form-encoded short form or the multipart form with the sending
// server's boundary) whose fields cmd=host_cmd and host_id come first and
// the input follows, decoded as the dispatcher decodes it, then the command
// word's handler. Requests the handlers send on go nowhere: the peer's
// address is one that nothing answers, and their channels are closed after
// each input.
#include "cgilib.h"
#include "chan.h"
#include "cmd.h"
#include "cmd_session.h"
#include "hosts.h"
#include "support.h"
#include "user_create.h"
#include "web.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int HID = 7;
constexpr const char* BOUNDARY = "KestrumHostBoundary";

void close_all() {
    for (chan* c = chan_getlist(); c; c = c->next) chan_close2(c, 1, 1, 1);
    chan_idle();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::data_dir();
    // Port 1 of the loopback address: nothing listens there, a request the handlers send on fails at once.
    static const bool known = hosts_set(HID, "peer.example", "127.0.0.1", 1, "/kestrum", "", 0);
    if (!known) abort();
    // Local users 1 and 2 for the commands to reach.
    static const bool users = user_create("bob") && user_create("carol");
    if (!users) abort();
    if (!size) return 0;
    const bool mime = data[0] & 1;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string body, type;
    if (mime) {
        body = cgi_mime_parameter("cmd", "host_cmd", BOUNDARY);
        body += cgi_mime_parameter("host_id", "7", BOUNDARY);
        body += rest + "--" + BOUNDARY + "--\r\n";
        type = std::string("Content-Type: multipart/form-data; boundary=") + BOUNDARY + "\r\n";
    } else {
        body = "cmd=host_cmd&host_id=7&" + rest;
    }
    const std::string request = "POST /kestrum HTTP/1.0\r\n" + type + "Content-Length: " + std::to_string(body.size()) +
                                "\r\n\r\n" + body;
    chan* cp = chan_new(0);
    if (!cp) abort();
    chan& c = *cp;
    web_head_state st{};
    const int end = web_head_read(chan_head_space(&c), &st, request.data(), static_cast<int>(request.size()), 0);
    if (!end) abort(); // the head is ours
    c.head = c.head_space;
    std::string held = request.substr(static_cast<size_t>(end));
    c.body = held.data();
    c.socket = CHAN_NO_SOCKET;
    c.host_id = HID;
    cmd_clear_and_decode(&c);
    cmd_host_word(&c, HID);
    close_all();
    form_and_query_clear();
    c.body = nullptr;
    chan_free(cp);
    cmd_free();
    return 0;
}
