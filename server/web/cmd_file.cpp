// Files as replies: the static and download paths, the file sender with
// resume and checksum, attachment size checks, text-file views, custom and
// template pages and template sources.
#include "cmd.h"

#include "cgilib.h"
#include "chan.h"
#include "cmd_group.h"
#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "head_text.h"
#include "encrypt_lib.h"
#include "ifile.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_encode.h"
#include "lib_file.h"
#include "lib_time.h"
#include "mfile.h"
#include "mivra.h"
#include "safe.h"
#include "timer.h"
#include "tpl.h"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>

namespace {

constexpr int64_t MIN_FILE_LIMIT = 3000000;

// Whether a page's file is there, asked of the disk at most once a second
// per name: a page request then costs no look at the disk.
class exists_memo {
public:
    bool exists(const char* path) {
        int64_t now = time_now();
        auto it = seen_.find(path);
        if (it != seen_.end() && it->second.checked == now) return it->second.there;
        if (it == seen_.end()) {
            if (seen_.size() >= MAX_NAMES) seen_.clear(); // names come from requests: bounded
            it = seen_.emplace(path, look{}).first;
        }
        it->second = {now, lib_exists(path) != 0};
        return it->second.there;
    }
    void clear() { seen_.clear(); }

private:
    static constexpr size_t MAX_NAMES = 4096;
    struct look {
        int64_t checked = 0;
        bool there = false;
    };
    std::unordered_map<std::string, look> seen_;
};
exists_memo page_files;

// The file reply's own header, at most 4999 characters, put together
// without a formatter: it is written for every file sent.
// The opening lines of a file reply change only with its status, the
// connection's keep-alive and the date, which moves once a second: the last
// ones made are used again while those are the same.
class head_start {
public:
    void put(head_text& h, chan* c, const char* status) {
        const char* date = lib_web_date();
        bool keepalive = c->keepalive != 0;
        if (!kept_ || keepalive != keepalive_ || strcmp(status, status_) || strcmp(date, date_)) {
            head_text made;
            made.add("HTTP/", http_version, " ", status, "\r\n");
            made.add("Server: Kestrum ", mivra_program_version(), "\r\n");
            made.add("XMivraFile: true\r\n");
            made.add("Connection: ", keepalive ? "keep-alive" : "close", "\r\n");
            made.add("MIME-version: 1.0\r\n");
            made.add("Date: ", date, "\r\n");
            size_t ns = strlen(status), nd = strlen(date), n = static_cast<size_t>(made.length());
            kept_ = ns < sizeof status_ && nd < sizeof date_ && n < sizeof lines_;
            if (!kept_) {
                h.put(made.text(), n);
                return;
            }
            memcpy(status_, status, ns + 1);
            memcpy(date_, date, nd + 1);
            memcpy(lines_, made.text(), n);
            length_ = n;
            keepalive_ = keepalive;
        }
        h.put(lines_, length_);
    }

private:
    bool kept_ = false;
    char status_[64] = "";
    char date_[64] = "";
    bool keepalive_ = false;
    char lines_[512];
    size_t length_ = 0;
};
head_start last_start;

void start_head(head_text& h, chan* c, const char* status) { last_start.put(h, c, status); }

// The file name a package made for this request is saved under (null: none).
const char* download_as = nullptr;

// A refused download: an error status with a plain-text reason, and the
// connection closed after it so that no client takes the text for the file.
void send_refusal(chan* c, const char* status, const char* text) {
    c->keepalive = 0;
    head_text h;
    start_head(h, c, status);
    h.add("Content-Type: text/plain\r\n");
    h.add("X-Content-Type-Options: nosniff\r\n");
    int n = static_cast<int>(strlen(text));
    h.add_number("Content-Length: ", n, "\r\n\r\n");
    chan_send2(c, h.text(), h.length(), text, n);
    done_chan_send = 1;
}

void send_text(chan* c, const char* text) {
    hprint(text);
    hsend(c, "text/plain");
}

// The content type of an image recognised by its first bytes, else null.
const char* image_type(const unsigned char* p, int64_t n) {
    if (n >= 6 && (!memcmp(p, "GIF87a", 6) || !memcmp(p, "GIF89a", 6))) return "image/gif";
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return "image/jpeg";
    if (n >= 8 && !memcmp(p, "\x89PNG\r\n\x1a\n", 8)) return "image/png";
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') return "image/bmp";
    return nullptr;
}

// The kept files' names are found by this hash before they are compared.
// Eight bytes a step: a full path is some fifty characters, hashed for each
// request of a site file.
uint64_t path_hash(const char* s) {
    constexpr uint64_t mul = 0x9E3779B97F4A7C15ULL;
    size_t n = strlen(s);
    uint64_t h = 1469598103934665603ULL ^ n, w;
    for (; n >= 8; n -= 8, s += 8) {
        memcpy(&w, s, 8);
        h = (h ^ w) * mul;
        h ^= h >> 29;
    }
    w = 0;
    memcpy(&w, s, n);
    h = (h ^ w) * mul;
    return h ^ (h >> 32); // the slot hints take the low bits
}

// Where each kept path's slot was last found, by the path's hash, and how
// many kept paths share that hash's place: a lookup finds a path that is
// not kept without looking at the slots, looks at the hinted slot first,
// and goes through all of them only when that one holds another path.
template <int N>
class slot_hints {
public:
    bool none(uint64_t h) const { return kept_[h % SIZE] == 0; }
    int at(uint64_t h) const { return hint_[h % SIZE] - 1; } // -1: none
    void point(uint64_t h, int slot) { hint_[h % SIZE] = static_cast<int16_t>(slot + 1); }
    void kept(uint64_t h, int slot) {
        kept_[h % SIZE]++;
        point(h, slot);
    }
    void dropped(uint64_t h) { kept_[h % SIZE]--; }

private:
    static constexpr int SIZE = 4 * N;
    int16_t hint_[SIZE] = {};
    int16_t kept_[SIZE] = {};
};

// The slot that holds path (of hash h), else null.
template <class Entry, int N>
Entry* find_slot(Entry (&slots)[N], slot_hints<N>& hints, const char* path, uint64_t h) {
    if (hints.none(h)) return nullptr;
    auto holds = [&](const Entry& e) { return e.path && e.hash == h && strcmp(e.path, path) == 0; };
    int s = hints.at(h);
    if (s >= 0 && holds(slots[s])) return &slots[s];
    for (int i = 0; i < N; i++)
        if (holds(slots[i])) {
            hints.point(h, i);
            return &slots[i];
        }
    return nullptr;
}

// Gives the slot e its path (a tracked copy), counted in the hints.
template <class Entry, int N>
void name_slot(Entry (&slots)[N], slot_hints<N>& hints, Entry& e, const char* path) {
    e.path = d_strdup(path);
    if (!e.path) return;
    e.hash = path_hash(path);
    hints.kept(e.hash, static_cast<int>(&e - slots));
}

// The site's own static files (images, sounds, scripts, style sheets) are
// asked for with nearly every page, and browsers keep them for as long as
// image_cache_control allows. Their content and checksum are kept here and
// checked against the disk file at most once a second, as other web servers
// do, so a replaced file is served within a second. A file changed in the
// last seconds is not kept: a rewrite within the file system's time
// resolution could leave its version unchanged.
class static_cache {
public:
    struct entry {
        char* path = nullptr; // tracked copies
        char* data = nullptr;
        uint64_t hash = 0;
        lib_file_version version{};
        int64_t checked = 0; // server time of the last look at the disk file
        int64_t size = 0;
        int32_t crc = 0;
        uint64_t used = 0;
    };

