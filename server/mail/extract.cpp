#include "extract.h"

#include "common.h"
#include "decode.h"
#include "dfile.h"
#include "dir.h"
#include "dlib.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_encode.h"
#include "mfile.h"
#include "mime64.h"
#include "safe.h"
#include "timer.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int LINE_BOUND = 4900;  // the passes over the message
constexpr int PART_BOUND = 4999;  // the part decoder and the uuencode decoder
constexpr int TYPE_MAX = 99;
constexpr int NAME_MAX_LEN = 99;
constexpr int UU_LINE_MAX = 2500;

int npart = 0;
MFILE* fpart = nullptr;
int partsz = 0;
// A part file was made and not yet removed: a message without parts makes
// none, and removing the name then only failed.
bool part_left = false;

std::string part_path() { return file_work("part.tmp"); }

void cut_line(char* line) {
    line[strcspn(line, "\r\n")] = 0;
}

void put_crlf(MFILE* f, const char* line) {
    mem_fwrite(line, 1, strlen(line), f);
    mem_fwrite("\r\n", 1, 2, f);
}

// The file layer's rename after removing the target; logs as the callers want.
void replace_file(const char* from, const char* to, int keep) {
    // A name held in memory may also be on disk (the message was preloaded): both go.
    const bool held = mem_file_size(to) >= 0;
    if (mem_remove(to) != 0 && errno != ENOENT) imsg("remove failed\n");
    if (held && my_remove(to) != 0 && errno != ENOENT) imsg("remove failed\n");
    if (mem_rename(from, to, keep) != 0) imsg("rename failed\n");
}

void part_close() {
    if (fpart) mem_fclose(&fpart);
    fpart = nullptr;
}

char* dup_or_empty(const char* s) { return d_strdup(s ? s : ""); }

void give(char** paths, char** types, char** names, int at, const char* path, const char* type, const char* name) {
    paths[at] = dup_or_empty(path);
    types[at] = dup_or_empty(type);
    names[at] = dup_or_empty(name);
}

// The value of a header line after its colon and the blanks that follow,
// within the line.
const char* after_colon(const char* line) {
    const char* p = strchr(line, ':');
    if (!p) return "";
    p++;
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

void type_of(const char* line, char* type) {
    char v[PART_BOUND + 1];
    ncpy(v, after_colon(line), PART_BOUND);
    v[strcspn(v, ";")] = 0;
    size_t n = strlen(v);
    while (n && (v[n - 1] == ' ' || v[n - 1] == '\t')) v[--n] = 0;
    if (v[0]) ncpy(type, v, TYPE_MAX);
}

// 1 when the line holds a "name=" (or "filename=") parameter; its value goes to name.
int name_of(const char* line, char* name) {
    const char* p = strstri(line, "name=");
    if (!p) return 0;
    char v[NAME_MAX_LEN + 1];
    mime_header_value(p + 5, v, NAME_MAX_LEN);
    extract_safe_name(v);
    if (!v[0]) return 0;
    ncpy(name, v, NAME_MAX_LEN);
    return 1;
}

// The MIME headers of a message, and continuation lines, which go with them.
// Header names are case-blind: "MIME-Version" and "content-type" go too, as
// the part detection reads them in any case.
bool mime_header_line(const char* line) {
    return !strnicmp2(line, "Content-Type:") || !strnicmp2(line, "Mime-Version:") || line[0] == ' ' ||
           line[0] == '\t';
}

enum class part_coding { plain, base64, qp };

} // namespace

void extract_safe_name(char* name) {
    if (!name) return;
    const char* base = name;
    for (const char* p = name; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    int n = 0;
    for (const char* p = base; *p; p++) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == 127) continue;
        name[n++] = *p;
    }
    name[n] = 0;
    if (!strcmp(name, ".") || !strcmp(name, "..")) name[0] = 0;
}

// ---- Part collector ----

