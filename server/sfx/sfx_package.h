// Reading a self-extracting client package: the extractor program's own
// ELF image, then the settings block ("[FE]" and key=value lines), then the
// ZIP archive of ZipSize bytes that ends the file. The whole archive is
// checked here (layout, names that stay inside the folder, sizes and every
// entry's CRC), so that nothing is written from a package that would not
// unpack whole.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace sfx {

struct entry {
    std::string name;
    bool dir = false;
    int method = 0;            // 0 stored, 8 deflated
    uint32_t crc = 0, mode = 0; // mode: permission bits the archive gives, 0 when none
    uint64_t packed = 0, size = 0;
    const unsigned char* data = nullptr;
};

struct package {
    std::map<std::string, std::string> keys; // of the settings block
    std::vector<entry> entries;
};

// Where an ELF image ends in the file: behind the last of its headers,
// segments and sections that take room there; 0 when it is none.
uint64_t elf_end(const unsigned char* p, uint64_t n);
// The package in the file's bytes, every entry checked; false with the reason
// ("settings" when the block is not there or the archive's size does not fit).
bool read_package(const unsigned char* p, uint64_t n, package* out, std::string* why);
// An archive name that stays inside the folder it is unpacked into.
bool name_ok(const std::string& name, bool dir);
// Hands each piece of the entry's data to put; false when the data does not
// give exactly the entry's size and CRC, or put refuses a piece.
bool unpack(const entry& e, const std::function<bool(const unsigned char*, size_t)>& put);
// Command words: blanks between words, double quotes around a word with blanks.
std::vector<std::string> split_command(const std::string& s);

} // namespace sfx