    // The kept copy of path (hash: its path_hash) while it is still current;
    // else null, with the file's version in *now (ok clear when it has none).
    const entry* find(const char* path, uint64_t hash, lib_file_version* now, bool* ok) {
        *ok = false;
        int64_t t = time_now();
        entry* e = find_slot(slots_, hints_, path, hash);
        if (!e) {
            *ok = lib_file_version_of(path, now) != 0;
            return nullptr;
        }
        if (e->checked != t) {
            *ok = lib_file_version_of(path, now) != 0;
            if (!*ok || !(e->version == *now)) {
                drop(*e);
                return nullptr;
            }
            e->checked = t;
        }
        e->used = ++tick_;
        return e;
    }

    void keep(const char* path, const lib_file_version& v, const char* data, int64_t size, int32_t crc) {
        int64_t settled = (time_now() - SETTLE_SECONDS) * 1000000000;
        if (size > MAX_FILE || v.size != size || v.mtime_ns >= settled || v.ctime_ns >= settled) return;
        while (total_ + size > MAX_TOTAL) drop(*oldest());
        entry& e = *free_or_oldest();
        drop(e);
        name_slot(slots_, hints_, e, path);
        e.data = static_cast<char*>(d_malloc_nozero(size + 1));
        if (!e.path || !e.data) return drop(e);
        memcpy(e.data, data, static_cast<size_t>(size));
        e.data[size] = 0;
        e.version = v;
        e.checked = time_now();
        e.size = size;
        e.crc = crc;
        e.used = ++tick_;
        total_ += size;
    }

