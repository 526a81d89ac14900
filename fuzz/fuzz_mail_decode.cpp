// The mail decoders line by line, as a message is taken apart: each line
// (LF cut, CR cut) goes to the boundary table and to the base64, uuencode
// and quoted-printable line decoders, and each blank-separated word to the
// RFC 2047 word decoder. Output buffers are heap blocks of exactly the size
// each decoder's contract asks for, so any overrun is caught.
#include "decode.h"
#include "support.h"
#include "mime64.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void one_line(const std::string& line, int qp_size) {
    const char* l = line.c_str();
    size_t len = strlen(l);
    boundary_add(l);
    int b = boundary_match(l);
    if (b >= 0 && !boundary_end(l, b)) abort();
    boundary_islast();

    std::vector<char> b64(len * 3 / 4 + 3);
    int n = decode_base64(l, b64.data());
    if (n > static_cast<int>(b64.size())) abort();

    std::vector<char> uu(64);
    n = decode_uu(l, uu.data());
    if (n > 64) abort();

    std::vector<char> qp(static_cast<size_t>(qp_size));
    n = decode_quoted_printable(l, qp.data(), qp_size);
    if (n > qp_size) abort();

    std::string words = line.c_str();
    for (size_t at = 0; at <= words.size();) {
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        std::string w = words.substr(at, end - at);
        std::vector<char> out(200);
        const char* r = decode_iso(w.c_str(), out.data());
        if (r == out.data() && strnlen(r, 200) == 200) abort(); // terminated inside its 200 bytes
        if (r == out.data() && strpbrk(r, "\r\n")) abort();     // never a header line of its own
        at = end + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int qp_size = 6 + data[0] % 200;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    boundary_init();
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        one_line(line, qp_size);
        at = nl + 1;
    }
    boundary_init();
    return 0;
}
