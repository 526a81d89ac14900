// Server process: identity texts, start-up facts and crash markers that the
// library reaches. The start-up order and the command line grow here.
#pragma once

#include <cstdint>

const char* mivra_program_name();  // product name shown to users (setting program_name)
const char* mivra_support_email(); // where crash reports go
const char* mivra_build_info();    // program name, version and build date
const char* mivra_version();       // version text such as "0.1a"
int64_t mivra_startup_time();      // when this run started (0 before start-up)
void mivra_set_startup_time(int64_t t);

// Records the allocation-failure marker did.mallocfail in the work folder.
void mivra_did_malloc_fail();
