// Line escapes of one-line records and reply lines: arbitrary text decoded
// in place by each decoder, fields split and decoded, and every text
// encoded and decoded back to itself.
#include "decode.h"
#include "support.h"
#include "lib_encode.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    char sep = static_cast<char>(data[0]);
    std::string raw(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string text = raw.c_str();

    // The first len bytes of a buffer one byte larger (the terminator's place).
    std::vector<char> bf(raw.begin(), raw.end());
    bf.push_back('x');
    lib_line_decode(bf.data(), static_cast<int>(raw.size()));

    std::string a = text, b = text;
    lib_string_decode(a.data());
    lib_string_decode_old(b.data());

    std::string fields = text;
    int count = 0;
    for (char* f = strtok_alt_and_decode(fields.data(), sep); f; f = strtok_alt_and_decode(nullptr, sep))
        if (++count > static_cast<int>(text.size()) + 1) abort();

    // Round trips: whatever is encoded decodes back to the same text.
    std::vector<char> enc(2 * text.size() + 3);
    lib_line_encode(text.c_str(), -1, enc.data(), static_cast<int>(enc.size()));
    if (strlen(enc.data()) >= enc.size()) abort();
    std::string back = enc.data();
    lib_line_decode(back.data(), static_cast<int>(back.size()));
    if (strcmp(back.c_str(), text.c_str()) != 0) abort();
    std::string s = lib_string_encode(text.c_str());
    lib_string_decode(s.data());
    if (strcmp(s.c_str(), text.c_str()) != 0) abort();

    // A small destination is cut before a pair, never overrun.
    int small = static_cast<int>(data[0] % 16) + 1;
    std::vector<char> cut(static_cast<size_t>(small));
    lib_line_encode(text.c_str(), -1, cut.data(), small);
    return 0;
}