    void clear() {
        for (entry& e : slots_) drop(e);
    }

private:
    static constexpr int SLOTS = 256;
    static constexpr int64_t MAX_FILE = CHAN_FILE_WINDOW; // larger ones are read as they are sent
    static constexpr int64_t MAX_TOTAL = 16 << 20;
    static constexpr int64_t SETTLE_SECONDS = 2;

    void drop(entry& e) {
        if (e.data) total_ -= e.size;
        if (e.path) hints_.dropped(e.hash);
        d_free(e.path);
        d_free(e.data);
        e = entry{};
    }
    entry* oldest() {
        entry* o = nullptr;
        for (entry& e : slots_)
            if (e.path && (!o || e.used < o->used)) o = &e;
        return o ? o : &slots_[0];
    }
    entry* free_or_oldest() {
        for (entry& e : slots_)
            if (!e.path) return &e;
        return oldest();
    }

    entry slots_[SLOTS];
    slot_hints<SLOTS> hints_;
    int64_t total_ = 0;
    uint64_t tick_ = 0;
};
static_cache file_cache;

// The site's files too large to keep in memory are kept open instead, with
// their version and checksum, looked at on the disk at most once a second
// like the kept copies: a request for one then costs no open, no look at
// the disk and no reading of the whole file for its checksum. Each reply
// sends from a descriptor of its own on the same open file, so a file
// replaced or dropped here meanwhile is still sent as it was.
class open_cache {
public:
    struct entry {
        char* path = nullptr; // tracked copy
        FILE* held = nullptr; // untracked: the name may go while it is kept
        uint64_t hash = 0;
        lib_file_version version{};
        int64_t checked = 0;
        int32_t crc = 0;
        uint64_t used = 0;
    };

    // The kept file when its file was looked at in this second already: a
    // request for it then asks nothing of the disk.
    const entry* fresh(const char* path, uint64_t hash) {
        entry* e = find_slot(slots_, hints_, path, hash);
        if (!e || e->checked != time_now()) return nullptr;
        e->used = ++tick_;
        return e;
    }

    // The kept file while the path's file is still of version now (just
    // looked at); else null.
    const entry* current(const char* path, uint64_t hash, const lib_file_version& now) {
        entry* e = find_slot(slots_, hints_, path, hash);
        if (!e) return nullptr;
        if (!(e->version == now)) {
            drop(*e);
            return nullptr;
        }
        e->checked = time_now();
        e->used = ++tick_;
        return e;
    }

    // Keeps the open file h of version v (as the path has it) with its checksum.
    void keep(const char* path, MFILE* h, const lib_file_version& v, int32_t crc) {
        int64_t settled = (time_now() - SETTLE_SECONDS) * 1000000000;
        if (v.mtime_ns >= settled || v.ctime_ns >= settled) return;
        lib_file_version open{};
        if (!lib_file_version_open(h, &open) || !(open == v)) return;
        entry& e = *free_or_oldest();
        drop(e);
        e.held = real_fdup(h);
        name_slot(slots_, hints_, e, path);
        if (!e.held || !e.path) return drop(e);
        e.version = v;
        e.checked = time_now();
        e.crc = crc;
        e.used = ++tick_;
    }

    void clear() {
        for (entry& e : slots_) drop(e);
    }

private:
    static constexpr int SLOTS = 64;
    static constexpr int64_t SETTLE_SECONDS = 2;

    void drop(entry& e) {
        if (e.held) real_fclose(e.held);
        if (e.path) hints_.dropped(e.hash);
        d_free(e.path);
        e = entry{};
    }
    entry* free_or_oldest() {
        entry* o = &slots_[0];
        for (entry& e : slots_) {
            if (!e.path) return &e;
            if (e.used < o->used) o = &e;
        }
        return o;
    }

