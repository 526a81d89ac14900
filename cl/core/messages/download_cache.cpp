#include "core/download_cache.h"

#include "core/args.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/prefs.h"
#include "core/reply.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cl {

namespace {

constexpr int kLine = 9998;
constexpr int kMaxFromByte = 1073741824;

struct DownloadCacheEntry {
    std::string name;
    int host_id = 0;
    std::string args;
    int ticket = 0;
    int crc = 0;
    long long held = 0;
    int id = 0;
    bool size_known = false;
    bool is_new = false;
    bool not_found = false;
    // The body could not be kept whole (a tail that does not fit the data
    // held, or a failed write): the copy is dropped at the end.
    bool failed = false;
    long long last_used = 0;
    int fd = -1;
};

struct State {
    std::vector<DownloadCacheEntry> table;  // DownloadCacheType
    int next_id = 0;
    int tickets = 0;
    bool enabled = true;
    bool loaded = false;
    std::string user;  // whose index the table holds
    std::time_t (*clock)() = nullptr;
} s;

std::time_t Now() { return s.clock ? s.clock() : std::time(nullptr); }

long long DiskSize(const std::string& path) {
    struct stat st{};
    return !path.empty() && stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void CloseFile(DownloadCacheEntry& e) {
    if (e.fd < 0) return;
    ::close(e.fd);
    e.fd = -1;
}

void RemoveFiles(const DownloadCacheEntry& e) {
    ::unlink(DownloadCacheHeaderFile(e.id).c_str());
    ::unlink(DownloadCacheFile(e.id).c_str());
}

std::string Escaped(const std::string& text) {
    std::vector<char> out(kLine);
    tpl_encode(text.c_str(), out.data(), kLine);
    return out.data();
}

DownloadCacheEntry* FindOrCreate(const DownloadCacheHeader& key) {
    DownloadCacheInit();
    for (DownloadCacheEntry& e : s.table)
        if (e.name == key.name && e.host_id == key.host_id && e.args == key.args) return &e;
    DownloadCacheEntry e;
    e.name = key.name;
    e.args = key.args;
    e.host_id = key.host_id;
    e.ticket = key.ticket;
    do e.id = s.next_id++;
    while (DiskSize(DownloadCacheFile(e.id)) >= 0);
    e.last_used = Now();
    s.table.push_back(std::move(e));
    return &s.table.back();
}

// A reply body that starts after byte 0 of the server's file.
bool IsTail(const std::string& header) { return WholeNumber(GetHeaderItem(header, "X-From-Byte")) > 0; }

}  // namespace

std::string DownloadCacheIndexFile() { return MessageCacheFile("cache/index.txt"); }
std::string DownloadCacheFile(int id) { return MessageCacheFile("cache/f" + std::to_string(id)); }
std::string DownloadCacheHeaderFile(int id) { return MessageCacheFile("cache/f" + std::to_string(id) + ".header"); }

void DownloadCacheInit() {
    if (!s.enabled) return;
    // The per-user folder follows the login: another user's table is not ours.
    if (s.loaded && s.user != MessageCacheUser()) DownloadCacheFree();
    if (s.loaded) return;
    s.loaded = true;
    s.user = MessageCacheUser();
    s.next_id = 0;
    s.table.clear();
    std::string text;
    if (!LoadFile(DownloadCacheIndexFile(), text)) return;
    bool first = true;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, std::min<std::size_t>(end - at, kLine));
        at = end + 1;
        const std::size_t cr = line.find('\r');
        if (cr != std::string::npos) line.erase(cr);
        if (first) {
            first = false;
            s.next_id = std::atoi(line.c_str());
            continue;
        }
        DownloadCacheEntry e;
        e.name = NextValueFrom(line);
        e.id = NextIntValueFrom(line);
        e.host_id = NextIntValueFrom(line);
        e.crc = NextIntValueFrom(line);
        e.last_used = NextIntValueFrom(line);
        e.args = NextValueFrom(line);
        if (e.name.empty() || e.id < 0 || e.host_id <= 0 || e.args.empty()) continue;
        if (s.next_id <= e.id) s.next_id = e.id + 1;
        s.table.push_back(std::move(e));
    }
}

