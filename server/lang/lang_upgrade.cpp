// Merging a newer phrase file (the master) into installed phrase files: every
// existing line stays, type letters of known phrases are brought up to date,
// untranslated entries may take the master's translation, and phrases the
// file lacks are appended with the texts of the file's built-in language.
#include "lang.h"
#include "lang_internal.h"

#include "common.h"
#include "dfile.h"
#include "dir.h"
#include "dmalloc.h"
#include "emsg.h"
#include "lib.h"
#include "lib_file.h"
#include "mfile.h"
#include "mivra.h"
#include "wild.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int MAX_FILES = 999;
constexpr int HASH_BUCKETS = 100;
constexpr int LINE_CHARS = 59999;
constexpr int PATH_CHARS = 4999;

// Letters in the order the writers put them.
const char write_order[] = "SCHWD";

struct upgrade_record {
    char* english;
    char* translation; // null when the master has none
    int flags[5];      // by write_order
    int seen;
    upgrade_record* next;
    upgrade_record* hash_next;
};

struct upgrade_state {
    upgrade_record* first = nullptr;
    upgrade_record* last = nullptr;
    upgrade_record* buckets[HASH_BUCKETS] = {};
    int count = 0;
    char line[LINE_CHARS + 1] = "";
};
upgrade_state U;

bool is_phrase_line(const char* line) { return line[0] != '#' && line[0] != ':' && strchr(line, ':'); }

// Letters before the first ':' and the English text after it.
const char* read_phrase_line(const char* line, int* flags) {
    const char* colon = strchr(line, ':');
    for (int k = 0; k < 5; k++) flags[k] = memchr(line, write_order[k], static_cast<size_t>(colon - line)) != nullptr;
    return colon + 1;
}

void add_record(const int* flags, const char* english) {
    upgrade_record* r = static_cast<upgrade_record*>(d_malloc(sizeof(upgrade_record)));
    r->english = d_strdup(english);
    for (int k = 0; k < 5; k++) r->flags[k] = flags[k];
    if (U.last) U.last->next = r;
    else U.first = r;
    U.last = r;
    int b = str_hash(english, HASH_BUCKETS);
    r->hash_next = U.buckets[b];
    U.buckets[b] = r;
    U.count++;
}

void free_records() {
    for (upgrade_record* r = U.first; r;) {
        upgrade_record* next = r->next;
        d_free(r->english);
        if (r->translation) d_free(r->translation);
        d_free(r);
        r = next;
    }
    U = upgrade_state{};
}

// The first record of that English text not yet seen; duplicates are kept, so
// the same phrase twice in a file meets the master's copies in turn.
upgrade_record* find_unseen(const char* english) {
    upgrade_record* found = nullptr;
    for (upgrade_record* r = U.buckets[str_hash(english, HASH_BUCKETS)]; r; r = r->hash_next)
        if (!r->seen && strcmp(r->english, english) == 0) found = r; // buckets hold the latest first
    return found;
}

void phrase_line_text(char* bf, const int* flags, const char* english) {
    char letters[6];
    int n = 0;
    for (int k = 0; k < 5; k++)
        if (flags[k]) letters[n++] = write_order[k];
    letters[n] = 0;
    nsprintf(bf, LINE_CHARS, "%s%c%s\n", letters, ':', english);
}

int builtin_of(const char* path) {
    const char* name = lib_file_name(path);
    const struct {
        const char* file;
        int n;
    } names[] = {{"Blank.txt", 4}, {"UPPERCASE.txt", 1}, {"Double.txt", 3}, {"Rot13.txt", 2}, {"XXX.txt", 16}};
    for (const auto& e : names)
        if (strcmp(name, e.file) == 0) return e.n;
    return 0;
}

void chop_line_end(char* s) { s[strcspn(s, "\r\n")] = 0; }