    entry slots_[SLOTS];
    slot_hints<SLOTS> hints_;
    uint64_t tick_ = 0;
};
open_cache open_files;

// A file read whole, or one larger than a window that is read from the open
// file as the socket takes it (from start on; nothing of it in memory).
struct file_content {
    const char* data = nullptr;
    MFILE* h = nullptr;
    const open_cache::entry* held = nullptr; // kept open (sent from a descriptor of its own)
    int64_t start = 0;
    int64_t size = 0;
    lib_file_version version{};
};

// The first bytes of the content (at most n) into bf; how many there are.
int64_t content_peek(const file_content& fc, unsigned char* bf, int64_t n) {
    if (n > fc.size) n = fc.size;
    if (fc.data) {
        memcpy(bf, fc.data, static_cast<size_t>(n));
        return n;
    }
    int64_t got = mem_pread(fc.h, bf, n, fc.start);
    return got > 0 ? got : 0;
}

// limited: the file is held to max_file_size, the limit of what users attach;
// the site's own client packages and programs are not theirs.
// site: one of the site's own files (pages, scripts, images), kept in memory
// like those the browser may cache.
void web_file_send(chan* c, const char* path, const char* type, int remove_sig, int upload, bool limited = true,
                   bool site = false, const char* name = nullptr) {
    int from_byte = form_find_int("from_byte");
    int from_byte_crc = form_find_int("from_byte_crc");
    mivra_set_cmd(path);
    imsg("cmd_web_file(%s,%s)\n", path, type);
    // A name held in memory is opened from there, so only disk files are kept.
    bool cacheable = (h_can_cache_expires || site) && !upload && !remove_sig && mem_file_size(path) < 0;
    lib_file_version version{};
    bool have_version = false;
    file_content fc;
    // Both caches find the path by the same hash.
    const uint64_t hash = cacheable ? path_hash(path) : 0;
    fc.held = cacheable ? open_files.fresh(path, hash) : nullptr;
    const static_cache::entry* kept = nullptr;
    if (cacheable && !fc.held) {
        kept = file_cache.find(path, hash, &version, &have_version);
        if (!kept && have_version && version.size > CHAN_FILE_WINDOW) fc.held = open_files.current(path, hash, version);
    }
    int64_t limit = limited ? ini_get_bytes(INI_max_file_size) : INT64_MAX;
    if (limit < MIN_FILE_LIMIT) limit = MIN_FILE_LIMIT;
    char* data = nullptr;
    if (kept) {
        fc.data = kept->data;
        fc.size = kept->size;
    } else if (fc.held) {
        fc.size = fc.held->version.size;
        fc.version = fc.held->version;
    } else {
        MFILE* f = mem_fopen(path, "rb");
        if (!f) {
            const char* why = strerror(errno);
            imsg("File not found (%s) %s\n", path, why);
            hsend_failed = 1;
            hprintf("File not found (%s) %s", file_shown(path), why);
            hsend(c, "text/plain");
            return;
        }
        fc.size = mem_fsize(f);
        if (fc.size > CHAN_FILE_WINDOW && fc.size <= limit && lib_file_version_open(f, &fc.version) &&
            fc.version.size == fc.size) {
            fc.h = f;
        } else if (fc.size <= limit) {
            // Read before the header: an upload's type comes from its content.
            data = static_cast<char*>(d_malloc_nozero(fc.size + 100));
            int64_t got =
                fc.size > 0 ? static_cast<int64_t>(mem_fread(data, 1, static_cast<size_t>(fc.size), f)) : 0;
            int read_errno = errno;
            mem_fclose(&f);
            if (got != fc.size) {
                imsg("Could not read entire file %s\n", strerror(read_errno));
                d_free(data);
                send_refusal(c, "500 Internal Server Error", lang_get("The file could not be read.\r\n"));
                return;
            }
            data[fc.size] = 0;
            fc.data = data;
        } else {
            mem_fclose(&f);
        }
    }
    if (fc.size > limit) {
        char a[100], b[100];
        ncpy(a, lib_comma(fc.size), sizeof a - 1);
        ncpy(b, lib_comma(limit), sizeof b - 1);
        send_refusal(c, "403 Forbidden",
                     lang_stringf("The requested file is too large.\r\nIt is %s bytes, but maximum allowed is %s "
                                  "bytes\r\n",
                                  a, b));
        return;
    }
    if (remove_sig) {
        int sig = fc.data ? encrypt_lib_extract_signature(fc.data) : encrypt_lib_file_signature(fc.h, fc.size);
        if (sig > 0) {
            tmsg("sig_len=%d\n", sig);
            if (fc.data) fc.data += sig;
            fc.start += sig;
            fc.size -= sig;
        }
    }

    head_text h;
    start_head(h, c, "200 OK");
    if (h_can_cache_expires) h.add("Cache-Control: ", ini_get(INI_image_cache_control), "\r\n");
    if (upload) {
        // Stored user files never open as pages of this site.
        unsigned char first[8];
        const char* image = image_type(first, content_peek(fc, first, sizeof first));
        h.add("Content-Type: ", image ? image : type, "\r\n");
        if (name && *name) h.add("Content-Disposition: ", cmd_disposition(image ? "inline" : "attachment", name).c_str(), "\r\n");
        else if (!image) h.add("Content-Disposition: attachment\r\n");
        h.add("X-Content-Type-Options: nosniff\r\n");
    } else {
        h.add("Content-Type: ", type, "\r\n");
        if (download_as && download_as[0]) h.add("Content-Disposition: attachment; filename=\"", download_as, "\"\r\n");
    }
    if (c->head && c->head->contype) {
        h.add_number("Content-Length: ", 0, "\r\n\r\n");
        if (data) d_free(data);
        if (fc.h) mem_fclose(&fc.h);
        chan_send(c, h.text(), h.length());
        done_chan_send = 1;
        return;
    }
    int32_t crc;
    if (kept) {
        crc = kept->crc;
    } else if (fc.held) {
        crc = fc.held->crc;
    } else if (fc.data) {
        crc = lib_checksum2(fc.data, fc.size);
    } else {
        int ok = 0;
        crc = lib_checksum_part(fc.h, fc.start, fc.size, &ok);
        if (!ok) {
            imsg("Could not read entire file %s\n", strerror(errno));
            mem_fclose(&fc.h);
            send_refusal(c, "500 Internal Server Error", lang_get("The file could not be read.\r\n"));
            return;
        }
    }
    if (cacheable && !kept && have_version && fc.data) file_cache.keep(path, version, fc.data, fc.size, crc);
    if (cacheable && have_version && fc.h) open_files.keep(path, fc.h, version, crc);
    if (crc != 0) h.add_number("X-CRC: ", crc);
    int64_t offset = 0;
    if (from_byte > 0) {
        if (from_byte_crc != 0 && from_byte_crc != crc) {
            tmsg("crc=%d from_byye_crc=%d\n", crc, from_byte_crc);
        } else {
            offset = from_byte;
            if (offset > fc.size) {
                tmsg("from_byte=%d fz=%d\n", from_byte, static_cast<int>(fc.size));
                offset = 0;
            }
            h.add_number("X-Original-Content-Length: ", static_cast<int>(fc.size));
            h.add_number("X-From-Byte: ", static_cast<int>(offset));
        }
    }
    int rest = static_cast<int>(fc.size - offset);
    h.add_number("Content-Length: ", rest, "\r\n\r\n");
    // A HEAD gets the head the GET would get, its length included.
    const bool head_only = c->head && c->head->is_head;
    if (head_only && fc.h) mem_fclose(&fc.h);
    bool queued = head_only ? chan_send(c, h.text(), h.length())
                  : fc.h    ? chan_send_file(c, h.text(), h.length(), fc.h, fc.start + offset, rest, fc.version, path)
                  : fc.held ? chan_send_file_held(c, h.text(), h.length(), rest > 0 ? real_fdup(mem_handle(fc.held->held)) : nullptr,
                                                  offset, rest, fc.version, path)
                            : chan_send2(c, h.text(), h.length(), fc.data + offset, rest);
    if (!queued) imsg("Write overvlow in web_file %d\n", h.length());
    if (data) d_free(data); // a kept file has no block of its own
    done_chan_send = 1;
}

// A group file's content type (200 bytes) through the sources, else from the group store.
bool group_file_type(int gid, int fid, char* type) {
    const cmd_page_sources& src = cmd_page_src();
    if (src.ifile_get) return src.ifile_get(gid, fid, type);
    const ifile* f = ifile_get(gid, fid);
    if (!f) return false;
    // A record without a type is still sent, as bytes of no particular kind.
    ncpy(type, f->content_type[0] ? f->content_type : "application/octet-stream", 199);
    return true;
}

bool group_file_readable(int gid, int fid, int hid, int uid) {
    const cmd_page_sources& src = cmd_page_src();
    if (src.user_can_read_ifile) return src.user_can_read_ifile(gid, fid, hid, uid);
    return user_can_read_file(gid, fid, hid, uid);
}

// A client package made for this request: sent, then its temporary file removed.
void send_site_file(chan* c, const char* path, const char* type) { web_file_send(c, path, type, 0, 0, false); }

bool send_package(chan* c, const char* tmp) {
    if (!tmp || !tmp[0]) return false;
    char path[5000];
    ncpy(path, tmp, sizeof path - 1);
    const cmd_page_sources& src = cmd_page_src();
    download_as = src.winclient_made_name ? src.winclient_made_name() : nullptr;
    send_site_file(c, path, "application/octet-stream");
    download_as = nullptr;
    mem_remove(path);
    return true;
}

void downloads(chan* c, const char* path, const char* name) {
    const cmd_page_sources& src = cmd_page_src();
    if (name[0] >= '0' && name[0] <= '9') {
        if (!ini_true(INI_direct_discussion_group_access) && !ini_true(INI_direct_discussion_group_file_access))
            return send_text(c, "Unauthenticated access to discussion group files is not available unless the "
                                "administrator turns on the direct_discussion_group_file_access setting\r\n");
        int gid = atoi(name);
        const char* slash = strchr(name + 1, '/');
        if (!slash) return send_text(c, stringf("%s (%s)\n", lang_get("Invalid request"), path));
        int fid = atoi(slash + 1);
        char type[200] = "";
        if (!group_file_type(gid, fid, type))
            return send_text(c, stringf("%s\n", lang_get("That attachment is too old and has been deleted")));
        if (!group_file_readable(gid, fid, -1, -1))
            return send_text(c, lang_get("That attachment is not available to unauthenticated users\n"));
        dmsg("Found files entry %d %d\n", gid, fid);
        return cmd_web_file2(c, file_ifile_n(gid, fid), type, 0);
    }
    const char* type = "application/octet-stream";
    char name2[5000] = "";
    if (src.winclient_name_translate) ncpy(name2, src.winclient_name_translate(name), sizeof name2 - 1);
    dmsg("name2=%s\n", name2);
    char match[101];
    ncpy(match, name, 100);
    if (src.winclient_match && src.winclient_match(match)) return send_site_file(c, file_client(match), type);
    ncpy(match, name2, 100);
    if (name2[0] && src.winclient_match && src.winclient_match(match))
        return send_site_file(c, file_client(match), type);
    if (!strcmp(name, "msgpost.exe") || !strncmp(name, "msgpost_", 8))
        return send_site_file(c, file_root(name), type);
    bool sent = false;
    if (!strncmp(name, "client/", 7) && src.winclient_create_silent_install) {
        const char* folder = form_find("path");
        sent = send_package(c, src.winclient_create_silent_install(form_find("user"), form_find("pass"),
                                                                   folder[0] ? folder : "x",
                                                                   form_value_specified("start_after_install")));
    } else if (!strncmp(name, "u_", 2) && src.winclient_create_for_user) {
        // u_<user>/<link token>/<package name> or u_<user>/<package name>; the
        // token is never logged.
        const char* user_end = strchr(name + 2, '/');
        if (user_end) {
            char user[200], token[200] = "";
            int len = static_cast<int>(user_end - (name + 2));
            ncpy(user, name + 2, len < 199 ? len : 199);
            const char* next = strchr(user_end + 1, '/');
            if (next) {
                int tlen = static_cast<int>(next - (user_end + 1));
                ncpy(token, user_end + 1, tlen < 199 ? tlen : 199);
            }
            sent = send_package(c, src.winclient_create_for_user(user, token));
        }
    }
    if (!sent) {
        hsend_failed = 1;
        send_text(c, lang_stringf("There is no such file (%s)\n", name));
    }
}

// The name of a template source asked for by form value word, or null after answering the refusal.
const char* source_name(const char* word) {
    const char* name = form_find(word);
    if (strstr(name, "..") || strchr(name, '\\') || strchr(name, '/')) {
        cmd_ok2(0, lang_stringf("Invalid name (%s)", name)); // the result page encodes it
        return nullptr;
    }
    ncpy(h_content, "text/plain", sizeof h_content - 1);
    return name;
}

void show_source(const char* folder, const char* word) {
    const char* name = source_name(word);
    if (!name) return;
    const char* path = file_root(stringf("%s/%s", folder, name));
    hprintf("Contents of %s:\r\n", file_shown(path));
    lib_show_file(path, hprintf);
}

void page_from(chan*, const char* folder, const char* page, int pages_mode) {
    if (strstr(page, "..") || !cmd_name_confined(page))
        return cmd_okf(0, "Invalid page (%s)", page); // the result page encodes it
    char name[101];
    ncpy(name, page, 100);
    if (!page_files.exists(file_root(stringf("%s/%s", folder, name))))
        return cmd_okf(0, "Page does not exist (%s)", name);
    if (pages_mode) file_set_is_pages(1);
    tpl_show(name);
    if (pages_mode) file_set_is_pages(0);
}

} // namespace

