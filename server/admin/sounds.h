// The sound catalogue of sounds/*.wav per language. Until it is built the
// catalogue is empty.
#pragma once

void sounds_init(); // reads the catalogue
void sounds_free(); // frees it
// Sound names of the current language, ended by null, and the default one; until the catalogue is built, none.
const char* const* sounds_options();
const char* sounds_default();