int part_add(const char* line) {
    if (!fpart) {
        fpart = mem_fopen(part_path().c_str(), "wbm");
        part_left = true;
        partsz = 0;
        if (!fpart) {
            imsg("Failed to open [%s] for writing\n", part_path().c_str());
            return 0;
        }
    }
    put_crlf(fpart, line);
    partsz += static_cast<int>(strlen(line));
    return 1;
}

int part_size() { return partsz; }

// The collected part, its transfer encoding undone, into out. The message
// text (as_text) is converted from its declared character set into UTF-8.
int part_detach_to(MFILE* out, char* type, char* name, bool as_text) {
    if (!fpart) return 0;
    part_close();
    ncpy(type, "unknown", TYPE_MAX);
    name[0] = 0;
    const std::string path = part_path();
    MFILE* in = mem_fopen(path.c_str(), "rb");
    if (!in) return 1;
    part_coding coding = part_coding::plain;
    bool html = false, typed = false;
    std::string charset, text;
    char line[PART_BOUND + 2];
    while (mem_fgets(line, sizeof line, in)) {
        cut_line(line);
        if (!line[0]) break;
        if (charset.empty() && strstri(line, "charset")) charset = mime_param((std::string(";") + line).c_str(), "charset");
        if (!strnicmp2(line, "Content-Transfer-Encoding:")) {
            const char* v = line + 26;
            if (*v == ' ') v++;
            if (!strnicmp2(v, "base64") && !v[6]) coding = part_coding::base64;
            else if (!strnicmp2(v, "quoted-printable") && !v[16]) coding = part_coding::qp;
        } else if (!strnicmp2(line, "Content-type:")) {
            type_of(line, type);
            typed = true;
            if (strstr(type, "html")) html = true;
            if (charset.empty()) charset = mime_param(line, "charset");
        }
        name_of(line, name);
    }
    const bool convert = as_text && (!typed || !strnicmp2(type, "text/"));
    auto emit = [&](const char* b, size_t n) {
        if (convert) text.append(b, n);
        else mem_fwrite(b, 1, n, out);
    };
    char bytes[PART_BOUND + 16];
    if (coding == part_coding::plain) {
        int64_t n;
        while ((n = mem_read_data(in, bytes, sizeof bytes)) > 0) emit(bytes, static_cast<size_t>(n));
    } else {
        while (mem_fgets(line, sizeof line, in)) {
            if (coding == part_coding::base64) {
                line[strcspn(line, "\n")] = 0;
                const int n = decode_base64(line, bytes);
                if (n > 0) emit(bytes, static_cast<size_t>(n));
            } else {
                cut_line(line);
                const int n = decode_quoted_printable(line, bytes, sizeof bytes);
                if (n > 0) emit(bytes, static_cast<size_t>(n));
            }
        }
    }
    if (convert) {
        std::string utf8;
        if (!charset_to_utf8(charset.c_str(), text.data(), text.size(), &utf8)) utf8 = utf8_repair(text.data(), text.size());
        mem_fwrite(utf8.data(), 1, utf8.size(), out);
    }
    mem_fclose(&in);
    if (!name[0]) snprintf(name, NAME_MAX_LEN + 1, html ? "html%d.htm" : "part%d", npart);
    return 1;
}

int part_send(MFILE* out) {
    char type[TYPE_MAX + 1], name[NAME_MAX_LEN + 1];
    return part_detach_to(out, type, name, true);
}

int part_detach(char* path, char* type, char* name) {
    if (!fpart) return 0;
    const int n = npart++;
    ncpy(path, file_work(stringf("part_%d.tmp", n)), PART_BOUND);
    MFILE* out = mem_fopen(path, "wbm");
    if (!out) {
        imsg("Failed to open [%s] for writing\n", path);
        part_close();
        return 0;
    }
    part_detach_to(out, type, name, false);
    mem_fclose(&out);
    return 1;
}

// ---- MIME pass ----