void DownloadCacheSaveIndex() {
    if (!s.enabled) return;
    std::string text = std::to_string(s.next_id) + "\n";
    for (const DownloadCacheEntry& e : s.table)
        text += Escaped(e.name) + ":" + std::to_string(e.id) + ":" + std::to_string(e.host_id) + ":" +
                std::to_string(e.crc) + ":" + std::to_string(e.last_used) + ":" + Escaped(e.args) + ":\n";
    if (!SaveFile(DownloadCacheIndexFile(), text)) LogInfo("download cache index not written");
}

void DownloadCacheFree() {
    for (DownloadCacheEntry& e : s.table) CloseFile(e);
    s.loaded = false;
    s.table.clear();
    s.next_id = 0;
    s.user.clear();
}

int DownloadCacheNewID() { return ++s.tickets; }

bool DownloadCacheEqual(const DownloadCacheHeader& a, const DownloadCacheHeader& b) {
    return a.name == b.name && a.args == b.args && a.host_id == b.host_id;
}

void DownloadCacheBegin(DownloadCacheHeader& key, std::string& args) {
    if (!s.enabled) return;
    DownloadCacheEntry* e = FindOrCreate(key);
    if (!e->size_known) {
        e->size_known = true;
        e->held = std::max(0LL, DiskSize(DownloadCacheFile(e->id)));
    }
    e->last_used = Now();
    DownloadCacheSaveIndex();
    key.ticket = e->ticket = DownloadCacheNewID();
    // Without the server's checksum a tail could belong to another version of the file.
    if (e->held > 0 && e->crc != 0) {
        AddArgs(args, "from_byte", e->held);
        AddArgs(args, "from_byte_crc", static_cast<long long>(e->crc));
    }
}

void DownloadCacheBodyBegin(const DownloadCacheHeader& key, int crc, int from_byte, bool not_found) {
    if (!s.enabled) return;
    DownloadCacheEntry* e = FindOrCreate(key);
    if (e->ticket != key.ticket) return;
    LogDebug("got id=%d", e->id);
    from_byte = std::clamp(from_byte, 0, kMaxFromByte);
    CloseFile(*e);
    e->not_found = not_found;
    e->failed = false;
    if (not_found) return;
    const std::string file = DownloadCacheFile(e->id);
    const long long on_disk = DiskSize(file);
    if (from_byte > 0 && on_disk != from_byte) {
        // The tail would land beside bytes that are not the file's first ones.
        LogStep("DownloadCacheBodyBegin tail at %d, file holds %lld", from_byte, on_disk);
        e->failed = true;
        e->size_known = false;
        return;
    }
    const bool crc_changed = e->crc != crc;
    e->held = from_byte;
    e->crc = crc;
    // The whole file comes again: the old copy is no longer complete.
    if (from_byte == 0) ::unlink(DownloadCacheHeaderFile(e->id).c_str());
    e->is_new = on_disk < 0;
    e->fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    LogStep("DownloadCacheBodyBegin open(%s)=%d", file.c_str(), e->fd);
    if (e->fd >= 0 && (::ftruncate(e->fd, from_byte) != 0 || ::lseek(e->fd, from_byte, SEEK_SET) != from_byte)) {
        CloseFile(*e);
        e->failed = true;
    }
    // A resume in a later run needs the checksum.
    if (crc_changed) DownloadCacheSaveIndex();
}