int cmd_name_confined(const char* name) {
    if (!name || !name[0] || name[0] == '/' || name[0] == '\\') return 0;
    return !dfile_has_dot_dot(name);
}

void cmd_web_tpl(chan* c) {
    char path[5000];
    ncpy(path, c->head ? c->head->path : "", sizeof path - 1);
    const char* p = path[0] == '/' ? path + 1 : path;
    imsg("request of file (%s)\n", p);
    if (!cmd_name_confined(p) && p[0]) {
        hsend_failed = 1;
        return send_text(c, stringf("File not found (%s)", p));
    }
    if (!strncmp(p, "files/", 6)) return downloads(c, p, p + 6);
    if (ini_true(INI_testing) && !strncmp(p, "img/itest", 9)) p = "img/plus.gif";
    const char* full;
    if (!strncmp(p, "img/", 4)) {
        h_set_cache(1);
        h_set_cache_expires(1);
        dmsg("img was=[%s]\n", p);
        full = cmd_real_image_name(p);
        dmsg("img is=[%s]\n", full);
    } else if (!strncmp(p, "sounds/", 7)) {
        h_set_cache(1);
        h_set_cache_expires(1);
        dmsg("sound was=[%s]\n", p);
        const cmd_page_sources& src = cmd_page_src();
        full = src.sound_real_name ? src.sound_real_name(p) : file_root(p);
        dmsg("sound is=[%s]\n", full);
    } else if (!strncmp(p, "include/", 8) || !strncmp(p, "js/", 3) || !strncmp(p, "css/", 4)) {
        h_set_cache(1);
        h_set_cache_expires(1);
        full = file_root(p);
    } else if (!strncmp(p, "tplsource/", 10)) {
        full = file_root(stringf("tpl/%s", lib_file_name(p)));
    } else {
        full = file_root(p);
    }
    char file[5000];
    ncpy(file, full, sizeof file - 1);
    cmd_web_file(c, file, lib_content_type(lib_file_name(file)));
}

