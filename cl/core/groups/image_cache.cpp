/*
 * Keeps pictures as numbered files beside a text index and reads that index afresh for each lookup
 * or add, so the list in memory is a working copy of what is on disk. Both operations load first,
 * which also tries to take the process lock, and they give the lock back before returning. Loading
 * weeds out lines whose file is missing or expired. Adding writes the picture's bytes before the
 * index, so a failed picture write leaves the index untouched. The list and the lock flag sit in
 * one static object that these functions share.
 */
#include "core/image_cache.h"

#include "core/files.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/startconfig.h"
#include "core/trace.h"
#include "core/times.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

namespace cl::TMain {

namespace {

constexpr std::int64_t kExpirySeconds = 2592000;  // 30 days
constexpr int kMaxFiles = 100;

// lock_held mirrors the process lock: a release without a held lock is turned away before
// lib_free_process_lock is reached.
struct cache_state {
    std::vector<CacheEntry> entries;
    bool lock_held = false;
};
cache_state& state() {
    static cache_state s;
    return s;
}

bool is_field_end(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The next field of a line: skips separators, then takes up to the next one.
bool next_field(const std::string& line, size_t& pos, std::string& out) {
    while (pos < line.size() && is_field_end(line[pos])) pos++;
    size_t start = pos;
    while (pos < line.size() && !is_field_end(line[pos])) pos++;
    out = line.substr(start, pos - start);
    return !out.empty();
}

// strtol leaves end at the start when it finds no digits, so "abc" gives 0 while "12x" gives 12.
int decimal_or_zero(const std::string& text) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : static_cast<int>(v);
}

// The first three fields end at a blank and the content type is the rest of the line, so a type
// such as "image/gif; a=b" survives whole. A line that lacks a field, or whose data file is gone,
// adds no entry.
void read_line(const std::string& line, std::int64_t limit) {
    size_t pos = 0;
    CacheEntry e;
    std::string version;
    if (!next_field(line, pos, e.key) || !next_field(line, pos, e.file_name) || !next_field(line, pos, version))
        return;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) pos++;
    size_t end = line.find_first_of("\r\n", pos);
    e.content_type = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (e.content_type.empty()) return;
    e.version = decimal_or_zero(version);
    std::string path = ImageCacheFolder() + e.file_name;
    if (!lib_exists(path.c_str())) return;
    struct stat st{};
    // Age is counted from the data file's modification time, not from anything in the index. A
    // file whose stat fails is still listed.
    if (stat(path.c_str(), &st) == 0 && st.st_mtime < limit) {
        LogInfo("Should remove [%s]", path.c_str());
        RemoveFile(path);
        return;
    }
    state().entries.push_back(std::move(e));
}

}  // namespace

std::string ImageCacheFolder() { return PathFile("cache/"); }

// Encoding '%' as well keeps different keys apart: "a b" becomes "a%20b", while a key that already
// reads "a%20b" becomes "a%2520b".
std::string ImageCacheKeyText(const std::string& key) { return PercentEncodeBlanks(key, true); }

