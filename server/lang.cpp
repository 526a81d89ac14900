/*
 * Returns the phrase itself as its translation, and "" for null.
 */
#include "lang.h"

const char* lang_get(const char* english) { return english ? english : ""; }