int lib_extract(const char* message, char** paths, char** types, char** names, int max) {
    stopwatch w;
    lib_timer_start(&w);
    const int n = lib_extract2(message, paths, types, names, max);
    lib_timer_end(&w);
    lib_timer_tmsg(&w, "lib_extract");
    return n;
}

int lib_extract2(const char* message, char** paths, char** types, char** names, int max) {
    npart = 0;
    dmsg("lib_extract2(%s)\n", message);
    mem_file_read(message);
    boundary_init();
    const std::string m2 = std::string(message) + "2", m3 = std::string(message) + "3";
    MFILE* in = mem_fopen(message, "rb");
    if (!in) return 0;
    MFILE* o2 = mem_fopen(m2.c_str(), "wbm");
    MFILE* o3 = o2 ? mem_fopen(m3.c_str(), "wbm") : nullptr;
    if (!o2 || !o3) {
        imsg("Failed to open [%s] for writing\n", o2 ? m3.c_str() : m2.c_str());
        if (o2) mem_fclose(&o2);
        mem_fclose(&in);
        return 0;
    }
    char line[LINE_BOUND + 2];
    while (mem_fgets(line, sizeof line, in)) {
        cut_line(line);
        put_crlf(o2, line);
        if (!line[0]) {
            put_crlf(o3, line);
            break;
        }
        if (!boundary_add(line)) put_crlf(o3, line);
    }
    bool in_head = false, in_part = false, first_pending = true;
    int current = -1, count = 0;
    // A part that ended: the first becomes the message text, later ones are
    // detached while there is room.
    auto end_part = [&] {
        if (first_pending) {
            part_send(o3);
        } else if (count < max) {
            char path[PART_BOUND + 1], type[TYPE_MAX + 1], name[NAME_MAX_LEN + 1];
            if (part_detach(path, type, name)) {
                give(paths, types, names, count++, path, type, name);
                dmsg("part_detached %d (%s) (%s) \n", count, type, name);
            }
        } else {
            part_close();
        }
        first_pending = false;
    };
    while (mem_fgets(line, sizeof line, in)) {
        cut_line(line);
        if (in_head) {
            boundary_add(line);
            part_add(line);
            if (!line[0]) in_head = false;
            continue;
        }
        int b;
        if (boundary_end(line, current)) {
            dmsg("Found end of this part %d sz=%d bin=%d (%s)\n", count, part_size(), 0, line);
            const int last = boundary_islast();
            end_part();
            if (last) {
                in_part = false;
                current = -1;
            } else {
                in_part = in_head = true;
            }
        } else if ((b = boundary_match(line)) >= 0) {
            dmsg("Found start part %d (%s)\n", b, line);
            current = b;
            const int last = boundary_islast();
            part_send(o2);
            if (last) {
                in_part = false;
                current = -1;
            } else {
                in_part = in_head = true;
            }
        }
        if (in_part) part_add(line);
        else put_crlf(o2, line);
    }
    // A last part without its closing boundary is kept all the same.
    if (in_part && fpart) end_part();
    mem_fclose(&in);
    mem_fclose(&o2);
    mem_fclose(&o3);
    part_close();
    if (part_left) mem_remove(part_path().c_str());
    part_left = false;
    if (first_pending) {
        mem_remove(m3.c_str());
        replace_file(m2.c_str(), message, 1);
        return lib_detach_begin_666(message, 0, paths, types, names, max);
    }
    mem_remove(m2.c_str());
    replace_file(m3.c_str(), message, 1);
    lib_remove_content_type(message);
    return count;
}

