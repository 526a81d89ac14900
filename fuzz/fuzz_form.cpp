// Form bodies as the dispatcher hands them over: the content type on the
// first line, the body behind it. URL-encoded and multipart bodies decode in
// one piece; a multipart body fed in pieces (sizes from the first byte) must
// give the same form list and the same upload files.
#include "cgilib.h"
#include "support.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string file_text(const char* path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::map<std::string, std::string> form_values() {
    std::map<std::string, std::string> v;
    const char *n, *val;
    form_get_pair_init();
    while (form_get_next_pair_fast(&n, &val))
        v[n] = attachment_valid(val) ? "file:" + file_text(val) + "|" + attach_name(n) + "|" + attach_type(n)
                                     : std::string(val);
    return v;
}

// The names the decoder noted, as many times as each was noted.
std::multiset<std::string> noted_names() {
    std::multiset<std::string> n;
    form_names_each([](const char* name, void* arg) { static_cast<std::multiset<std::string>*>(arg)->insert(name); },
                    &n);
    return n;
}

// The form list's own names, each node once: what was noted must be them.
std::multiset<std::string> listed_names() {
    std::multiset<std::string> n;
    const char *name, *val;
    form_get_pair_init();
    while (form_get_next_pair_fast(&name, &val)) n.insert(name);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::data_dir();
    if (size < 1) return 0;
    int step = 1 + data[0] % 32;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t nl = text.find('\n');
    if (nl == std::string::npos) return 0;
    std::string type = text.substr(0, nl);
    type = type.c_str();
    std::string body = text.substr(nl + 1);
    int len = static_cast<int>(body.size());

    query_clear();
    int whole = form_decode(type.c_str(), body.data(), len);
    auto values = form_values();
    if (noted_names() != listed_names()) abort();
    if (type.find("boundary=") != std::string::npos) {
        // A multipart body: the same decoding fed in pieces.
        int direct = form_decode_mime(type.c_str(), body.data(), len);
        form_clear();
        cgi_mime* m = cgi_mime_begin(type.c_str(), len);
        if (!m) abort();
        for (int i = 0; i < len; i += step) cgi_mime_feed(m, body.data() + i, len - i < step ? len - i : step);
        int pieces = cgi_mime_end(m);
        if (type.find("multipart/form-data") != std::string::npos && (pieces != whole || direct != whole)) abort();
        if (pieces != direct) abort();
        if (type.find("multipart/form-data") != std::string::npos && form_values() != values) abort();
        if (noted_names() != listed_names()) abort();
    }
    form_and_query_clear();
    return 0;
}
