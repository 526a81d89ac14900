#include "sfx_package.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <zlib.h>

namespace sfx {

namespace {

uint32_t get16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t get32(const unsigned char* p) { return get16(p) | (get16(p + 2) << 16); }
uint64_t get64(const unsigned char* p) { return get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32); }

// The settings block: "[FE]" and key=value lines, each ended by a line feed.
bool read_block(const unsigned char* p, uint64_t n, std::map<std::string, std::string>* keys) {
    std::string text(reinterpret_cast<const char*>(p), n);
    if (text.empty() || text.back() != '\n' || text.compare(0, 5, "[FE]\n") != 0) return false;
    size_t at = 5;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.find('\0') != std::string::npos) return false;
        (*keys)[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return true;
}

bool read_archive(const unsigned char* a, uint64_t n, std::vector<entry>* out, std::string* why) {
    auto bad = [&](const std::string& text) {
        *why = text;
        return false;
    };
    if (n < 22) return bad("no archive");
    int64_t eocd = -1;
    for (int64_t at = static_cast<int64_t>(n) - 22; at >= 0 && at >= static_cast<int64_t>(n) - 22 - 65535; at--)
        if (get32(a + at) == 0x06054b50 && static_cast<uint64_t>(at) + 22 + get16(a + at + 20) == n) {
            eocd = at;
            break;
        }
    if (eocd < 0) return bad("no end of archive record");
    const unsigned char* e = a + eocd;
    const uint32_t count = get16(e + 10), dir_size = get32(e + 12), dir_at = get32(e + 16);
    if (get16(e + 4) != 0 || get16(e + 6) != 0 || get16(e + 8) != count) return bad("a multi-part archive");
    if (count == 0xffff || dir_size == 0xffffffff || dir_at == 0xffffffff) return bad("a 64-bit archive");
    if (static_cast<uint64_t>(dir_at) + dir_size > static_cast<uint64_t>(eocd)) return bad("directory out of place");
    std::vector<entry> list;
    std::set<std::string> files, dirs;
    uint64_t at = dir_at;
    for (uint32_t i = 0; i < count; i++) {
        if (at + 46 > static_cast<uint64_t>(dir_at) + dir_size || get32(a + at) != 0x02014b50)
            return bad("directory entry");
        const unsigned char* c = a + at;
        entry x;
        const uint32_t made_by = get16(c + 4) >> 8, flags = get16(c + 8), nlen = get16(c + 28);
        const uint32_t xlen = get16(c + 30), clen = get16(c + 32), local = get32(c + 42);
        x.method = static_cast<int>(get16(c + 10));
        x.crc = get32(c + 16);
        x.packed = get32(c + 20);
        x.size = get32(c + 24);
        if (at + 46 + nlen + xlen + clen > static_cast<uint64_t>(dir_at) + dir_size) return bad("directory entry");
        x.name.assign(reinterpret_cast<const char*>(c + 46), nlen);
        at += 46 + nlen + xlen + clen;
        if (flags & 1) return bad("encrypted entry " + x.name);
        if (x.method != 0 && x.method != 8) return bad("unknown compression of " + x.name);
        if (x.method == 0 && x.packed != x.size) return bad("sizes of " + x.name);
        if (x.packed == 0xffffffff || x.size == 0xffffffff || local == 0xffffffff) return bad("a 64-bit entry");
        x.dir = !x.name.empty() && x.name.back() == '/';
        if (!name_ok(x.name, x.dir)) return bad("name outside the folder: " + x.name);
        if (made_by == 3) {
            const uint32_t unix_mode = get32(c + 38) >> 16;
            const uint32_t kind = unix_mode & S_IFMT;
            if (kind != 0 && kind != S_IFREG && kind != S_IFDIR) return bad("not a plain file: " + x.name);
            x.mode = unix_mode & 0755;
        }
        if (x.dir && x.size != 0) return bad("directory with data: " + x.name);
        // Local header: the same name, the data between it and the directory.
        if (static_cast<uint64_t>(local) + 30 > dir_at || get32(a + local) != 0x04034b50)
            return bad("entry " + x.name);
        const uint64_t data = static_cast<uint64_t>(local) + 30 + get16(a + local + 26) + get16(a + local + 28);
        if (data > dir_at || x.packed > dir_at - data) return bad("data of " + x.name);
        if (get16(a + local + 26) != nlen || memcmp(a + local + 30, x.name.data(), nlen) != 0)
            return bad("entry " + x.name);
        x.data = a + data;
        const std::string path = x.dir ? x.name.substr(0, x.name.size() - 1) : x.name;
        if (files.count(path) || (x.dir ? false : dirs.count(path))) return bad("twice: " + x.name);
        (x.dir ? dirs : files).insert(path);
        for (size_t s = path.find('/'); s != std::string::npos; s = path.find('/', s + 1))
            dirs.insert(path.substr(0, s));
        list.push_back(x);
    }
    for (const std::string& f : files)
        if (dirs.count(f)) return bad("both a file and a folder: " + f);
    for (const entry& x : list)
        if (!x.dir && !unpack(x, [](const unsigned char*, size_t) { return true; })) return bad("data of " + x.name);
    *out = std::move(list);
    return true;
}

} // namespace