int lib_remove_content_type(const char* message) {
    const std::string m2 = std::string(message) + "2";
    MFILE* in = mem_fopen(message, "rb");
    if (!in) return 0;
    MFILE* out = mem_fopen(m2.c_str(), "wbm");
    if (!out) {
        mem_fclose(&in);
        return 0;
    }
    char line[LINE_BOUND + 2];
    while (mem_fgets(line, sizeof line, in)) {
        cut_line(line);
        if (!line[0]) {
            put_crlf(out, line);
            break;
        }
        if (mime_header_line(line)) continue;
        put_crlf(out, line);
    }
    char bytes[PART_BOUND];
    int64_t n;
    while ((n = mem_read_data(in, bytes, sizeof bytes)) > 0) mem_fwrite(bytes, 1, static_cast<size_t>(n), out);
    mem_fclose(&in);
    mem_fclose(&out);
    replace_file(m2.c_str(), message, 1);
    return 1;
}

int lib_remove_mime(const char* message) {
    dmsg("LIB_EXTRACT_mime\n");
    boundary_init();
    const std::string m2 = std::string(message) + "2";
    MFILE* in = mem_fopen(message, "rb");
    if (!in) return 1;
    MFILE* out = mem_fopen(m2.c_str(), "wbm");
    if (!out) {
        mem_fclose(&in);
        return 1;
    }
    char line[LINE_BOUND + 2];
    while (mem_fgets(line, sizeof line, in)) {
        cut_line(line);
        if (!line[0]) {
            mem_fprintf(out, "\n");
            break;
        }
        boundary_add(line);
        if (mime_header_line(line)) continue;
        mem_fprintf(out, "%s\n", line);
    }
    if (!boundary_count()) {
        dmsg("No mime parts found\n");
        mem_fclose(&in);
        mem_fclose(&out);
        mem_remove(m2.c_str());
        return 1;
    }
    bool in_head = false, in_part = false, plain = false;
    int current = -1;
    while (mem_fgets(line, sizeof line, in)) {
        cut_line(line);
        if (in_head) {
            boundary_add(line);
            if (strstri(line, "text/plain")) plain = true;
            if (!line[0]) in_head = false;
            continue;
        }
        int b = boundary_end(line, current) ? current : boundary_match(line);
        if (b >= 0) {
            if (boundary_islast()) {
                in_part = false;
                current = -1;
            } else {
                in_part = in_head = true;
                current = b;
                plain = false;
            }
            continue;
        }
        if (in_part && plain) mem_fprintf(out, "%s\n", line);
    }
    mem_fclose(&in);
    mem_fclose(&out);
    replace_file(m2.c_str(), message, 1);
    return 1;
}

// ---- uuencode pass ----

int is_valid_part_line(const char* line) { return line && line[0]; }

int is_begin_line(const char* line, char* name) {
    if (!line || strnicmp2(line, "begin ")) return 0;
    const char* p = line + 6;
    int digits = 0;
    while (p[digits] >= '0' && p[digits] <= '9') digits++;
    if ((digits != 3 && digits != 4) || p[digits] != ' ') return 0;
    p += digits + 1;
    char v[PART_BOUND + 1];
    ncpy(v, p, PART_BOUND);
    cut_line(v);
    extract_safe_name(v);
    if (!v[0]) return 0;
    ncpy(name, v, PART_BOUND);
    return 1;
}

int uu_decode_file(const char* path) {
    const std::string tmp = std::string(path) + "_tmp";
    MFILE* in = mem_fopen(path, "rb");
    if (!in) return 0;
    MFILE* out = mem_fopen(tmp.c_str(), "wbm");
    if (!out) {
        mem_fclose(&in);
        return 0;
    }
    char line[PART_BOUND + 2], bytes[128];
    while (mem_fgets(line, sizeof line, in)) {
        if (line[0] == '`') break;
        cut_line(line);
        if (strlen(line) > UU_LINE_MAX) continue;
        const int n = decode_uu(line, bytes);
        if (n > 0) mem_fwrite(bytes, 1, static_cast<size_t>(n), out);
    }
    mem_fclose(&in);
    mem_fclose(&out);
    replace_file(tmp.c_str(), path, 1);
    return 1;
}

