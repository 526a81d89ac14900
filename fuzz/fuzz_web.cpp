// The HTTP request reader as the network layer drives it: the bytes arrive
// in pieces (sizes taken from the input), each piece is appended to the
// input buffer and the head reader runs again; a complete head is followed
// by its body (Content-Length bytes) and the next pipelined request. The
// requests cut out of the pieces must equal those cut out of the whole.
#include "chan.h"
#include "support.h"
#include "web.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string fields(const head& h) {
    std::string s = std::string(h.path) + '\n' + (h.query ? h.query : "(none)") + '\n' + h.cookie + '\n' +
                    (h.authorization ? h.authorization : "(none)") + '\n' + h.content_type + '\n';
    for (int v : {h.browser, h.browser_major, h.browser_version, h.os, h.is_post, h.content_length, h.no_cache,
                  h.is_msie, h.is_msie4, h.is_ns4, h.is_ns6, h.is_linux, h.is_mac, h.is_opera, h.is_unix,
                  h.keepalive, h.contype, h.line_count})
        s += std::to_string(v) + ' ';
    return s;
}

// Requests cut out of the input, fed piece by piece; steps of 0 mean one piece.
std::vector<std::string> cut_requests(const uint8_t* data, size_t size, const uint8_t* steps, size_t nsteps) {
    std::vector<std::string> out;
    std::string cin;
    head h{};
    web_head_state st{};
    bool have_head = false;
    int64_t limit = chan_max_in_bytes();
    size_t at = 0, k = 0;
    while (at < size) {
        size_t n = nsteps ? 1 + steps[k++ % nsteps] % 64 : size - at;
        if (n > size - at) n = size - at;
        cin.append(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        for (;;) {
            while (!have_head && cin.size() > 1 && cin[0] == '\r' && cin[1] == '\n') {
                cin.erase(0, 2);
                st.scanned = 0;
            }
            if (!have_head) {
                if (!web_head_read(&h, &st, cin.data(), static_cast<int>(cin.size()), 0)) break;
                if (h.content_length > limit) {
                    out.push_back("too much");
                    head_clear(&h);
                    return out;
                }
                have_head = true;
            }
            int upto = web_head_end(cin.data(), static_cast<int>(cin.size()), 0);
            if (!upto) abort(); // a parsed head always has its end in the buffer
            size_t next = static_cast<size_t>(upto);
            std::string body;
            if (h.content_length >= 1) {
                if (static_cast<int64_t>(cin.size()) - upto < h.content_length) break;
                body = cin.substr(static_cast<size_t>(upto), static_cast<size_t>(h.content_length));
                next += static_cast<size_t>(h.content_length);
            }
            web_parse_client_platform(body.c_str());
            out.push_back(fields(h) + "\nbody:" + body);
            cin.erase(0, next);
            st.scanned = 0;
            head_clear(&h);
            have_head = false;
        }
    }
    head_clear(&h);
    return out;
}

// The channel entry parses the head at the start of cin the same way.
void check_channel_entry(const uint8_t* data, size_t size) {
    static chan c;
    chan_head_release(&c);
    std::string cin(reinterpret_cast<const char*>(data), size);
    int end = web_head_end(cin.data(), static_cast<int>(cin.size()), 0);
    if (!end) return;
    head h{};
    web_head_state st{};
    if (web_head_read(&h, &st, cin.data(), static_cast<int>(cin.size()), 0) != end) abort();
    c.cin = cin.data();
    c.cinlen = static_cast<int>(cin.size());
    c.head = nullptr;
    web_headers(&c);
    if (fields(*c.head) != fields(h)) abort();
    chan_head_release(&c);
    head_clear(&h);
    c.cin = nullptr;
    c.cinlen = 0;
    web_type_decode(web_type_encode(h.browser, h.browser_version, h.os));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::data_dir();
    // The first four bytes choose the piece sizes; the rest is the stream.
    size_t nsteps = size < 4 ? size : 4;
    const uint8_t* steps = data;
    data += nsteps;
    size -= nsteps;
    std::vector<std::string> whole = cut_requests(data, size, nullptr, 0);
    std::vector<std::string> pieces = cut_requests(data, size, steps, nsteps);
    if (pieces != whole) abort();
    static const uint8_t one[] = {0};
    if (cut_requests(data, size, one, 1) != whole) abort();
    check_channel_entry(data, size);
    return 0;
}
