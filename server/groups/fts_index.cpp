// Full-text index files: options, word rules, the word table, point chains,
// the hash index and the totals file.
#include "ftslib.h"

#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "safe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

fts_state fts;

namespace {

const char* const fini_names[FTS_NOPTIONS] = {"headers",     "item_words",  "word_max",   "word_total",
                                              "index_time",  "max_groups",  "index_numbers", "index_asian",
                                              "index_all",   "log_level",   "min_substring_lengths",
                                              "substring_lengths"};
char* ini_values[FTS_NOPTIONS];
int ini_true_flags[FTS_NOPTIONS];

unsigned char xtable[256];
int xtable_made;

constexpr int POOL_BLOCK = 50000;
struct pool_block {
    pool_block* next;
    int used;
    fts_word_entry e[POOL_BLOCK];
};
pool_block* mem_list;
// The writer finds its words through a table of its own, spread by a hash of
// the whole word and grown with the words; the file's 20000 buckets
// (fts_hash) are those of the hash index only.
struct slot {
    uint32_t hash;
    fts_word_entry* e; // null: free
};
std::vector<slot> table;          // open addressing, a power of two slots, at most half used
std::vector<fts_word_entry*> all; // every entry, in the order they came

int64_t ftsmem;
int mal_count;
int stat_nwords, stat_nunique;
int last_total_written = -1;
int unhashed_words; // appended to words.fts since the hash index was last written

// In read mode the server's searches keep the index files open from one to
// the next. The writer changes the words and point files in place, which a
// read by pread sees at once, and replaces the hash index whole: while
// hash1.fts is still the file that was opened, the open set is the index's;
// once it is another, all four are opened anew.
struct held_files {
    FILE* h1 = nullptr;
    FILE* h2 = nullptr;
    lib_file_version v1 = {}; // of the open hash1.fts
    bool v1_known = false;
};
held_files held;

// Read mode: the words of the records that lookups have met, by record
// offset, while the same words file is held. A record's word never changes
// in its file (only its chain fields do), so a lookup reads just the record
// of its own word.
std::unordered_map<int32_t, std::array<char, FTS_WORD_LEN>> held_words;
constexpr size_t HELD_WORDS_MAX = 200000;

// The on-disk word record.
struct word_rec {
    int32_t head;
    int32_t tail;
    int16_t free;
    int16_t count;
    char word[FTS_WORD_LEN];
};
static_assert(sizeof(word_rec) == FTS_WORD_REC);

void to_rec(const fts_word_entry* e, word_rec* r) {
    r->head = e->head;
    r->tail = e->tail;
    r->free = e->free;
    r->count = e->count;
    memcpy(r->word, e->word, FTS_WORD_LEN);
}

void from_rec(const word_rec* r, int32_t offset, fts_word_entry* e) {
    e->offset = offset;
    e->head = r->head;
    e->tail = r->tail;
    e->free = r->free;
    e->count = r->count;
    memcpy(e->word, r->word, FTS_WORD_LEN);
}

int same_word(const char* stored, const char* word) { return strncmp(stored, word, FTS_WORD_LEN) == 0; }

// Write failures in the writer end it at once: the files stay as they are.
[[noreturn]] void fts_die(const char* why, const char* last) {
    emsg("%s", why);
    emsg("%s", last);
    _exit(3);
}

// A word as the table holds it: its first 12 bytes, NUL padded.
void word_key(const char* word, char* key) {
    const size_t n = strnlen(word, FTS_WORD_LEN);
    memcpy(key, word, n);
    memset(key + n, 0, FTS_WORD_LEN - n);
}

uint32_t key_hash(const char* key) {
    uint32_t h = 2166136261u;
    for (int i = 0; i < FTS_WORD_LEN; i++) h = (h ^ static_cast<unsigned char>(key[i])) * 16777619u;
    return h;
}

void table_link(fts_word_entry* e) {
    const size_t mask = table.size() - 1;
    size_t i = e->hash & mask;
    while (table[i].e) i = (i + 1) & mask;
    table[i] = {e->hash, e};
}

// Writes gathered for one file: records at their offsets, written in the
// order of their offsets, neighbours in one write. A later record starts
// where an earlier one did or outside it, never inside it.
struct gathered {
    FILE* f = nullptr;
    int64_t pos = 0; // where the next point record goes
    struct piece {
        int64_t off;
        uint32_t at, len, seq;
    };
    std::vector<piece> pieces;
    std::string bytes;

