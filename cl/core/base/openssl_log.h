// The queued OpenSSL errors to the log, after each library call that can
// fail; no error text of the library reaches the user.
#pragma once

namespace cl {
void openssl_log_errors2(const char* file, int line);
}  // namespace cl