uint64_t elf_end(const unsigned char* p, uint64_t n) {
    const struct {
        const unsigned char* p;
        uint64_t n;
    } f{p, n};
    if (f.n < 64 || memcmp(f.p, "\x7f" "ELF", 4) != 0 || f.p[5] != 1) return 0;
    const bool wide = f.p[4] == 2;
    const uint64_t phoff = wide ? get64(f.p + 32) : get32(f.p + 28);
    const uint64_t shoff = wide ? get64(f.p + 40) : get32(f.p + 32);
    const uint32_t phsize = get16(f.p + (wide ? 54 : 42)), phnum = get16(f.p + (wide ? 56 : 44));
    const uint32_t shsize = get16(f.p + (wide ? 58 : 46)), shnum = get16(f.p + (wide ? 60 : 48));
    // An entry shorter than the fields read from it would read past the file.
    if ((phnum && phsize < (wide ? 56u : 32u)) || (shnum && shsize < (wide ? 64u : 40u))) return 0;
    uint64_t end = wide ? 64 : 52;
    auto grow = [&](uint64_t at, uint64_t len) {
        if (at > f.n || len > f.n - at) return false;
        if (at + len > end) end = at + len;
        return true;
    };
    if (!grow(phoff, static_cast<uint64_t>(phsize) * phnum) || !grow(shoff, static_cast<uint64_t>(shsize) * shnum))
        return 0;
    for (uint32_t i = 0; i < phnum; i++) {
        const unsigned char* h = f.p + phoff + static_cast<uint64_t>(i) * phsize;
        if (!(wide ? grow(get64(h + 8), get64(h + 32)) : grow(get32(h + 4), get32(h + 16)))) return 0;
    }
    for (uint32_t i = 0; i < shnum; i++) {
        const unsigned char* h = f.p + shoff + static_cast<uint64_t>(i) * shsize;
        if (get32(h + 4) == 8) continue; // no bits in the file
        if (!(wide ? grow(get64(h + 24), get64(h + 32)) : grow(get32(h + 16), get32(h + 20)))) return 0;
    }
    return end;
}

bool name_ok(const std::string& name, bool dir) {
    if (name.empty() || name.size() > 4000 || name[0] == '/') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == '\\' || c == 0x7f) return false;
    std::string rest = dir ? name.substr(0, name.size() - 1) : name;
    if (rest.empty()) return false;
    size_t at = 0;
    while (true) {
        size_t end = rest.find('/', at);
        std::string part = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.empty() || part == "." || part == "..") return false;
        if (end == std::string::npos) return true;
        at = end + 1;
    }
}

bool unpack(const entry& e, const std::function<bool(const unsigned char*, size_t)>& put) {
    static unsigned char out[1 << 16];
    uLong crc = crc32(0, nullptr, 0);
    uint64_t total = 0;
    if (e.method == 0) {
        for (uint64_t at = 0; at < e.size; at += sizeof out) {
            uInt n = static_cast<uInt>(e.size - at < sizeof out ? e.size - at : sizeof out);
            crc = crc32(crc, e.data + at, n);
            if (!put(e.data + at, n)) return false;
        }
        total = e.size;
    } else {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        uint64_t fed = 0;
        int r = Z_OK;
        while (r != Z_STREAM_END) {
            if (z.avail_in == 0 && fed < e.packed) {
                uInt n = static_cast<uInt>(e.packed - fed < (1u << 30) ? e.packed - fed : (1u << 30));
                z.next_in = const_cast<Bytef*>(e.data + fed);
                z.avail_in = n;
                fed += n;
            }
            z.next_out = out;
            z.avail_out = sizeof out;
            r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END) break;
            size_t got = sizeof out - z.avail_out;
            if (got == 0 && r == Z_OK && z.avail_in == 0 && fed == e.packed) break; // cut short
            total += got;
            if (total > e.size) break;
            crc = crc32(crc, out, static_cast<uInt>(got));
            if (got && !put(out, got)) {
                inflateEnd(&z);
                return false;
            }
        }
        inflateEnd(&z);
        if (r != Z_STREAM_END || z.avail_in != 0 || fed != e.packed) return false;
    }
    return total == e.size && crc == e.crc;
}

std::vector<std::string> split_command(const std::string& s) {
    std::vector<std::string> words;
    std::string w;
    bool quoted = false, any = false;
    for (char c : s) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(w);
            w.clear();
            any = false;
        } else {
            w += c;
            any = true;
        }
    }
    if (any) words.push_back(w);
    return words;
}

bool read_package(const unsigned char* p, uint64_t n, package* out, std::string* why) {
    // The block runs from the program's end to the archive, which ends the file.
    const uint64_t program = elf_end(p, n);
    *why = "settings";
    if (program == 0 || program + 5 > n || memcmp(p + program, "[FE]\n", 5) != 0) return false;
    uint64_t scan = program;
    std::string zip_size_text;
    for (int lines = 0; scan < n && lines < 64 && zip_size_text.empty(); lines++) {
        const void* nl = memchr(p + scan, '\n', n - scan > 5000 ? 5000 : n - scan);
        if (!nl) break;
        std::string line(reinterpret_cast<const char*>(p + scan), static_cast<const unsigned char*>(nl) - (p + scan));
        if (line.compare(0, 8, "ZipSize=") == 0) zip_size_text = line.substr(8);
        scan = static_cast<const unsigned char*>(nl) - p + 1;
    }
    if (zip_size_text.empty() || zip_size_text.size() > 19 ||
        zip_size_text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const uint64_t zip_size = strtoull(zip_size_text.c_str(), nullptr, 10);
    if (zip_size > n - program) return false;
    const uint64_t archive = n - zip_size;
    if (archive < scan || !read_block(p + program, archive - program, &out->keys)) return false;
    return read_archive(p + archive, zip_size, &out->entries, why);
}

} // namespace sfx
