// The settings file: kestrumsvr.ini made of the input (held in memory) and
// loaded as at start-up and at a reload, every value read back through the
// typed access.
#include "support.h"
#include "ini.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// A setting's value read as its type reads it.
void read_typed(const ini& row) {
    volatile int64_t sink = 0;
    switch (row.type) {
    case INI_T_SEPARATOR: return;
    case INI_T_BOOL: sink = ini_true(row.num); break;
    case INI_T_INT: sink = ini_get_int(row.num); break;
    case INI_T_BYTES: sink = ini_get_bytes(row.num); break;
    case INI_T_TIME: sink = ini_get_time(row.num); break;
    case INI_T_MULTI:
        for (int k = 0; k < ini_multi_count(row.num); k++) sink = sink + static_cast<int64_t>(strlen(ini_get_multi(row.num, k)));
        break;
    default: sink = static_cast<int64_t>(strlen(ini_get(row.num)));
    }
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = fuzz::data_dir();
    std::string file = dir + "/kestrumsvr.ini";
    // Held in memory: the loads read it through the file-access layer as from disk.
    fuzz::hold_bytes(file, data, size);
    ini_setini(file.c_str());
    ini_load();
    ini_load(); // a reload over the first load's values
    // By number: a lookup by name walks the whole table for every row.
    for (int i = 0; ini_table[i].name; i++) read_typed(ini_table[i]);
    ini_log_errors();
    // Back to the run's own data folder and defaults for the next input.
    ini_reset_defaults();
    ini_set_by_name("path", dir.c_str());
    ini_apply();
    return 0;
}
