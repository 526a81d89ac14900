// What the fuzz targets share: a private data folder for the run (settings
// pointed at it), quiet logs, and helpers that turn the input into files,
// on disk or held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct chan;

namespace fuzz {

// Makes the data folder (with its work folder) once per process and points
// the settings at it; returns its path.
const std::string& data_dir();
// The same in memory (/dev/shm, else as data_dir), for targets whose every
// input writes, renames and removes files; a process takes one or the other.
const std::string& memory_data_dir();
// Writes bytes to path (replacing it); aborts when it cannot.
void write_bytes(const std::string& path, const uint8_t* data, size_t size);
// The whole file at path, read in one go; aborts when it cannot.
std::string read_bytes(const std::string& path);
// Holds bytes as a memory file of that name (replacing it), which every later
// open through the file-access layer reads; aborts when it cannot be held.
void hold_bytes(const std::string& path, const uint8_t* data, size_t size);
// Removes everything below folder, keeping folder itself.
void empty_folder(const std::string& folder);
// Whether the bytes hold text, and how often (case-sensitive, not overlapping).
bool holds(const uint8_t* data, size_t size, const char* text);
size_t count(const uint8_t* data, size_t size, const char* text);

// Once per process, as a started server has them: the mail settings and
// words, the users alice (uid 2, password "pw") and "ann@home" (uid 3, reached as user_3),
// the discussion group 1 with the news name garden.club, the user and group
// indexes.
void mail_world();
// A dialogue of a line protocol: a channel without a socket (its replies
// queue in its output) is opened by open, the input goes through the
// channel layer's line cutter to line, as it would arrive in pieces of
// the sizes the steps give (0 steps: at once), and the close callback ends
// it. Returns what was queued for the peer.
std::string line_dialogue(const uint8_t* data, size_t size, const uint8_t* steps, size_t nsteps,
                          bool (*open)(chan* c), int (*line)(chan* c, char* text));

} // namespace fuzz
