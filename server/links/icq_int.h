// What the ICQ command handlers share with the session and packet core.
#pragma once

#include "icq.h"

const icq_callbacks& icq_cb();
void icq_set_external_ip(uint32_t v); // kept from the first login reply only
uint32_t icq_own_ip();
