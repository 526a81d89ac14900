#include "core/sizes.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/main_calls.h"
#include "core/text.h"
#include "core/textconv.h"
#include "core/trace.h"

#include <cstdio>

namespace cl {

namespace {
char size_message[500];

// The grouping takes an int; larger sizes keep their grouped digits all the same.
std::string Comma(long long n) {
    if (n >= -2147483647LL && n <= 2147483647LL) return lib_comma(static_cast<int>(n));
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    if (n < 0) out.insert(out.begin(), '-');
    return out;
}
}

bool SaveFileWithErrorBox(const std::string& path, const std::string& data, bool notice_flag) {
    CL_FN_HERE();
    if (SaveFile(path, data)) {
        LogStep("Success save file (%s)", path.c_str());
        return true;
    }
    LogError("Failed to save file (%s)", path.c_str());
    TMain_Menu::AddOKMessage(alang_get("Failed to Save File"), LangAnsiStringf("Can not write to %s", path.c_str()),
                             false, notice_flag);
    return false;
}

int file_size_ok2(const std::string& path, long long limit, const char** message) {
    CL_FN_HERE();
    size_message[0] = '\0';
    if (message) *message = size_message;
    if (limit == 0 && AttachmentSizeLimit() > 0) limit = AttachmentSizeLimit();
    if (limit == 0 || path.empty()) return 1;
    long long size = lib_file_size(path.c_str());
    if (size <= limit) return 1;
    std::string text = LangAnsiStringf("Attachment (%s bytes) is too large. Maximum allowed is %s bytes",
                                       Comma(size).c_str(), Comma(limit).c_str());
    std::snprintf(size_message, sizeof size_message, "%s", text.c_str());
    return 0;
}

int file_size_ok(const std::string& path, const char** message) {
    CL_FN_HERE();
    return file_size_ok2(path, AttachmentSizeLimit(), message);
}

std::string lib_bytes_string(long long n) {
    CL_FN_HERE();
    if (n < 10000) return AnsiStringf("%s %s", Comma(n).c_str(), lang_get(n == 1 ? "byte" : "bytes"));
    long long k = n / 1024;
    if (k < 10000) return AnsiStringf("%s %s", Comma(k).c_str(), lang_get("KB"));
    return AnsiStringf("%s %s", Comma(k / 1024).c_str(), lang_get("MB"));
}

std::string BString(bool flag) {
    CL_FN_HERE();
    return flag ? "true" : "false";
}

std::string ConnectionString(const connection_settings& s) {
    CL_FN_HERE();
    return "Connection Settings:\nProgram:" + s.program + "\nstream requests:" + BString(s.stream_requests) +
           "\ncan_listen:" + BString(s.can_listen) + "\nkeep_alive:" + BString(s.keep_alive) +
           "\nupdate_time:" + std::to_string(s.update_time) + "\ntime_out:" + std::to_string(s.time_out) + "\n";
}

}  // namespace cl
