// Base64 (see base64.h).
#include "core/base64.h"

#include "core/trace.h"

#include <cstring>

namespace cl {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// Where do_print_bf writes: the buffer of the running Base64Encode.
std::string* target = nullptr;

int index_of(char c) {
    const char* p = c ? std::strchr(kAlphabet, c) : nullptr;
    return p ? static_cast<int>(p - kAlphabet) : -1;
}

}  // namespace

int base64_encode3(const unsigned char* data, int count, Base64Out out, int line_len) {
    CL_FN_HERE();
    bool breaks = line_len > 0;
    int len = line_len <= 0 || line_len > 1000 ? 1000 : line_len;
    char line[1001];
    int used = 0;
    auto put = [&](char c) {
        line[used++] = c;
        if (used == len) {
            line[used] = 0;
            out(line);
            if (breaks) out("\r\n");
            used = 0;
        }
    };
    unsigned acc = 0;
    int bits = 0;
    for (int i = 0; i < count; i++) {
        acc = (acc << 8) | data[i];
        bits += 8;
        while (bits >= 6) {
            put(kAlphabet[(acc >> (bits - 6)) & 63]);
            bits -= 6;
        }
    }
    if (bits > 0) put(kAlphabet[(acc << (6 - bits)) & 63]);
    if (bits == 2) {
        put('=');
        put('=');
    } else if (bits == 4) {
        put('=');
    }
    if (used > 0) {
        line[used] = 0;
        out(line);
        if (breaks) out("\r\n");
    }
    return 1;
}

int do_print_bf(const char* text) {
    CL_FN_HERE();
    size_t n = std::strlen(text);
    if (target) target->append(text, n);
    return static_cast<int>(n);
}

std::string Base64Encode(const std::string& text) {
    CL_FN_HERE();
    std::string result;
    std::string input(text.c_str());
    target = &result;
    base64_encode3(reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size()),
                   do_print_bf, 0);
    target = nullptr;
    return result;
}

int base64_decode(const std::string& text, std::string& out) {
    CL_FN_HERE();
    int written = 0;
    // Whole groups only: a trailing partial group is left unread.
    for (size_t g = 0; g + 4 <= text.size(); g += 4) {
        int bytes = text[g + 2] == '=' ? 1 : text[g + 3] == '=' ? 2 : 3;
        unsigned value = 0;
        for (int k = 0; k <= bytes; k++) {
            int v = index_of(text[g + k]);
            if (v < 0) return -1;
            value += static_cast<unsigned>(v) << (18 - 6 * k);
        }
        const char three[3] = {static_cast<char>(value >> 16), static_cast<char>(value >> 8),
                               static_cast<char>(value)};
        out.append(three, static_cast<size_t>(bytes));
        written += bytes;
    }
    return written;
}

}  // namespace cl