void DownloadCachePartial(const DownloadCacheHeader& key, const char* data, int length) {
    if (!s.enabled) return;
    DownloadCacheEntry* e = FindOrCreate(key);
    if (e->ticket != key.ticket) {
        LogStep("DownloadCachePartial(%d ,%d)", e->ticket, key.ticket);
        return;
    }
    if (e->fd < 0 || length <= 0) return;
    if (!WriteAll(e->fd, std::string(data, static_cast<std::size_t>(length)))) {
        // A full disk: what was held stays, the rest of this body is not kept.
        if (::ftruncate(e->fd, e->held) != 0) LogInfo("download cache file not cut back");
        CloseFile(*e);
        e->failed = true;
        return;
    }
    e->held += length;
}

bool DownloadCacheEnd(const DownloadCacheHeader& key, std::string& header, std::string& body) {
    if (!s.enabled) return true;
    LogDebug("DownloadCacheEnd()");
    DownloadCacheEntry* e = FindOrCreate(key);
    if (e->ticket != key.ticket) {
        // A newer download owns the entry: a whole body passes, a tail cannot be completed here.
        if (header.empty() || !IsTail(header)) return true;
        header.clear();
        body = alang_get("Download Failed");
        return false;
    }
    if (e->fd >= 0 && !header.empty() && ::fdatasync(e->fd) != 0) e->failed = true;
    CloseFile(*e);
    if (header.empty()) {
        e->failed = false;
        return true;
    }
    if (e->failed) {
        e->failed = false;
        RemoveFiles(*e);
        e->held = 0;
        e->size_known = true;
        e->is_new = false;
        if (!IsTail(header)) return true;
        LogStep("download cache: tail of %d dropped, download again", e->id);
        header.clear();
        body = alang_get("Download Failed");
        return false;
    }
    const std::string head_file = DownloadCacheHeaderFile(e->id);
    const bool have_header = DiskSize(head_file) >= 0;
    bool load = !e->is_new;
    e->is_new = false;
    if (e->not_found && !have_header) load = false;
    LogDebug("nf=%d lib_exists=%d", e->not_found ? 1 : 0, have_header ? 1 : 0);
    if (load) {
        std::string copy;
        const std::string file = DownloadCacheFile(e->id);
        if (LoadFile(file, copy) || DiskSize(file) == 0) {
            LogDebug("DownloadCacheEnd() - loaded file=%d", static_cast<int>(copy.size()));
            body.swap(copy);
            std::string stored;
            if (e->not_found && LoadFile(head_file, stored)) header.swap(stored);
        }
    }
    if (!e->not_found && !have_header && !SaveFile(head_file, header)) LogInfo("download cache header not written");
    return true;
}

void DownloadCacheDeleteOld() {
    if (!s.enabled) return;
    DownloadCacheInit();
    const long long now = Now();
    long long keep = static_cast<long long>(Prefs().cache_attachments_time) * 86400;
    if (keep > now) keep = now;
    const long long cut_off = now - keep;
    bool removed = false;
    for (std::size_t i = 0; i < s.table.size();) {
        if (s.table[i].last_used >= cut_off) {
            i++;
            continue;
        }
        LogStep("download cache expire entry %d", s.table[i].id);
        CloseFile(s.table[i]);
        RemoveFiles(s.table[i]);
        s.table.erase(s.table.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
    }
    if (removed) DownloadCacheSaveIndex();
}

void DownloadCacheDeleteAll() {
    // Read first, so that the files of an index not yet read go too.
    const bool was = s.enabled;
    s.enabled = true;
    DownloadCacheInit();
    s.enabled = was;
    for (DownloadCacheEntry& e : s.table) {
        CloseFile(e);
        RemoveFiles(e);
    }
    ::unlink(DownloadCacheIndexFile().c_str());
    DownloadCacheFree();
}

void DownloadCacheSetEnabled(bool on) {
    if (on == s.enabled) {
        if (on) DownloadCacheDeleteOld();
        return;
    }
    s.enabled = on;
    if (!on) DownloadCacheDeleteAll();
}

bool DownloadCacheEnabled() { return s.enabled; }
void DownloadCacheSetClock(std::time_t (*clock)()) { s.clock = clock; }
int DownloadCacheEntries() { return static_cast<int>(s.table.size()); }

}  // namespace cl
