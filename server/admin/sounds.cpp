#include "sounds.h"

void sounds_init() {}

void sounds_free() {}
