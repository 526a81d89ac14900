/*
 * Each function has an empty body, so calling them changes nothing, in whatever order.
 */
#include "tpl.h"

void tpl_cache_init() {}

void tpl_cache_clear() {}

void tpl_init() {}

void tpl_define_reload() {}

void tpl_exit() {}