const char* cmd_real_image_name(const char* path) {
    static char found[5000];
    const char* rest = !strncmp(path, "img/", 4) ? path + 4 : path;
    char a[5000] = "", b[5000] = "";
    const char* name = rest;
    if (const char* s1 = strchr(rest, '/')) {
        ncpy(a, rest, std::min(static_cast<int>(s1 - rest), 4999));
        name = s1 + 1;
        if (const char* s2 = strchr(name, '/')) {
            ncpy(b, name, std::min(static_cast<int>(s2 - name), 4999));
            name = s2 + 1;
        }
    }
    auto exists = [&](const char* rel) {
        file_root2(found, stringf("img/%s", rel));
        return lib_exists(found) != 0;
    };
    if (a[0] && b[0] && exists(stringf("%s/%s/%s", a, b, name))) return found;
    if (a[0] && exists(stringf("%s/%s", a, name))) return found;
    if (b[0] && exists(stringf("%s/%s", b, name))) return found;
    file_root2(found, stringf("img/%s", name));
    return found;
}

void cmd_web_file(chan* c, const char* path, const char* type) { web_file_send(c, path, type, 0, 0, true, true); }

void cmd_file_cache_clear() {
    file_cache.clear();
    open_files.clear();
    page_files.clear();
}

void cmd_web_file2(chan* c, const char* path, const char* type, int remove_sig, const char* name) {
    web_file_send(c, path, type, remove_sig, 1, true, false, name);
}

