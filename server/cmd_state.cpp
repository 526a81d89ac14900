#include "cmd_state.h"

void cmd_status_clear() {}

void cmd_status_log(printf_fn pr) {
    pr("Handled %s requests. Average handling time is %s micro-seconds\n", "0", "0");
}

void cmd_ini_loaded() {}

void cmd_free_popup_sub_cache() {}

void cmd_full_free() {}

void cmd_tell_new_version_clear() {}