int read_master(const char* path) {
    MFILE* h = lang_fopen(path, "r");
    if (!h) return 0;
    upgrade_record* current = nullptr;
    while (mem_fgets(U.line, sizeof U.line, h)) {
        chop_line_end(U.line);
        if (is_phrase_line(U.line)) {
            int flags[5];
            const char* english = read_phrase_line(U.line, flags);
            add_record(flags, english);
            current = U.last;
        } else if (U.line[0] == ':' && current) {
            current->translation = d_strdup(U.line + 1);
            current = nullptr;
        } else {
            current = nullptr;
        }
    }
    mem_fclose(&h);
    return 1;
}

void put(MFILE* h, const char* text) { mem_fwrite(text, 1, strlen(text), h); }

// Written, synced and closed; 1 when every step succeeded.
int finish_stream(MFILE** h) {
    FILE* f = mem_stream(*h);
    bool ok = f && my_fsync(f) == 0;
    ok = mem_fclose(h) == 0 && ok;
    return ok ? 1 : 0;
}

// The file becomes the new version; its previous content stays as .old. The
// file itself is never missing: .old is a second link (or a copy) made before
// the new version is renamed over the name.
int replace_with_new(const char* path, const char* new_path, const char* old_path) {
    if (lib_exists(old_path)) mem_remove(old_path);
    if (link(path, old_path) != 0 && !lib_file_copy(path, old_path)) {
        emsg("Can't keep %s as %s\n", path, old_path);
        return 0;
    }
    return mem_rename(new_path, path, 0) == 0;
}

int upgrade_file(const char* path, int n, int replace, const char* master) {
    for (upgrade_record* r = U.first; r; r = r->next) r->seen = 0;
    int new_entries = U.count, replaced = 0, untranslated = 0;
    pmsg("Upgrading language file %s using new language file %s\n", path, master ? master : "");
    MFILE* in = lang_fopen(path, "r");
    if (!in) return 0;
    char new_path[PATH_CHARS + 1], old_path[PATH_CHARS + 1];
    nsprintf(new_path, PATH_CHARS, "%s.new", path);
    nsprintf(old_path, PATH_CHARS, "%s.old", path);
    MFILE* out = lang_fopen(new_path, "w");
    if (!out) {
        emsg("Can't upgrade %s (can't write to %s)\n", path, new_path);
        mem_fclose(&in);
        return 0;
    }
    static char text[LINE_CHARS + 1];
    upgrade_record* current = nullptr;
    while (mem_fgets(U.line, sizeof U.line, in)) {
        chop_line_end(U.line);
        if (is_phrase_line(U.line)) {
            int flags[5];
            const char* english = read_phrase_line(U.line, flags);
            current = find_unseen(english);
            if (!current) {
                nsprintf(text, LINE_CHARS, "%s\n", U.line);
                put(out, text);
                continue;
            }
            current->seen = 1;
            new_entries--;
            int both[5];
            bool differ = false;
            for (int k = 0; k < 5; k++) {
                both[k] = flags[k] || current->flags[k];
                if (both[k] != flags[k]) differ = true;
            }
            phrase_line_text(text, both, english);
            put(out, text);
            if (differ) dmsg("Changed type of [%s]\n", english);
            continue;
        }
        if (U.line[0] == ':' && current) {
            const char* tr = U.line + 1;
            bool is_untranslated = !tr[0] || strcmp(tr, current->english) == 0;
            const char* master_tr = current->translation;
            bool master_differs = master_tr && strcmp(master_tr, current->english) != 0;
            if (is_untranslated && master_differs && replace) {
                nsprintf(text, LINE_CHARS, ":%s\n", master_tr);
                replaced++;
            } else {
                if (is_untranslated) untranslated++;
                nsprintf(text, LINE_CHARS, "%s\n", U.line);
            }
            put(out, text);
            current = nullptr;
            continue;
        }
        nsprintf(text, LINE_CHARS, "%s\n", U.line);
        put(out, text);
    }
    mem_fclose(&in);
    if (new_entries > 0) {
        nsprintf(text, LINE_CHARS, "# The following phrases are new to %s %s\n\n", mivra_program_name(),
                 mivra_program_version());
        put(out, text);
        for (upgrade_record* r = U.first; r; r = r->next) {
            if (r->seen) continue;
            phrase_line_text(text, r->flags, r->english);
            put(out, text);
            nsprintf(text, LINE_CHARS, "%c%s\n\n", ':', lang_translate(r->translation ? r->translation : r->english, n));
            put(out, text);
        }
    }
    if (!finish_stream(&out) || !replace_with_new(path, new_path, old_path)) {
        emsg("Can't upgrade %s (can't write to %s)\n", path, new_path);
        mem_remove(new_path);
        return 0;
    }
    pmsg("Appended %d new entries to %s\n", new_entries, path);
    if (strcmp(lib_file_name(path), "English.txt") != 0) {
        if (replaced) pmsg("Replaced %d un-translated entries in %s\n", replaced, path);
        if (untranslated) pmsg("There are still %d un-translated entries in %s\n", untranslated, path);
    }
    pmsg("\n");
    return 1;
}