std::string PercentEncodeBlanks(const std::string& text, bool percent_too) {
    std::string out;
    // Taken as unsigned, bytes from 0x80 up do not compare as negative, so UTF-8 letters pass
    // through unchanged.
    for (unsigned char c : text) {
        if (c <= ' ' || c == 0x7f || (percent_too && c == '%')) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

const std::vector<CacheEntry>& ImageCacheEntries() { return state().entries; }

// A call while the lock is held succeeds at once, which lets ImageCacheAdd ask again after
// ImageCacheLoad has taken it.
bool LockImageCache() {
    if (state().lock_held) return true;
    std::string path = ImageCacheFolder() + "cache_lock";
    if (!lib_get_process_lock(path.c_str())) return false;
    state().lock_held = true;
    return true;
}

bool UnlockImageCache() {
    if (!state().lock_held) return false;
    lib_free_process_lock();
    state().lock_held = false;
    return true;
}

// The folder is made before the lock is tried, because the lock file lives in it. The list is
// emptied before that too, so without the lock a lookup finds no entries and ends as a miss. A
// missing index is no failure: it means an empty cache.
bool ImageCacheLoad() {
    CL_FN_HERE();
    std::int64_t limit = ClientNow() - kExpirySeconds;
    lib_mkdir(ImageCacheFolder().c_str());
    state().entries.clear();
    if (!LockImageCache()) {
        LogInfo("Another %s instance is running - can't cache images", ProgramName().c_str());
        return false;
    }
    FILE* f = std::fopen((ImageCacheFolder() + "list.txt").c_str(), "r");
    if (!f) return true;
    char buf[4999];
    while (std::fgets(buf, sizeof buf, f)) read_line(buf, limit);
    std::fclose(f);
    return true;
}

bool ImageCacheSave() {
    CL_FN_HERE();
    std::string path = ImageCacheFolder() + "list.txt";
    LogInfo("saving as [%s]", path.c_str());
    // The whole index is rewritten from the list, so lines that loading dropped disappear here.
    // The content type goes last because it may contain blanks.
    std::string text;
    for (const CacheEntry& e : state().entries)
        text += e.key + " " + e.file_name + " " + std::to_string(e.version) + " " + e.content_type + "\n";
    if (SaveFile(path, text)) return true;
    LogError("image cache: the index [%s] could not be written", path.c_str());
    return false;
}

// The folder decides what is free, not the list: with file0 and file2 present the answer is
// "file1", and a file that no entry names still uses up its number.
std::string NewCacheName() {
    for (int i = 0; i < kMaxFiles; i++) {
        std::string name = "file" + std::to_string(i);
        if (!lib_exists((ImageCacheFolder() + name).c_str())) return name;
    }
    return "";
}

bool ImageCacheLookup(const std::string& key, int version, std::string& content_type, std::string& data) {
    CL_FN_HERE();
    ImageCacheLoad();
    const std::string stored_key = ImageCacheKeyText(key);
    for (const CacheEntry& e : state().entries) {
        if (e.key != stored_key || e.version != version) continue;
        // Read into a local first, so a miss leaves the caller's data and content_type as they
        // were.
        std::string bytes;
        if (!LoadFile(ImageCacheFolder() + e.file_name, bytes)) continue;
        content_type = e.content_type;
        data = std::move(bytes);
        UnlockImageCache();
        return true;
    }
    UnlockImageCache();
    return false;
}

bool ImageCacheAdd(const std::string& key, int version, const std::string& content_type, const std::string& data) {
    CL_FN_HERE();
    ImageCacheLoad();
    if (!LockImageCache()) return false;
    // The index keeps one line per entry: a type cut at a line end.
    std::string type = content_type.substr(0, content_type.find_first_of("\r\n"));
    if (type.empty()) type = "application/octet-stream";
    const std::string stored_key = ImageCacheKeyText(key);
    auto& entries = state().entries;
    CacheEntry* entry = nullptr;
    // Matched by key alone: a new version takes over the entry and its file name instead of using
    // up another number.
    for (CacheEntry& e : entries)
        if (e.key == stored_key) {
            entry = &e;
            break;
        }
    CacheEntry added;
    if (!entry) {
        added.key = stored_key;
        added.file_name = NewCacheName();
        if (added.file_name.empty()) {
            UnlockImageCache();
            return false;
        }
    }
    // The reference may point into the vector, so nothing may be appended before its last use;
    // push_back runs only when it refers to the local entry.
    CacheEntry& target = entry ? *entry : added;
    std::string path = ImageCacheFolder() + target.file_name;
    LogInfo("Saving as [%s]", path.c_str());
    if (!SaveFile(path, data)) {
        // The old entry (and its bytes) stay as they were.
        LogError("image cache: [%s] could not be written", path.c_str());
        UnlockImageCache();
        return false;
    }
    target.version = version;
    target.content_type = type;
    if (!entry) entries.push_back(added);
    bool saved = ImageCacheSave();
    // An index left at the old version must not hand out the new bytes.
    if (!saved && entry) RemoveFile(path);
    UnlockImageCache();
    return saved;
}

}  // namespace cl::TMain
