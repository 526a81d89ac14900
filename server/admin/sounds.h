// The sound catalogue of sounds/*.wav per language. Until it is built the
// catalogue is empty.
#pragma once

void sounds_init(); // reads the catalogue
void sounds_free(); // frees it
