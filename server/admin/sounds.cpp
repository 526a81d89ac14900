#include "sounds.h"

void sounds_init() {}

void sounds_free() {}

const char* const* sounds_options() {
    static const char* const none[] = {nullptr};
    return none;
}

const char* sounds_default() { return ""; }
