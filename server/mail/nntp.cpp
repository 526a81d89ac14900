#include "nntp.h"

void nntp_ini_loaded() {}

void nntp_free() {}

void nntp_idle() {}
