// The queued errors of the OpenSSL library, written to the log after a call
// into it (with the caller's file and line), so that they never reach the user.
#pragma once

namespace cl {

void openssl_log_errors2(const char* file, int line);

}  // namespace cl
