/*
 * Empties OpenSSL's error queue into the log, oldest error first, each line carrying the caller's
 * file and line beside the library's text.
 */
#include "core/openssl_log.h"

#include "core/log.h"

#include <openssl/err.h>

namespace cl {

void openssl_log_errors2(const char* file, int line) {
    for (int i = 0; i < 100; i++) {
        unsigned long e = ERR_get_error();
        if (e == 0) return;
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        LogError("openssl_log_errors (%s:%d - %s)\n", file, line, text);
    }
}

}  // namespace cl
