// The persistent variables file: vars.dat (and its backup vars.dat2) made of
// the input, loaded as at start-up, and the text slots read as start-up
// reads them.
#include "support.h"
#include "vars.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    // The first byte says where the main file ends (its share of the rest); the backup follows.
    if (size < 1) return 0;
    size_t split = (size - 1) * data[0] / 255;
    data++;
    size--;
    fuzz::write_bytes(dir + "/work/vars.dat", data, split);
    fuzz::write_bytes(dir + "/work/vars.dat2", data + split, size - split);
    for (int quiet : {1, 0}) {
        vars_defaults();
        vars_load(quiet);
        volatile size_t n = strlen(vars_text(VAR_VERSION_TEXT)) + strlen(vars_text(VAR_MASTER_NAME));
        (void)n;
    }
    vars_defaults();
    return 0;
}
