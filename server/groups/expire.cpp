#include "expire.h"

#include "common.h"
#include "ini.h"

void expire_read_bytes() {}

void expire_flush_bytes() {}

void expire_ini_reloaded() {}

void expire_log_check() {}

void expire_showuse(printf_fn pr) {
    pr("Total group item storage %d mb %d bytes of %d mb (itemspace setting) maximum\n", 0, 0,
       static_cast<int>(lib_bytes_parse(ini_get(INI_itemspace)) / 1048576));
    pr("Total group file storage %d mb %d bytes of %d mb (filespace setting) maximum\n", 0, 0,
       static_cast<int>(lib_bytes_parse(ini_get(INI_filespace)) / 1048576));
}

void expire_check() {}

void expire_daily() {}
