#include "mail_link.h"

#include "chan.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib_file.h"
#include "mfile.h"
#include "tcplib.h"

#include <cstdlib>
#include <cstring>

bool mlink_read_line(FILE* f, std::string* line) {
    line->clear();
    char bf[5000];
    while (fgets(bf, sizeof bf, f)) {
        *line += bf;
        if (!line->empty() && line->back() == '\n') return true;
    }
    return !line->empty();
}

bool mlink_send_queued(chan* c, const char* path, long at, bool (*skip)(const std::string& header_line), long* end) {
    FILE* f = my_fopen(path, "rb");
    if (!f || fseek(f, at, SEEK_SET) != 0) {
        if (f) my_fclose(&f);
        return false;
    }
    std::string line;
    bool in_header = true, ended = false;
    while (!ended && mlink_read_line(f, &line)) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line.empty()) in_header = false;
        if (in_header && skip && skip(line)) continue;
        ended = line == ".";
        line += "\r\n";
        chan_send(c, line.data(), static_cast<int>(line.size()));
    }
    // A text cut short (nothing should leave one) still ends the data.
    if (!ended) chan_send(c, ".\r\n", 3);
    *end = ftell(f);
    my_fclose(&f);
    return true;
}

long mlink_read_upto(const char* path) {
    char* data = nullptr;
    int64_t len = 0;
    if (!lib_file_read(path, &data, &len) || !data) return 0;
    const long v = atol(data);
    d_free(data);
    return v < 0 ? 0 : v;
}

bool mlink_write_upto(const char* path, long n, const char* who) {
    imsg("%s Saving upto point %ld\n", who, n);
    const std::string text = std::to_string(n) + "\n";
    if (lib_file_write(path, text.data(), static_cast<int64_t>(text.size()))) return true;
    emsg("%s cannot save the upto point %ld in %s\n", who, n, path);
    return false;
}

chan* mlink_open(int* id, const char* host, int port, const char* what, const char* setting) {
    chan* c = *id ? chan_find(*id) : nullptr;
    if (!c) {
        c = chan_new(2);
        if (!c) {
            *id = 0;
            return nullptr;
        }
        chan_add(c);
        *id = c->id;
    }
    if (c->socket == CHAN_NO_SOCKET && !c->lookup_pending) {
        imsg("Opening connection to %s (%s)\n", what, setting);
        if (!chan_tcp_openx(c, host, port, 0)) {
            *id = 0;
            c->to_free = 1;
            return nullptr;
        }
    }
    c->keepalive = 1;
    return c;
}

bool mlink_peer_is_loopback(chan* c) {
    unsigned char key[16];
    return c->socket != CHAN_NO_SOCKET && tcp_peer_key(c->socket, key) && tcp_key_is_loopback(key);
}

bool mlink_start_tls(chan* c) {
    ssl_conn* s = tcp_ssl_takeover_host(c->socket, 0, c->remote_host);
    if (!s) return false;
    c->ssl = s;
    c->use_ssl = 1;
    return true;
}

std::string mlink_word(const char* line, int i, size_t most) {
    std::string w = get_word(line, i);
    if (w.size() > most) w.resize(most);
    return w;
}
