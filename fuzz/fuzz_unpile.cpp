// The pile reader over a pile file made of the input, unpacked into a fresh
// folder. Whatever the headers say, nothing may appear outside that folder.
#include "support.h"
#include "lib_file.h"
#include "unpile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    std::string pile = dir + "/in.pile", dest = dir + "/dest";
    // The pile is held in memory, and what is unpacked is thrown away, so it
    // goes unsynced; the reader's code is the same either way.
    static const bool unsynced = (lib_file_new::set_sync(false), true);
    (void)unsynced;
    fuzz::hold_bytes(pile, data, size);
    std::filesystem::create_directory(dest); // left empty by the input before
    unpile3(pile.c_str(), dest.c_str(), 1, 1);
    unpile3(pile.c_str(), dest.c_str(), 0, 0); // again, leaving what is there
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name != "work" && name != "log" && name != "in.pile" && name != "dest") {
            fprintf(stderr, "finding: written outside the destination: %s\n", name.c_str());
            abort();
        }
    }
    fuzz::empty_folder(dest);
    return 0;
}