    void put(int64_t off, const void* data, size_t len) {
        // Records one after another are one piece.
        if (!pieces.empty()) {
            piece& last = pieces.back();
            if (last.off + last.len == off && last.at + last.len == bytes.size()) {
                last.len += static_cast<uint32_t>(len);
                bytes.append(static_cast<const char*>(data), len);
                return;
            }
        }
        pieces.push_back({off, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(len),
                          static_cast<uint32_t>(pieces.size())});
        bytes.append(static_cast<const char*>(data), len);
    }
    static bool write_at(int fd, const std::string& run, int64_t off) {
        for (size_t done = 0; done < run.size();) {
            const ssize_t n = pwrite(fd, run.data() + done, run.size() - done, static_cast<off_t>(off + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool write_out() {
        if (pieces.empty()) return true;
        bool ok = f && fflush(f) == 0;
        const int fd = f ? fileno(f) : -1;
        std::sort(pieces.begin(), pieces.end(),
                  [](const piece& a, const piece& b) { return a.off != b.off ? a.off < b.off : a.seq < b.seq; });
        std::string run;
        int64_t run_off = 0;
        for (const piece& p : pieces) {
            if (!ok) break;
            if (!run.empty() && p.off > run_off + static_cast<int64_t>(run.size())) {
                ok = write_at(fd, run, run_off);
                run.clear();
            }
            if (run.empty()) run_off = p.off;
            const size_t at = static_cast<size_t>(p.off - run_off);
            if (run.size() < at + p.len) run.resize(at + p.len);
            memcpy(&run[at], bytes.data() + p.at, p.len);
        }
        if (ok && !run.empty()) ok = write_at(fd, run, run_off);
        // The stream's own buffer may hold what was there before.
        if (f) fseek(f, 0, SEEK_CUR);
        pieces.clear();
        bytes.clear();
        return ok;
    }
    // Large gatherings go out on the way, in order.
    bool full() const { return bytes.size() > (16u << 20); }
};
gathered gpoint, gwords;
int batch_depth;

void write_out_or_die(gathered& g) {
    if (!g.write_out()) fts_die("Writing to the index files failed, fts will now die\n", "fts exiting\n");
}


void make_xtable() {
    memset(xtable, 0, sizeof xtable);
    for (int c = 'A'; c <= 'Z'; c++) xtable[c] = static_cast<unsigned char>(c - 'A' + 'a');
    for (int c = 'a'; c <= 'z'; c++) xtable[c] = static_cast<unsigned char>(c);
    if (fts_true(6))
        for (int c = '0'; c <= '9'; c++) xtable[c] = static_cast<unsigned char>(c);
    if (fts_true(7)) {
        for (int c = 0; c < 255; c++) xtable[c] = static_cast<unsigned char>(c);
        for (int c = 'A'; c <= 'Z'; c++) xtable[c] = static_cast<unsigned char>(c - 'A' + 'a');
        for (const char* p = " [],.:?()/;'\""; *p; p++) xtable[static_cast<unsigned char>(*p)] = 0;
    }
    xtable[0] = 0;
    xtable[255] = 0;
    xtable['.'] = '_';
    xtable['_'] = '_';
    xtable['-'] = '_';
    xtable_made = 1;
}

FILE* open_update(const char* name, int* created) {
    FILE* f = my_fopen(name, "r+b");
    if (!f && created) *created = 1;
    if (!f) f = my_fopen(name, "w+b");
    return f;
}

int32_t file_length(FILE* f) {
    if (fseek(f, 0, SEEK_END) != 0) return 0;
    return static_cast<int32_t>(ftell(f));
}

} // namespace

// ---- Options and names ----

// n bytes at pos of an index file, the count read (short at the end of the
// file), -1 for a position before its start. Read mode reads by pread, so that
// no buffer keeps bytes the writer has changed since; write mode reads
// through the stream, which may hold writes of its own.
int64_t fts_read_at(FILE* f, int64_t pos, void* buf, size_t n) {
    if (pos < 0) return -1;
    if (fts.isread) return mem_pread(mem_handle(f), buf, static_cast<int64_t>(n), pos);
    if (fseek(f, static_cast<long>(pos), SEEK_SET) != 0) return -1;
    return static_cast<int64_t>(fread(buf, 1, n, f));
}

const char* fts_ini(int n) {
    if (n < 0 || n >= FTS_NOPTIONS || !ini_values[n]) return "";
    return ini_values[n];
}

int fts_true(int n) { return n >= 0 && n < FTS_NOPTIONS && ini_true_flags[n]; }

int fts_ini_find(const char* key) {
    for (int i = 0; i < FTS_NOPTIONS; i++)
        if (strcmp(fini_names[i], key) == 0) return i;
    return -1;
}

static void set_option(int n, const char* value) {
    if (ini_values[n]) d_free(ini_values[n]);
    ini_values[n] = d_strdup(value);
}

void fts_read_ini() {
    const char* conf = fts_dir("fts.conf");
    FILE* f = my_fopen(conf, "r");
    if (!f) {
        dmsg("Unable to find ini file {%s} - not a problem though\n", conf);
    } else {
        char line[590];
        while (fgets(line, sizeof line, f)) {
            if (line[0] == '#' || line[0] == '\n' || line[0] == '\r' || line[0] == 0) continue;
            size_t klen = strcspn(line, " \t\n");
            char key[590];
            ncpy(key, line, static_cast<int>(klen));
            strlwr(key);
            if (!key[0]) continue;
            if (line[klen] == 0 || line[klen] == '\n') continue; // nothing behind the key
            char* value = line + klen + 1;
            value[strcspn(value, "\n")] = 0;
            int n = fts_ini_find(key);
            if (n < 0) {
                emsg("Unknown fts.conf key word {%s}\n", key);
                emsg("Unknown ini file setting {%s} \n", key);
                continue;
            }
            set_option(n, value);
        }
        my_fclose(&f);
    }
    for (int n = 0; n < FTS_NOPTIONS; n++) {
        if (!ini_values[n]) set_option(n, fts.ini_lookup ? fts.ini_lookup(n) : "");
        dmsg("FTS:%d=[%s]\n", n, ini_values[n]);
        ini_true_flags[n] = strcasestr(ini_values[n], "true") != nullptr;
    }
}

void fts_free_options() {
    for (int n = 0; n < FTS_NOPTIONS; n++) {
        if (ini_values[n]) d_free(ini_values[n]);
        ini_values[n] = nullptr;
        ini_true_flags[n] = 0;
    }
    xtable_made = 0;
}

void fts_xtable_reset() { xtable_made = 0; }

const char* fts_dir(const char* name) {
    static char path[500];
    nsprintf(path, sizeof path - 1, "%s/%s", fts.root, name);
    return path;
}

int fts_file_exists(const char* name) { return lib_exists(fts_dir(name)); }

int fts_write_text(const char* name, const char* text) {
    FILE* f = my_fopen(fts_dir(name), "w");
    if (!f) return 0;
    int ok = fputs(text, f) >= 0;
    if (my_fclose(&f) != 0) ok = 0;
    return ok;
}

const char* fts_white_space() { return " \n\t\r\n,:\\/;!|$%*()@[]\"<>"; }

int fts_hash(const char* word, int size) {
    int32_t h = 0;
    for (int i = 0; i < FTS_WORD_LEN && word[i]; i++) h += static_cast<int32_t>(static_cast<signed char>(word[i])) * i;
    if (h < 0) h = -h;
    return size > 0 ? h % size : 0;
}

int fts_fix_word(char* token) {
    if (!xtable_made) make_xtable();
    int n = 0;
    for (int i = 0; token[i]; i++) {
        n++;
        unsigned char c = xtable[static_cast<unsigned char>(token[i])];
        token[i] = static_cast<char>(c);
        if (!c) break;
    }
    if (n == 1) return 0;
    if (n > 2 && token[n - 1] == '_') token[n - 1] = 0;
    if (n > 25) return 0;
    if (n > FTS_WORD_LEN) token[FTS_WORD_LEN] = 0;
    return token[0] != 0;
}

// ---- Memory ----

void* r_malloc(int64_t n) {
    mal_count++;
    ftsmem += n;
    return d_malloc(n);
}

fts_word_entry* fts_malloc() {
    if (!mem_list || mem_list->used >= POOL_BLOCK) {
        auto* b = static_cast<pool_block*>(d_malloc(sizeof(pool_block)));
        ftsmem += sizeof(pool_block);
        b->next = mem_list;
        mem_list = b;
    }
    fts_word_entry* e = &mem_list->e[mem_list->used++];
    memset(e, 0, sizeof *e);
    return e;
}

void fts_free_words() {
    while (mem_list) {
        pool_block* next = mem_list->next;
        ftsmem -= sizeof(pool_block);
        d_free(mem_list);
        mem_list = next;
    }
    std::vector<slot>().swap(table);
    std::vector<fts_word_entry*>().swap(all);
}

int64_t fts_mem() { return ftsmem; }

void fts_mem_add(int64_t n) { ftsmem += n; }

void log_mcount() { dmsg("mallocs=%d\n", mal_count); }

void fts_stats(int* nwords, int* unique) {
    if (nwords) *nwords = stat_nwords;
    if (unique) *unique = stat_nunique;
    stat_nwords = stat_nunique = 0;
}

void fts_count_word() { stat_nwords++; }
void fts_count_unique() { stat_nunique++; }

// ---- Words ----

fts_word_entry* fts_word_find(const char* word) {
    if (table.empty()) return nullptr;
    char key[FTS_WORD_LEN];
    word_key(word, key);
    const uint32_t h = key_hash(key);
    const size_t mask = table.size() - 1;
    for (size_t i = h & mask; table[i].e; i = (i + 1) & mask)
        if (table[i].hash == h && !memcmp(table[i].e->word, key, FTS_WORD_LEN)) return table[i].e;
    return nullptr;
}

static void table_insert(fts_word_entry* e) {
    // What follows the word's end is no part of it, whatever a file held there.
    const size_t n = strnlen(e->word, FTS_WORD_LEN);
    memset(e->word + n, 0, FTS_WORD_LEN - n);
    e->hash = key_hash(e->word);
    all.push_back(e);
    if (all.size() * 2 > table.size()) {
        table.assign(table.empty() ? size_t{1} << 17 : table.size() * 2, slot{0, nullptr});
        for (fts_word_entry* w : all) table_link(w);
        return;
    }
    table_link(e);
}

fts_word_entry* const* fts_word_all(int* n) {
    *n = static_cast<int>(all.size());
    return all.data();
}

fts_word_entry* fts_word_add(const char* word) {
    if (fts.isread) return nullptr;
    fts_word_entry* e = fts_malloc();
    e->head = e->tail = -1;
    e->free = e->count = -1;
    strncpy(e->word, word, FTS_WORD_LEN);
    if (!fts.fwords) fts_word_open();
    if (fts.fwords) fts_word_append(fts.fwords, e);
    table_insert(e);
    unhashed_words++;
    return e;
}

int fts_unhashed_words() { return unhashed_words; }

fts_word_entry* fts_word_find_add(const char* word) {
    fts_word_entry* e = fts_word_find(word);
    return e ? e : fts_word_add(word);
}

// Gathered with the other writes of the words file; out before anything reads it.
int fts_word_append(FILE* f, fts_word_entry* e) {
    if (gwords.f != f) {
        write_out_or_die(gwords);
        gwords.f = f;
    }
    word_rec r;
    to_rec(e, &r);
    e->offset = fts.word_upto;
    gwords.put(fts.word_upto, &r, sizeof r);
    if (gwords.full()) write_out_or_die(gwords);
    fts.word_upto += FTS_WORD_REC;
    return 1;
}

int fts_word_update(fts_word_entry* e) {
    if (!fts.fwords) return 0;
    if (gwords.f != fts.fwords) {
        write_out_or_die(gwords);
        gwords.f = fts.fwords;
    }
    word_rec r;
    to_rec(e, &r);
    gwords.put(e->offset, &r, 12); // the chain's fields; the word stays
    if (gwords.full() && batch_depth == 0) write_out_or_die(gwords);
    return 1;
}

int fts_read_word(int32_t offset, fts_word_entry* e) {
    if (gwords.f == fts.fwords) write_out_or_die(gwords);
    word_rec r;
    if (!fts.fwords || fts_read_at(fts.fwords, offset, &r, sizeof r) != static_cast<int64_t>(sizeof r)) return 0;
    from_rec(&r, offset, e);
    return 1;
}

int fts_read_words() {
    if (!fts_word_open()) return 0;
    dmsg("Reading words\n");
    int32_t len = file_length(fts.fwords);
    fseek(fts.fwords, 0, SEEK_SET);
    for (int32_t off = 0; off < len; off += FTS_WORD_REC) {
        word_rec r;
        if (fread(&r, sizeof r, 1, fts.fwords) != 1) {
            emsg("Couldn't read word in word file\n");
            break;
        }
        fts_word_entry* e = fts_malloc();
        from_rec(&r, off, e);
        table_insert(e);
    }
    return 1;
}

int fts_write_words() {
    const char* name = fts_dir("words_n.fts");
    FILE* f = my_fopen(name, "wb");
    if (!f) {
        emsg("Could not open %s\n", name);
        return 0;
    }
    int32_t off = 0;
    int ok = 1;
    for (fts_word_entry* e : all) {
        word_rec r;
        to_rec(e, &r);
        if (fwrite(&r, sizeof r, 1, f) != 1) {
            ok = 0;
            break;
        }
        e->offset = off;
        off += FTS_WORD_REC;
    }
    if (my_fclose(&f) != 0) ok = 0;
    if (!ok) {
        emsg("Could not open %s\n", name);
        return 0;
    }
    fts.word_upto = off;
    return 1;
}

// ---- Gathered writes ----

void fts_write_batch_begin(FILE* fp, FILE* fw) {
    if (gpoint.f != fp) {
        write_out_or_die(gpoint);
        gpoint.f = fp;
    }
    if (fw && gwords.f != fw) {
        write_out_or_die(gwords);
        gwords.f = fw;
    }
    batch_depth++;
}

void fts_write_batch_end() {
    if (batch_depth > 0 && --batch_depth == 0) fts_write_out();
}

void fts_write_out() {
    write_out_or_die(gpoint);
    write_out_or_die(gwords);
}

// ---- Point file ----

static void close_file(FILE** f) {
    if (!*f) return;
    for (gathered* g : {&gpoint, &gwords})
        if (g->f == *f) {
            write_out_or_die(*g);
            g->f = nullptr;
        }
    my_fclose(f);
}

// The hash files of a lookup: in read mode those the searches keep open,
// else opened for it; null when one cannot be opened.
static bool hash_files(FILE** h1, FILE** h2) {
    const bool keep = fts.isread;
    *h1 = keep ? held.h1 : nullptr;
    *h2 = keep ? held.h2 : nullptr;
    if (!*h1) *h1 = my_fopen(fts_dir("hash1.fts"), "rb");
    if (!*h1) {
        dmsg("Couldn't open {%s} wait 2 minutes \n", fts_dir("hash1.fts"));
        return false;
    }
    if (!*h2) *h2 = my_fopen(fts_dir("hash2.fts"), "rb");
    if (!*h2) {
        dmsg("Couldn't open {%s} wait 2 minutes \n", fts_dir("hash2.fts"));
        if (keep) held.h1 = *h1;
        else my_fclose(h1);
        return false;
    }
    if (keep && !held.h1) {
        // The file opened, which a rename may already have replaced: then the next search opens the set anew.
        held.v1_known = lib_file_version_open(mem_handle(*h1), &held.v1) != 0;
    }
    if (keep) {
        held.h1 = *h1;
        held.h2 = *h2;
    }
    return true;
}

// Read mode: whether the open set is still the index's (see held_files);
// when it is not, every file of it is closed.
static bool held_current() {
    lib_file_version now;
    if (held.v1_known && lib_file_version_of(fts_dir("hash1.fts"), &now) && now == held.v1) return true;
    fts_flush_files();
    return false;
}

int fts_open() {
    int v = atoi(fts_ini(3));
    if (v == 0) v = 30000;
    if (v < 100) v = 100;
    if (v > 10000) v = 10000;
    fts.wtotal = v;
    if (fts.isread && fts.fpoint && held_current()) return 1;
    close_file(&fts.fpoint);
    const char* name = fts_dir(fts.file_point);
    fts.fpoint = fts.isread ? my_fopen(name, "rb") : open_update(name, nullptr);
    if (!fts.fpoint) {
        dmsg("Could not open %s\n", name);
        return 0;
    }
    fts.point_upto = file_length(fts.fpoint);
    fts.point_atend = 1;
    if (fts.isread) {
        // The rest of the set now, so that its identity is that of this moment.
        FILE *h1, *h2;
        hash_files(&h1, &h2);
    }
    return 1;
}

int fts_word_open() {
    // Read mode keeps it while fts_open finds the set the index's.
    if (fts.isread && fts.fwords && held.v1_known) return 1;
    close_file(&fts.fwords);
    held_words.clear();
    const char* name = fts_dir("words.fts");
    int created = 0;
    fts.fwords = fts.isread ? my_fopen(name, "rb") : open_update(name, &created);
    if (created && fts.fwords) dmsg("FTS: Creating %s\n", name);
    if (!fts.fwords) {
        dmsg("Could not open %s\n", name);
        return 0;
    }
    if (!fts.isread) fts.word_upto = file_length(fts.fwords);
    return 1;
}

void fts_flush_files() {
    close_file(&fts.fpoint);
    close_file(&fts.fwords);
    if (held.h1) my_fclose(&held.h1);
    if (held.h2) my_fclose(&held.h2);
    held.v1_known = false;
    held_words.clear();
}

int fts_open_new() {
    close_file(&fts.fpoint_new);
    const char* name = fts_dir("point_n.fts");
    fts.fpoint_new = my_fopen(name, "w+b");
    if (!fts.fpoint_new) {
        emsg("Could not open %s\n", name);
        return 0;
    }
    fts.point_upto = 0;
    fts.point_atend = 1;
    return 1;
}

int fts_point_seek(FILE* f, int32_t offset) {
    fts.point_atend = offset >= fts.point_upto;
    if (batch_depth && f == gpoint.f) {
        gpoint.pos = offset;
        return 0;
    }
    return fseek(f, offset, SEEK_SET);
}

int fts_point_write(FILE* f, int group, int num, int score, int day) {
    if (group < 0 || num < -2 || (group >= fts.max_groups && group < 65500)) {
        emsg("point write corrupt data %d %d\n", group, num);
        return 0; // such a group number cannot be told apart from the chain markers
    }
    unsigned char b[9];
    uint16_t g = static_cast<uint16_t>(group);
    int32_t n = num;
    uint16_t d = static_cast<uint16_t>(day);
    memcpy(b, &g, 2);
    memcpy(b + 2, &n, 4);
    b[6] = static_cast<unsigned char>(score);
    memcpy(b + 7, &d, 2);
    if (batch_depth && f == gpoint.f) {
        gpoint.put(gpoint.pos, b, static_cast<size_t>(fts.psize));
        gpoint.pos += fts.psize;
        if (gpoint.full()) write_out_or_die(gpoint);
    } else if (fwrite(b, static_cast<size_t>(fts.psize), 1, f) != 1) {
        fts_die("Writing to point file failed, fts will now die\n", "fts exiting\n");
    }
    if (fts.point_atend) fts.point_upto += fts.psize;
    return fts.psize;
}

static int hit_can_be_kept(const fts_hit* h) {
    return h->group > 0 && h->group < fts.max_groups && h->group < 65500 && h->num >= 0;
}

void fts_cache_write_one(FILE* fp, FILE* fw, fts_word_entry* e, fts_hit* hits) {
    std::vector<fts_hit> v;
    for (fts_hit* h = hits; h; h = h->next) v.push_back(*h);
    fts_cache_write_points(fp, fw, e, v.data(), static_cast<int>(v.size()));
}

void fts_cache_write_points(FILE* fp, FILE* fw, fts_word_entry* e, const fts_hit* hits, int n) {
    if (!fp || e->count >= FTS_MAX_COUNT) return;
    fts_write_batch_begin(fp, fw);
    int started = 0;
    for (const fts_hit* h = hits; h < hits + n; h++) {
        if (!hit_can_be_kept(h)) {
            dmsg("point write corrupt data %d %d\n", h->group, h->num);
            continue;
        }
        if (e->tail >= 0) fts_point_seek(fp, e->tail);
        if (e->tail < 0 || e->free < 1) {
            if (e->tail >= 0) fts_point_write(fp, FTS_GROUP_LINK, fts.point_upto, 0, 0);
            e->tail = fts.point_upto;
            if (e->head < 0) e->head = e->tail;
            fts_point_seek(fp, e->tail);
            e->free = 32000;
            started = 1;
        }
        fts_point_write(fp, h->group, h->num, h->score, h->day);
        e->tail += fts.psize;
        e->free--;
        if (e->count <= FTS_MAX_COUNT - 1) e->count++;
    }
    if (started) {
        int k = (e->count + n) / 5;
        if (k < 5) k = 5;
        fts_point_seek(fp, fts.point_upto);
        for (int i = 0; i < k - 1; i++) fts_point_write(fp, FTS_GROUP_EMPTY, 0, 0, 0);
        fts_point_write(fp, FTS_GROUP_LINK, -1, 0, 0);
        e->free = static_cast<int16_t>(k - 1);
    }
    if (fw) fts_word_update(e);
    fts_write_batch_end();
}

fts_hit* fts_read2(int32_t offset, int* counter, fts_hit* list, int max) {
    if (offset < 0 || !fts.fpoint) return list;
    fts_hit* first = nullptr;
    fts_hit** last = &first;
    auto lost = [&]() {
        fts_read_free(first);
        return list;
    };
    // A block of whole records at a time; a link starts a new block.
    const size_t rec = static_cast<size_t>(fts.psize);
    unsigned char block[455 * 9];
    const size_t want = sizeof block / rec * rec;
    int64_t pos = offset;
    size_t have = 0, at = 0;
    for (;;) {
        if (at == have) {
            const int64_t got = fts_read_at(fts.fpoint, pos, block, want);
            if (got < 0) {
                emsg("Seek failed in fts_read for {%d} \n", static_cast<int>(pos));
                return lost();
            }
            if (got == 0) break;
            have = static_cast<size_t>(got);
            at = 0;
        }
        if (have - at < rec) {
            emsg("Read failed in fts_read %d!=%d {%d} %d\n", static_cast<int>(have - at), fts.psize, offset, *counter);
            return lost();
        }
        const unsigned char* b = block + at;
        at += rec;
        pos += static_cast<int64_t>(rec);
        if (++*counter > max) {
            dmsg("Stopping fts_read as %d words are more than enough\n", max);
            break;
        }
        uint16_t g;
        int32_t num;
        uint16_t d = 0;
        memcpy(&g, b, 2);
        memcpy(&num, b + 2, 4);
        if (fts.psize == 9) memcpy(&d, b + 7, 2);
        if (g == FTS_GROUP_EMPTY) break;
        if (g == FTS_GROUP_LINK) {
            if (num == -1) break;
            pos = num;
            at = have = 0;
            continue;
        }
        auto* h = static_cast<fts_hit*>(r_malloc(sizeof(fts_hit)));
        h->group = g;
        h->num = num;
        h->score = b[6];
        h->day = d;
        *last = h;
        last = &h->next;
    }
    *last = list;
    return first;
}

fts_hit* fts_read_do(const fts_word_entry* e, int max) {
    int counter = 0;
    return fts_read2(e->head, &counter, nullptr, max);
}

void fts_read_free(fts_hit* hits) {
    while (hits) {
        fts_hit* next = hits->next;
        ftsmem -= sizeof(fts_hit);
        d_free(hits);
        hits = next;
    }
}

// ---- Hash index and total ----

void fts_index_write() {
    dmsg("fts_index_write()\n");
    // The records it points to are on disk before it is.
    fts_write_out();
    // Written aside and renamed into place, so that a reader never sees half a table.
    lib_file_new h1(fts_dir("hash1.fts"));
    lib_file_new h2(fts_dir("hash2.fts"));
    if (!h1.handle() || !h2.handle()) {
        emsg("Couldn't write {%s}\n", fts_dir(h1.handle() ? "hash2.fts" : "hash1.fts"));
        return;
    }
    dmsg("fts_index_write starting\n");
    // Each bucket of the file: where its offsets begin in hash2.fts, then
    // the offsets of its words, ended by -1.
    std::vector<uint32_t> first(FTS_HASH_SIZE + 1, 0);
    std::vector<int> bucket(all.size());
    for (size_t i = 0; i < all.size(); i++) {
        bucket[i] = fts_hash(all[i]->word, FTS_HASH_SIZE);
        first[bucket[i] + 1]++;
    }
    for (int b = 0; b < FTS_HASH_SIZE; b++) first[b + 1] += first[b];
    std::vector<int32_t> offsets(all.size() + FTS_HASH_SIZE);
    std::vector<uint32_t> starts(FTS_HASH_SIZE), fill(FTS_HASH_SIZE);
    for (int b = 0; b < FTS_HASH_SIZE; b++) {
        fill[b] = first[b] + static_cast<uint32_t>(b); // b end marks before it
        starts[b] = 4 * fill[b];
        offsets[first[b + 1] + static_cast<uint32_t>(b)] = -1;
    }
    for (size_t i = 0; i < all.size(); i++) offsets[fill[bucket[i]]++] = all[i]->offset;
    if (mem_fwrite(starts.data(), sizeof starts[0], starts.size(), h1.handle()) != starts.size() ||
        mem_fwrite(offsets.data(), sizeof offsets[0], offsets.size(), h2.handle()) != offsets.size())
        fts_die("Error writing index\n", "exiting due to disk problem\n");
    if (!h2.commit() || !h1.commit()) fts_die("Error writing index\n", "exiting due to disk problem\n");
    unhashed_words = 0;
    dmsg("fts_index_write complete\n");
}

const fts_word_entry* fts_index_find(const char* word) {
    static fts_word_entry found;
    int b = fts_hash(word, FTS_HASH_SIZE);
    FILE *h1, *h2;
    if (!hash_files(&h1, &h2)) return nullptr;
    const fts_word_entry* result = nullptr;
    uint32_t pos;
    if (fts_read_at(h1, 4L * b, &pos, sizeof pos) != static_cast<int64_t>(sizeof pos)) {
        emsg("Couldn't read hash1 file\n");
    } else {
        // The bucket's word offsets, a block at a time, up to the closing -1.
        int32_t offs[64];
        bool done = false;
        for (int64_t at = pos; !done && !result;) {
            const int64_t got = fts_read_at(h2, at, offs, sizeof offs) / static_cast<int64_t>(sizeof offs[0]);
            if (got <= 0) break;
            for (int64_t i = 0; i < got; i++) {
                if (offs[i] < 0) {
                    done = true;
                    break;
                }
                auto known = fts.isread ? held_words.find(offs[i]) : held_words.end();
                if (known != held_words.end() && !same_word(known->second.data(), word)) continue;
                if (!fts_read_word(offs[i], &found)) continue;
                if (fts.isread && known == held_words.end()) {
                    if (held_words.size() >= HELD_WORDS_MAX) held_words.clear();
                    memcpy(held_words[offs[i]].data(), found.word, FTS_WORD_LEN);
                }
                if (same_word(found.word, word)) {
                    result = &found;
                    break;
                }
            }
            at += got * static_cast<int64_t>(sizeof offs[0]);
        }
    }
    if (!fts.isread) {
        my_fclose(&h1);
        my_fclose(&h2);
    }
    return result;
}

void fts_read_groups() {
    fts.total_items = 0;
    last_total_written = 0;
    FILE* f = my_fopen(fts_dir("groups.fts"), "r");
    if (!f) return;
    char line[600];
    while (fgets(line, sizeof line, f)) {
        char* c1 = strchr(line, ':');
        if (!c1) continue;
        *c1 = 0;
        char* c2 = strchr(c1 + 1, ':');
        if (strcmp(line, "total_items") == 0 && c2) fts.total_items = atoi(c2 + 1);
    }
    my_fclose(&f);
    last_total_written = fts.total_items;
}

void fts_append_total() {
    if (fts.total_items == last_total_written) return;
    FILE* f = my_fopen(fts_dir("groups.fts"), "a");
    if (!f) {
        emsg("Cannot read groups\n");
        return;
    }
    fprintf(f, "total_items:%d:%d\n", fts.total_items, fts.total_items);
    my_fclose(&f);
    last_total_written = fts.total_items;
}

int fts_write_group() {
    FILE* f = my_fopen(fts_dir("groups_n.fts"), "w");
    if (!f) {
        emsg("Cannot read groups\n");
        return 0;
    }
    int ok = fprintf(f, "total_items:%d:%d\n", fts.total_items, fts.total_items) > 0;
    if (my_fclose(&f) != 0) ok = 0;
    if (!ok) emsg("Error writing groups.new file\n");
    return ok;
}

// ---- Small operations ----

int64_t lib_flength(const char* name) { return lib_file_size(name); }

int safe_rename(const char* old_name, const char* new_name) {
    if (link(old_name, new_name) != 0) return -1;
    // New is our link to old's data, and nothing else may share it. One link
    // left means the taker has already taken new and removed it: handed over
    // all the same, so the old name goes as well, or it is handed over twice.
    struct stat st;
    if (stat(old_name, &st) != 0 || st.st_nlink > 2) {
        unlink(new_name); // a writer must never read a file that is still being appended to
        return -1;
    }
    if (my_remove(old_name) == 0) return 0;
    unlink(new_name);
    return -1;
}

const char* fts_group_name(int group) {
    if (group < 0 || group >= fts.max_groups || !fts.get_group_name) return "fts_dud_gid";
    const char* name = fts.get_group_name(group);
    return name ? name : "fts_dud_gid";
}

int fts_group_find(const char* name) {
    int g = fts.get_group_gid ? fts.get_group_gid(name) : 0;
    return g > 0 ? g : -1;
}

int fts_group_find_add(const char* name) { return fts_group_find(name); }

int fts_validgid(int group) { return group >= 0 && group < fts.max_groups; }
