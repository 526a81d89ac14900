// A mail or news article taken apart as the posting core does it: the input
// is the article file; every part handed back must be a work file whose name
// has no path element or control character left.
#include "extract.h"
#include "support.h"

#include "dmalloc.h"
#include "mfile.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    const std::string message = dir + "/work/m_1.tmp";
    fuzz::write_bytes(message, data, size);
    constexpr int room = 20;
    char *paths[room], *types[room], *names[room];
    const int n = lib_extract(message.c_str(), paths, types, names, room);
    if (n < 0 || n > room) abort();
    const std::string work = dir + "/work/part_";
    for (int i = 0; i < n; i++) {
        if (strncmp(paths[i], work.c_str(), work.size()) != 0) abort();
        for (const char* p = names[i]; *p; p++)
            if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 32 || *p == 127) abort();
        if (!strcmp(names[i], "..") || !strcmp(names[i], ".")) abort();
        mem_remove(paths[i]);
        d_free(paths[i]);
        d_free(types[i]);
        d_free(names[i]);
    }
    mem_remove(message.c_str());
    mfile_free_all();
    fuzz::empty_folder(dir + "/work");
    return 0;
}
