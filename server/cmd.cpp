#include "cmd.h"

#include "chan.h"
#include "common.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lang.h"
#include "lib_encode.h"
#include "safe.h"
#include "tcplib.h"

#include <cstring>

namespace {

const char* page_text(const char* page) {
    if (!strcmp(page, "toomany.htm")) return lang_get("The server is busy. Please try again later.");
    if (!strcmp(page, "badip.htm")) return lang_get("Connections from your address are not accepted.");
    if (!strcmp(page, "toomuch.htm")) return lang_get("The request is too large.");
    return page;
}

// A complete HTML reply around an already encoded body, in a big ring slot.
const char* reply(const char* body, int keepalive) {
    return big_stringf("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n"
                       "X-Content-Type-Options: nosniff\r\nConnection: %s\r\n\r\n%s",
                       static_cast<int>(strlen(body)), keepalive ? "keep-alive" : "close", body);
}

const char* page(const char* text, int keepalive) {
    return reply(big_stringf("<html><head><title>Kestrum</title></head><body>%s</body></html>\r\n", text),
                 keepalive);
}

} // namespace

void cmd_web(chan* c) {
    const char* r = page("Kestrum", c->keepalive);
    chan_send(c, r, static_cast<int>(strlen(r)));
}

void wait_command_results(int id, int wait_id, int ok, int show, const char* text) {
    chan* c = chan_find(id);
    if (!c || !c->waiting) {
        imsg("channel no longer waiting for results\n");
        return;
    }
    dmsg("wait %d ended on chan %d (%d)\n", wait_id, id, ok);
    c->waiting = 0;
    if (c->wait_text) d_free(c->wait_text);
    c->wait_text = nullptr;
    if (c->wait_finish_cb) c->wait_finish_cb(c, ok, text);
    else if (c->wait_cb) c->wait_cb(c, ok, text);
    if (show || c->wait_show) {
        const char* r = page(lib_html_encode(text ? text : ""), c->keepalive);
        chan_send(c, r, static_cast<int>(strlen(r)));
        web_request_process(c, 1);
    }
}

void cmd_show_and_close(int sock, const char* name) {
    if (sock < 0 || sock >= CHAN_NO_SOCKET) return;
    const char* r = page(page_text(name), 0);
    int n = static_cast<int>(strlen(r));
    imsg("Sending and closing on sock %d (%d bytes) (%s)\n", sock, n, name);
    tcp_write(sock, r, n);
    socket_soft_close(sock);
}

void cmd_show_and_socket_shutdown(chan* c, const char* name) {
    if (c->socket == CHAN_NO_SOCKET) return;
    const char* r = page(page_text(name), 0);
    int n = static_cast<int>(strlen(r));
    imsg("Sending and socket_shutdown on chan %d (%d bytes) (%s)\n", c->id, n, name);
    tcp_write(c->socket, r, n);
    c->to_free = 1;
    chan_shutdown(c, 1);
}
