// Self-extracting client packages and the ZIP operations they need: a
// package is the extractor program, an eight-line settings block telling it
// the title, the archive's size, the command to run and where to unpack,
// then the ZIP archive byte for byte. Archives are updated in place: new
// entries are written over the old central directory, then a new directory
// of all entries follows.
#pragma once

#include <cstdint>

constexpr int ZIP_ICON_SIZE = 2238;   // a 32x32 256-colour icon file
constexpr int ZIP_ICON_PREFIX = 32;   // icon bytes before the part found in a program
constexpr int ZIP_EMPTY_SIZE = 22;    // an archive without entries

// The built-in extractor program, kestrum-sfx (which holds the built-in
// icon's image), its length, and that icon (ZIP_ICON_SIZE bytes).
const unsigned char* zip_stub();
int64_t zip_stub_size();
const unsigned char* zip_stub_icon();

// Writes the package out: program (null: the built-in one) with icon (null:
// none) patched in, the settings block, then the archive. 1 written; 0
// failed (logged), an older file of that name left as it was.
int zip_make_sfx2(const char* out, const char* archive, const char* folder, const char* title, const char* command,
                  const unsigned char* program, int64_t program_len, const unsigned char* icon, int show_window);
// Hex SHA-256 of the whole file the last successful zip_make_sfx2 wrote.
const char* zip_last_sfx_sha256();
int zip_make_sfx(const char* out, const char* archive, const char* folder, const char* title, const char* command,
                 const unsigned char* icon, int show_window);

// Replaces the first copy of old_icon's image (from ZIP_ICON_PREFIX on) in
// program by new_icon's; 1 replaced, 0 not found (logged, program unchanged).
int replace_data(unsigned char* program, int64_t len, const unsigned char* old_icon, int old_len,
                 const unsigned char* new_icon);

// Adds the files paths[i] under the names names[i] (both lists ended by an
// empty or null entry), creating the archive when missing. A name the
// archive already holds or a file that can't be read is skipped with a log
// line. 0 on success; else the archive library's error code, the archive
// put back as it was.
int zip_add(const char* archive, const char* const* names, const char* const* paths);
void zip_create_if_needed(const char* path); // the empty archive when the file is missing
// Copies a work file (not synced: it is rebuilt whenever it is needed);
// 1 when the copy is complete, else 0 with the target removed.
int zip_copy_work_file(const char* source, const char* target);
int zip_lib_exists(const char* path);        // 1 when it opens for reading
int64_t zip_lib_file_size(const char* path); // 0 when unknown
int64_t zlib_file_size(const char* path);
char* zip_lib_comma(char* bf, int64_t v);    // "1,234,567"; bf of 30 bytes
