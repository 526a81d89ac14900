#include "host_cmd.h"

#include "cgilib.h"
#include "common.h"
#include "emsg.h"
#include "hosts.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "safe.h"

#include <cstring>

namespace {

constexpr int body_max = 4999;

// The host's record, or null after telling the callback why not.
const host* target(int id, int ctx, int hid, web_request_cb_fn cb) {
    const host* h = hosts_find(hosts, hid);
    if (h) return h;
    imsg("no such host\n");
    if (cb) {
        char why[200];
        nsprintf(why, 199, lang_getf("No such host %d"), hid);
        cb(id, ctx, 0, 0, why, nullptr);
    }
    return nullptr;
}

} // namespace

int sform_encode(char* out, int size, const char* name, const char* value) {
    const int at = static_cast<int>(strlen(out));
    const char* v = lib_encode(value ? value : "");
    const int n = static_cast<int>(strlen(name) + 1 + strlen(v) + 1);
    if (at + n >= size) return 0;
    nsprintf(out + at, size - at - 1, "%s=%s&", name, v);
    return n;
}

int sform_encode_int(char* out, int size, const char* name, long long value) {
    char v[32];
    nsprintf(v, 31, "%lld", value);
    return sform_encode(out, size, name, v);
}

void hosts_request(int id, int ctx, int hid, const char* word, const char* data, web_request_cb_fn cb) {
    char body[body_max + 1] = "";
    sform_encode(body, sizeof body, "cmd", "host_cmd");
    sform_encode_int(body, sizeof body, "host_id", host_id());
    sform_encode(body, sizeof body, "host_cmd", word);
    // An answer is awaited until then; the peer drops what reaches it later.
    if (cb) sform_encode_int(body, sizeof body, "give_up", web_request_give_up());
    const int at = static_cast<int>(strlen(body));
    ncpy(body + at, data ? data : "", body_max - at); // a longer form loses its tail
    imsg("hosts_request(%d,%s)\n", hid, data ? data : "");
    if (const host* h = target(id, ctx, hid, cb)) web_request(id, ctx, h->ip, h->port, 0, body, cb, 1);
}

void hosts_mime_request(int id, int ctx, int hid, const char* word, const char* boundary, const char* body,
                        int len, web_request_cb_fn cb) {
    imsg("hosts_request(%d,%.*s)\n", hid, body && len > 0 ? len : 0, body ? body : "");
    const host* h = target(id, ctx, hid, cb);
    if (!h) return;
    char hid_text[32];
    nsprintf(hid_text, 31, "%d", host_id());
    dbuf* b = dbuf_new();
    dbuf_add(b, cgi_mime_parameter("cmd", "host_cmd", boundary));
    dbuf_add(b, cgi_mime_parameter("host_id", hid_text, boundary));
    dbuf_add(b, cgi_mime_parameter("host_cmd", word, boundary));
    if (cb) {
        char give_up[32];
        nsprintf(give_up, 31, "%lld", static_cast<long long>(web_request_give_up()));
        dbuf_add(b, cgi_mime_parameter("give_up", give_up, boundary));
    }
    if (body && len > 0) dbuf_addl(b, body, len);
    dbuf_addf(b, "--%s--\r\n", boundary);
    web_request2(id, ctx, h->ip, h->port, 0, dbuf_bf(b), b->used, cb, 0, boundary);
    dbuf_free(b);
}

void hosts_tell(int hid, const char* word, const char* data) { hosts_request(-1, 0, hid, word, data, nullptr); }
