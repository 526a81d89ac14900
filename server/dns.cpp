#include "dns.h"

int dns_init() { return 1; }

void dns_free() {}
