#include "advert.h"

void ad_init() {}

void ad_reload() {}

void ad_free() {}
