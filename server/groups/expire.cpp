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

void expire_addbytes(int64_t) {}
void expire_faddbytes(int64_t) {}
int expire_can_add(int64_t) { return 1; }
int expire_fcan_add(int64_t) { return 1; }
void expire_clearbytes() {}
void expire_compare_old_values() {}
int expire_parse_space(const char*) { return 100; }
void expire_icheck() {}
void expire_fcheck() {}
int64_t expire_get_expire_time(int, int) { return 1; }
void expire_log(int, int) {}
void expire_log_close() {}
void expire_log_and_close(int, int) {}
void expire_log_do() {}
expire_totals expire_get_totals() { return {}; }
