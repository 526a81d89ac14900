#include "winclient.h"

int winclient_newversion_check() { return 0; }

void winclient_free() {}

const char* winclient_latest_name() { return ""; }

const char* winclient_latest_short_name2() { return ""; }
