// The admin path's Basic header: any Authorization value decodes within its
// buffers (a name without a colon), and credentials sent as "Basic " and
// their base64 come back as they were sent, split at the first colon.
#include "support.h"

#include "cmd_admin.h"
#include "lib_encode.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void finding(const char* what, const std::string& header, const char* user, const char* pass) {
    fprintf(stderr, "finding: %s\nheader [%.300s]\nuser [%.200s]\npass [%.200s]\n", what, header.c_str(), user, pass);
    abort();
}

void decode_checked(const std::string& header, char* user, char* pass, int* ok) {
    *ok = cmd_web_admin_decode_basic(header.c_str(), user, pass);
    if (strlen(user) > 4999 || strlen(pass) > 4999) finding("a credential overran its buffer", header, "", "");
    if (strchr(user, ':')) finding("the user name holds a colon", header, user, pass);
    if (!*ok && (user[0] || pass[0])) finding("a refused header left credentials", header, user, pass);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::data_dir();
    static char user[5000], pass[5000];
    int ok = 0;
    // The input as the header's value, up to its first NUL.
    const std::string raw(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    decode_checked(raw, user, pass, &ok);

    // The input as the credentials a browser sends.
    if (size == 0 || size > 600 || memchr(data, 0, size)) return 0;
    std::string encoded(4 * ((size + 2) / 3) + 1, '\0');
    encode_base64(data, encoded.data(), static_cast<int>(size));
    encoded.resize(strlen(encoded.c_str()));
    const std::string header = "Basic " + encoded;
    decode_checked(header, user, pass, &ok);
    if (header.size() > 200) {
        if (ok) finding("an over-long header was taken", header, user, pass);
        return 0;
    }
    const std::string sent(reinterpret_cast<const char*>(data), size);
    const size_t colon = sent.find(':');
    const std::string want_user = sent.substr(0, colon), want_pass = colon == std::string::npos ? "" : sent.substr(colon + 1);
    if (!ok) finding("well-formed credentials were refused", header, "", "");
    if (want_user != user || want_pass != pass) finding("credentials came back otherwise", header, user, pass);
    return 0;
}
