/*
 * Defines four functions with empty bodies; calling them changes nothing.
 */
#include "online.h"

void online_leaveall() {}

void online_free_all() {}

void local_online_free() {}

void online_trim() {}
