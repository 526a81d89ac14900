#include "autosub.h"

void autosub_load() {}

void autosub_free() {}