int name_order(const void* a, const void* b) {
    return strcmp(*static_cast<char* const*>(a), *static_cast<char* const*>(b));
}

const char* master_path_of_run = nullptr;

} // namespace

int lang_upgrade_do(const char* path, int mode, int n, int replace) {
    if (!path) return 0;
    if (mode == 0) return read_master(path);
    return upgrade_file(path, n, replace, master_path_of_run);
}

int lang_upgrade(const char* master, const char* wildcard, int replace) {
    free_records();
    if (!master || !lang_upgrade_do(master, 0, 0, 0)) return 0;
    master_path_of_run = master;
    char* files[MAX_FILES] = {};
    int count = wild_find(wildcard ? wildcard : "", files, MAX_FILES, nullptr);
    qsort(files, static_cast<size_t>(count), sizeof files[0], name_order);
    for (int i = 0; i < count; i++) lang_upgrade_do(files[i], 1, builtin_of(files[i]), replace);
    wild_free(files, count);
    master_path_of_run = nullptr;
    free_records();
    return 1;
}

int lang_upgrade_test() {
    char wildcard[PATH_CHARS + 1], master[PATH_CHARS + 1];
    ncpy(wildcard, file_lang("*.txt"), PATH_CHARS);
    ncpy(master, file_lang("original/English.txt"), PATH_CHARS);
    return lang_upgrade(master, wildcard, 0);
}

int lang_upgrade_mode(int argc_left, char** args) {
    imsg_set_install(1);
    if (argc_left < 2 || !args) {
        printf("Usage: -lang_ugprade (destination_file) (source_file) (replace_untranslated_phrases)\n");
        printf("Upgrades (destination_file) by appending any entries in (source_file) that are not currently in "
               "(destination_file). If (replace_untranslated_phrases) has a value of 1, then any phrases in "
               "(destination_file) that were not translated are replaced by the phrases from (source_file)\n");
        printf("Default server upgrade does: -lang_upgrade lang/*.txt lang/original/English.txt 0\n");
        return 0;
    }
    const char* destination = args[0];
    const char* source = args[1];
    int replace = argc_left >= 3 ? atoi(args[2]) : 0;
    printf("Upgrading languages file(s) \"%s\" using \"%s\"\n", destination, source);
    if (replace) printf("Replacing untranslated phrases with new values from \"%s\"\n", source);
    if (!lang_upgrade(source, destination, replace)) {
        fprintf(stderr, "kestrumsvr: can't read the language file %s\n", source);
        return 1;
    }
    return 0;
}

int lang_upgrade2_mode(int argc_left, char** args) {
    (void)argc_left;
    (void)args;
    char destination[] = "lang/*.txt";
    char source[] = "lang/original/English.txt";
    char zero[] = "0";
    char* standard[] = {destination, source, zero};
    return lang_upgrade_mode(3, standard);
}