std::string cmd_disposition(const char* kind, const char* name) {
    // The quoted form holds printable ASCII without quote or backslash, the
    // name's other characters as '_' (RFC 6266 readers take the UTF-8 form); the
    // UTF-8 form percent-encodes every byte outside RFC 5987's attr-char.
    std::string plain, full;
    static const char* const hex = "0123456789ABCDEF";
    for (const unsigned char ch : std::string(name ? name : "")) {
        // One '_' for each character the fallback cannot hold.
        if (ch < 0x80 || ch >= 0xc0) plain += ch >= 0x20 && ch < 0x7f && ch != '"' && ch != '\\' ? static_cast<char>(ch) : '_';
        const bool alnum = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        if (alnum || (ch && strchr("!#$&+-.^_`|~", ch))) {
            full += static_cast<char>(ch);
        } else {
            full += '%';
            full += hex[ch >> 4];
            full += hex[ch & 15];
        }
    }
    return std::string(kind) + "; filename=\"" + plain + "\"; filename*=UTF-8''" + full;
}

void cmd_read_file(chan* c) {
    int gid = form_find_int("gid"), fid = form_find_int("fid");
    char type[200] = "";
    if (!group_file_type(gid, fid, type))
        return send_text(c, lang_get("That attachment is too old and has been deleted\n"));
    if (!group_file_readable(gid, fid, cur_hid, cur_uid) && !isroot) {
        hprintf("%s", lang_get("You don't have permission to view that attachment\n"));
        hsend(c, "text/plain");
        return;
    }
    // Saved under its own name, as an instant message's attachment is.
    const std::string name = ifile_name(gid, fid);
    cmd_web_file2(c, file_ifile_n(gid, fid), type, 0, name.c_str());
    done_chan_send = 1;
}

