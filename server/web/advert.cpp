#include "advert.h"
#include "chan.h"
#include "cmd.h"
#include "emsg.h"

void ad_init() {}

void ad_reload() {}

void ad_free() {}

void cmd_ad_file(chan* c) {
    const char* name = c->head ? c->head->path + 4 : "";
    imsg("cmd_ad_file(%s)\n", name);
    hprintf("Invalid advert file (%s)\n", name);
    hsend(c, "text/plain");
}

void cmd_show_ad() {}

void cmd_new_ad(chan*) {}
