// Rebuilds of the files the server hands out (Windows-client packages,
// sounds, per-language template values, cached help pages) when one of
// their sources is newer than the last build; mivra_build_files itself is
// declared with the start-up steps in mivra.h.
#pragma once

#include <cstdint>

// Newest modification time of the files in folder matching pattern and,
// recursively, below its subfolders (whose own times count too); folders
// whose names begin with "." and the help cache "cache" are skipped. 0 when
// nothing was found.
int64_t mivra_check_files_recursive(const char* folder, const char* pattern);
// Newest modification time over every source of the rebuild; 0 when none exists.
int64_t mivra_build_sources_time();

// The builders of the packaging subsystem, set by it; each returns 1 when it
// built (or had nothing to build) and 0 when it failed. A builder left null
// has nothing to build in this build of the server.
struct mivra_builders {
    int (*winclient_create)(); // the client package of every language
    int (*sounds_build)();     // the sound files of every language
    int (*generate_help)();    // marks the cached help pages for regeneration
};
void mivra_set_builders(const mivra_builders* builders); // null: none
