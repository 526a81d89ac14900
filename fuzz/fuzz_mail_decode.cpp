// The mail decoders line by line, as a message is taken apart: each line
// (LF cut, CR cut) goes to the boundary table and to the base64, uuencode
// and quoted-printable line decoders, and each blank-separated word to the
// RFC 2047 word decoder; the whole line goes to the header value decoder and
// to the character set converter in a set the first byte chooses. Whatever
// comes out as text is well-formed UTF-8. Output buffers are heap blocks of exactly the size
// each decoder's contract asks for, so any overrun is caught.
#include "decode.h"
#include "support.h"
#include "mime64.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const charsets[] = {"utf-8",     "iso-8859-1", "iso-8859-2", "iso-8859-15", "windows-1252",
                                "windows-1251", "koi8-r",   "gb2312",     "gbk",         "big5",
                                "shift_jis", "euc-jp",     "iso-2022-jp", "utf-16",      "x-none"};

void valid_utf8(const std::string& s, const char* what) {
    if (!utf8_valid(s.data(), s.size())) {
        fprintf(stderr, "finding: %s is not UTF-8\n", what);
        abort();
    }
}

void one_line(const std::string& line, int qp_size, const char* charset) {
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
        if (r == out.data()) valid_utf8(r, "a decoded word");
        at = end + 1;
    }

    for (int address = 0; address < 2; address++) {
        const std::string v = mail_header_decode(line.c_str(), address);
        valid_utf8(v, "a decoded header value");
        for (unsigned char ch : v)
            if (ch < 0x20 || ch == 0x7f) abort(); // a control character would break the header line
    }
    std::string converted;
    if (charset_to_utf8(charset, line.data(), line.size(), &converted)) valid_utf8(converted, "a converted text");
    const std::string repaired = utf8_repair(line.data(), line.size());
    valid_utf8(repaired, "a repaired text");
    if (utf8_valid(line.data(), line.size()) && repaired != line) abort(); // well-formed text stays as it is
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int qp_size = 6 + data[0] % 200;
    const char* charset = charsets[data[0] % (sizeof charsets / sizeof charsets[0])];
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    boundary_init();
    for (size_t at = 0; at < text.size();) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        one_line(line, qp_size, charset);
        at = nl + 1;
    }
    boundary_init();
    return 0;
}
