// Saving a text with an error notice, the attachment size check, byte counts
// as short texts and the connection settings as log text.
#pragma once

#include "core/records.h"

#include <string>

namespace cl {

// Writes the file; on failure logs and queues a "Failed to Save File" notice.
bool SaveFileWithErrorBox(const std::string& path, const std::string& data, bool notice_flag);
// 1 when the file may be sent, 0 when it is larger than the limit (0: the
// controller's limit). *message points at a buffer that holds until the next check.
int file_size_ok2(const std::string& path, long long limit, const char** message);
int file_size_ok(const std::string& path, const char** message);
// "9,999 bytes", "9 KB", "9 MB".
std::string lib_bytes_string(long long n);
std::string BString(bool flag);
std::string ConnectionString(const connection_settings& s);

}  // namespace cl
