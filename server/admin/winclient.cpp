#include "winclient.h"

int winclient_newversion_check() { return 0; }

void winclient_free() {}