int cmd_file_size_ok(const char* path, const char** why) {
    static char text[5000];
    text[0] = 0;
    if (why) *why = text;
    if (!path || !path[0]) return 1;
    int64_t size = lib_file_size(path);
    int64_t max = ini_get_bytes(INI_max_file_size);
    if (size <= max) return 1;
    pmsg("att=[%s] sz=%d max_file_size=%d\n", path, static_cast<int>(size), static_cast<int>(max));
    char a[100], b[100];
    ncpy(a, lib_comma(size), sizeof a - 1);
    ncpy(b, lib_comma(max), sizeof b - 1);
    lang_nsprintf(text, sizeof text - 1, "Attachment (%s bytes) is too large. Maximum allowed is %s bytes\n", a, b);
    return 0;
}

int cmd_attach_ok(const char* path) {
    const char* why = "";
    if (cmd_file_size_ok(path, &why)) return 1;
    cmd_okf(0, "%s", why);
    return 0;
}

void cmd_show_file(chan*, const char* path) {
    imsg_flush();
    if (!lib_exists(path)) return cmd_ok2(0, lang_stringf("That file (%s) does not exist", file_shown(path)));
    ncpy(h_content, "text/plain", sizeof h_content - 1);
    ncpy(h_filename, lib_file_name(path), sizeof h_filename - 1);
    const char* shown = file_shown(path);
    hprintf("Contents of [%s]. Size = %s bytes. Last modified on %s:\r\n", shown, lib_comma(lib_file_size(path)),
            lib_datetime_string_no_adjust(lib_file_time(path)));
    if (!lib_show_file_text(path, hprintf)) hprint("[Failed to Show File]\r\n");
    hprintf("[End of file (%s)]\r\n", shown);
}

void cmd_web_pages(chan* c, const char* page) { page_from(c, "pages", page, 1); }

void cmd_web_pages_tpl(chan* c, const char* page) { page_from(c, "tpl", page, 0); }

void cmd_get_tpl() { show_source("tpl", "cmd_get_tpl"); }

void cmd_get_tplhx() { show_source("tplhx", "cmd_get_tplhx"); }

void cmd_get_help() { show_source("help", "cmd_get_help"); }

void cmd_get_tpl_cache() {
    const char* name = source_name("cmd_get_tpl_cache");
    if (!name) return;
    hprintf("Contents of %s:\r\n", name);
    tpl_cache_show_to(name, hprintf);
}

void cmd_get_js(chan*) {
    const char* name = form_find("cmd_get_js");
    if (!name[0]) name = form_find("cmd_get_js2");
    if (!name[0]) {
        tpl_set("no_main_window", "true");
        name = form_find("cmd_get_js3");
    }
    if (strstr(name, "..") || !cmd_name_confined(name)) return cmd_okf(0, "Invalid file name (%s)\b", name);
    // Only a script that is there may be kept by the browser; the text
    // saying it is missing is not.
    if (lib_exists(file_tpl(name))) {
        h_set_cache(1);
        h_set_cache_expires(1);
    }
    mivra_set_cmd(name);
    tpl_show(name);
}
