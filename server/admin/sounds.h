// The sound catalogue: the files sounds/*.wav (at most 99) under their names
// in every language, and one package of them per language.
#pragma once

void sounds_init(); // reads the catalogue again
void sounds_free(); // frees it
// Sound names of the current language, ended by null, and the default one ("" without sounds).
const char* const* sounds_options();
const char* sounds_default();
// The file behind a request path under sounds/ (static buffer): a loaded
// language's package, else the sound of that display name in the current
// language, then in any language, else sounds/Default.wav.
const char* sound_real_name(const char* path);
// Rereads the catalogue and writes sounds/{language}.dat for every language;
// 1, or 0 when a package could not be written.
int sounds_build();
