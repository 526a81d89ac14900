/*
 * Unpacks a pile front to back in one loop that both public functions share, one passing an
 * overwrite choice and the other a filter. Each entry is read whole into memory, then tested for
 * its name, path length, filter and an existing target before SaveFile stores it. A fault in the
 * pile's structure ends the loop, while an entry that is merely refused is passed over and reading
 * goes on.
 */
#include "core/pile.h"

#include "core/files.h"
#include "core/log.h"
#include "core/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace cl {

namespace {

constexpr int kPathMax = 999;

// The plain file names an entry may have: nothing that leaves the folder.
bool PlainName(const std::string& name) {
    return name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The first two blank-separated words of the header text (up to its zero byte).
bool HeaderWords(const char* header, std::string& name, std::string& size) {
    // strnlen stops at 80 bytes, so a header without a zero byte is not read past its end.
    std::string text(header, strnlen(header, kPileHeaderSize));
    std::size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return false;
    std::size_t b = text.find(' ', a);
    if (b == std::string::npos) return false;
    std::size_t c = text.find_first_not_of(' ', b);
    if (c == std::string::npos) return false;
    std::size_t d = text.find(' ', c);
    // For "a.txt 12", a is 0, b is 5, c is 6 and d is npos, giving "a.txt" and "12"; words after
    // the second are ignored.
    name = text.substr(a, b - a);
    size = text.substr(c, d == std::string::npos ? std::string::npos : d - c);
    if (name.size() > static_cast<std::size_t>(kPathMax)) name.resize(kPathMax);
    return true;
}

int Unpile(const std::string& pile, const std::string& folder, bool overwrite, const pile_filter* filter);

// A failure gives -1, which is below any valid size, so the caller's test then refuses even an
// empty entry.
long long Remaining(std::FILE* f) {
    struct stat st{};
    long at = std::ftell(f);
    if (at < 0 || fstat(fileno(f), &st) != 0) return -1;
    return static_cast<long long>(st.st_size) - at;
}

}  // namespace

int unpile3(const std::string& pile, const std::string& folder, bool binary, bool overwrite) {
    CL_FN_HERE();
    (void)binary;  // text files are written as they are: LF is this platform's line end
    return Unpile(pile, folder, overwrite, nullptr);
}

int unpile_filtered(const std::string& pile, const std::string& folder, const pile_filter& filter) {
    CL_FN_HERE();
    return Unpile(pile, folder, false, &filter);
}

namespace {

int Unpile(const std::string& pile, const std::string& folder, bool overwrite, const pile_filter* filter) {
    int result = 1;
    int files = 0;
    long long bytes = 0;
    lib_mkdir(folder.c_str());
    std::FILE* in = std::fopen(pile.c_str(), "rbe");
    if (!in) {
        std::fprintf(stderr, "%s: %s\n", pile.c_str(), std::strerror(errno));
        return 0;
    }
    std::string content;
    for (;;) {
        char header[kPileHeaderSize];
        if (std::fread(header, 1, sizeof header, in) < sizeof header) break;
        std::string name, size_word;
        if (!HeaderWords(header, name, size_word)) {
            result = 0;
            break;
        }
        long long size = std::atoll(size_word.c_str());
        // Never more than the pile still holds: a pile cut inside an entry writes nothing of it.
        if (size < 0 || size > Remaining(in)) {
            LogError("unpile3: entry [%s] of size %lld does not fit in the pile", name.c_str(), size);
            result = 0;
            break;
        }
        // The bytes are read even for an entry that is then skipped: this leaves the file at the
        // next header, which every "continue" below relies on.
        content.resize(static_cast<std::size_t>(size));
        if (size > 0 && std::fread(content.data(), 1, content.size(), in) < content.size()) {
            result = 0;
            break;
        }
        if (!PlainName(name)) {
            LogError("unpile3: entry [%s] is not a plain file name, skipped", name.c_str());
            continue;
        }
        std::string target = folder + "/" + name;
        if (target.size() > static_cast<std::size_t>(kPathMax)) {
            LogError("unpile3: path of [%s] too long, skipped", name.c_str());
            result = 0;
            continue;
        }
        if (filter) {
            // Calling an empty std::function would throw, so a filter without a test takes
            // nothing.
            if (!filter->take || !filter->take(name)) {
                LogInfo("unpile: entry [%s] not taken, skipped", name.c_str());
                continue;
            }
            // Subtracting avoids overflow in bytes + size. With max_bytes 100 and 80 used, an
            // entry of 30 is skipped, yet a later one of 20 still fits.
            if (files >= filter->max_files || size > filter->max_bytes - bytes) {
                LogError("unpile: entry [%s] beyond the limits, skipped", name.c_str());
                continue;
            }
        }
        // An existing file is left alone before the counters move, so it uses up none of the
        // filter's limits.
        if (!overwrite && lib_exists(target.c_str())) continue;
        files++;
        bytes += size;
        if (!SaveFile(target, content)) {
            std::fprintf(stderr, "%s: %s\n", target.c_str(), std::strerror(errno));
            result = 0;
        }
    }
    std::fclose(in);
    return result;
}

}  // namespace

}  // namespace cl