int do_append(MFILE* out, const char* path) {
    MFILE* in = mem_fopen(path, "rb");
    if (in) {
        char bytes[PART_BOUND + 1];
        int64_t n;
        while ((n = mem_read_data(in, bytes, PART_BOUND)) > 0) {
            bytes[n] = 0;
            mem_fwrite(bytes, 1, strlen(bytes), out);
        }
        mem_fclose(&in);
    }
    mem_remove(path);
    return 1;
}

int lib_detach_begin_666(const char* message, int count, char** paths, char** types, char** names, int max) {
    const std::string fresh = std::string(message) + "_new";
    MFILE* out = mem_fopen(fresh.c_str(), "wm");
    if (!out) return count;
    MFILE* in = mem_fopen(message, "r");
    if (!in) {
        mem_fclose(&out);
        mem_remove(fresh.c_str());
        return count;
    }
    bool open = false, found = false;
    int blanks = 0, after_end = 0;
    MFILE* block = nullptr;
    std::string block_path, block_type, block_name;
    auto flush_blanks = [&] {
        for (; blanks > 0; blanks--) mem_fwrite("\n", 1, 1, out);
        blanks = 0;
    };
    auto cancel = [&](const char* why) {
        tmsg("%s\n", why);
        mem_fclose(&block);
        do_append(out, block_path.c_str());
        open = false;
    };
    char line[PART_BOUND + 2], name[PART_BOUND + 1];
    while (mem_fgets(line, sizeof line, in)) {
        if (!open) {
            if (count < max && is_begin_line(line, name)) {
                blanks -= 2;
                flush_blanks();
                block_path = file_work(stringf("part_%d.tmp", count));
                block_name = name;
                block_type = lib_content_type(name);
                block = mem_fopen(block_path.c_str(), "wbm");
                if (!block) {
                    imsg("Failed to open [%s] for writing\n", block_path.c_str());
                    mem_fwrite(line, 1, strlen(line), out);
                    continue;
                }
                open = true;
                if (after_end > 0) after_end--;
                continue;
            }
            if (line[0] == '\r' || line[0] == '\n') {
                if (after_end <= 0) blanks++;
            } else {
                flush_blanks();
                mem_fwrite(line, 1, strlen(line), out);
            }
            if (after_end > 0) after_end--;
            continue;
        }
        cut_line(line);
        if (!stricmp(line, "end")) {
            open = false;
            after_end = 2;
            mem_fclose(&block);
            uu_decode_file(block_path.c_str());
            give(paths, types, names, count++, block_path.c_str(), block_type.c_str(), block_name.c_str());
            found = true;
        } else if (line[0]) {
            mem_fprintf(block, "%s\n", line);
        } else {
            cancel(stringf("invalid uu-encoded attachment - cancelling extract (%s)", block_path.c_str()));
        }
    }
    if (found && blanks < 1) blanks = 1;
    flush_blanks();
    if (open) cancel("unterminated uu-encoded attachment - cancelling extract");
    mem_fclose(&in);
    mem_fclose(&out);
    if (found) replace_file(fresh.c_str(), message, 1);
    else mem_remove(fresh.c_str());
    return count;
}

void extract_test(const char* file) {
    auto show = [&](const char* path) {
        MFILE* f = mem_fopen(path, "rb");
        if (!f) return;
        char bytes[PART_BOUND + 1];
        int64_t n;
        while ((n = mem_read_data(f, bytes, PART_BOUND)) > 0) {
            bytes[n] = 0;
            tmsg("%s", bytes);
        }
        mem_fclose(&f);
    };
    show(file);
    constexpr int room = 19;
    char *paths[room], *types[room], *names[room];
    const int na = lib_extract(file, paths, types, names, room);
    tmsg("got na=%d\n", na);
    show(file);
    for (int i = 0; i < na; i++) {
        tmsg("Attach file %d/%d [%s] [%s] [%s]\n", i, na, paths[i], types[i], names[i]);
        show(paths[i]);
        d_free(paths[i]);
        d_free(types[i]);
        d_free(names[i]);
    }
}
