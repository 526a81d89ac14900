// The settings file: kestrumsvr.ini made of the input and loaded as at
// start-up and at a reload, every value read back through the typed access.
#include "support.h"
#include "ini.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    std::string file = dir + "/kestrumsvr.ini";
    fuzz::write_bytes(file, data, size);
    ini_setini(file.c_str());
    ini_load();
    ini_load(); // a reload over the first load's values
    for (int i = 0; ini_table[i].name; i++) ini_get_by_name(ini_table[i].name);
    ini_log_errors();
    // Back to the run's own data folder and defaults for the next input.
    ini_reset_defaults();
    ini_set_by_name("path", dir.c_str());
    ini_apply();
    return 0;
}
