/*
 * Empty hooks without state: they ignore their arguments, and the int ones return 1.
 */
#include "svc.h"

void svc_init(const char*) {}

void svc_add(const char*, const char*, const char*) {}

void svc_exiting() {}

void svc_exit() {}

int svc_start(const char*) { return 1; }

int svc_stop(const char*) { return 1; }

int svc_del(const char*) { return 1; }

void log_stuff() {}
