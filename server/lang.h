// Language lookup: every text shown to a user passes through lang_get with
// the English phrase as its key. English only until the language files land.
#pragma once

const char* lang_get(const char* english);
