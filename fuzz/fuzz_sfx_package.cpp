// The client packages' extractor reading a package: the built-in extractor
// program followed by the input (the settings block and the archive), and
// the input alone as a program. Whatever it holds, what is accepted names
// only places inside the folder and unpacks to exactly its size and CRC.
#include "sfx_package.h"
#include "zip_sfx.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> file(zip_stub(), zip_stub() + zip_stub_size());
    file.insert(file.end(), data, data + size);
    for (int as_program = 0; as_program < 2; as_program++) {
        const unsigned char* p = as_program ? data : file.data();
        const uint64_t n = as_program ? size : file.size();
        sfx::elf_end(p, n);
        sfx::package pkg;
        std::string why;
        if (!sfx::read_package(p, n, &pkg, &why)) continue;
        for (const sfx::entry& e : pkg.entries) {
            // Checked again here, part by part, apart from the reader's own rule.
            bool outside = e.name.empty() || e.name[0] == '/';
            for (size_t at = 0, end; !outside && at <= e.name.size(); at = end + 1) {
                end = e.name.find('/', at);
                if (end == std::string::npos) end = e.name.size();
                outside = e.name.compare(at, end - at, "..") == 0;
            }
            if (outside) {
                fprintf(stderr, "finding: accepted the name %s\n", e.name.c_str());
                abort();
            }
            uint64_t got = 0;
            auto count = [&](const unsigned char*, size_t k) {
                got += k;
                return true;
            };
            if (!e.dir && (!sfx::unpack(e, count) || got != e.size)) {
                fprintf(stderr, "finding: an accepted entry does not unpack: %s\n", e.name.c_str());
                abort();
            }
        }
        sfx::split_command(pkg.keys["Exec"]);
    }
    return 0;
}
