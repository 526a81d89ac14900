#include "user.h"

#include "dfile.h"
#include "dir.h"
#include "ini.h"
#include "mivra.h"

void uinfo_hash_load() {}

void uinfo_hash_free() {}

uinfo* uinfo_find_name(int, const char*, int) { return nullptr; }

void uinfo_clear() {}

void users_file_close() {}

int users_num_total() { return 0; }

void user_change_hid(int, int) {}

void user_init() {}

int user_fields_read() { return lib_exists(file_root("user_fields.dat")) ? 1 : 0; }

void user_fields_free() {}

void user_create_option_values() {}

void user_free_option_values() {}

void user_add_to_all_friends_init() {}

void user_pgroups_load() {}

void user_pgroups_free() {}

void uinfo_ext_auth_fields_init() {}

void uinfo_ext_auth_fields_free() {}

void user_auth_translate_init() {}

void user_auth_translate_free() {}

void user_ini_loaded() {}

void user_free_all() {}

void user_exit() {}

void user_state_free() {}

void pass_fail_free() {}

void loggedin_tell_ini_reloaded() {}

void loggedin_expire() {}

void user_clear_chan(chan*) {}

void user_status_log(printf_fn pr) {
    pr("%s users online. User database contains %d entries (%d %s) %s\n", "0", 0, 0, mivra_local_name(), "");
}

void user_del_list_free() {}

void user_post_list_free() {}

void users_clean_begin() {}

int users_clean_continue() { return 0; }

void users_delete_aged_begin() {}

int users_delete_aged_continue() { return 0; }

void user_register_all_begin() {}

int user_register_all_continue() { return 0; }

const char* uinfo_display(const uinfo*) { return ""; }
int uinfo_isroot(const uinfo*) { return 0; }
const char* uinfo_gets(const uinfo*, int) { return ""; }
int uinfo_geti(const uinfo*, int) { return 0; }
int uinfo_hid(const uinfo*) { return 0; }
int uinfo_uid(const uinfo*) { return 0; }

const char* user_get_user_value(const uinfo*, const char*) { return nullptr; }

int users_num_logged_in() { return 0; }

int users_num_total_local() { return 0; }

int user_can_use_instant_messages(const uinfo*) { return ini_true(INI_use_instant_messages); }

int user_can_use_chat_rooms(const uinfo*) { return ini_true(INI_use_chat_rooms); }

int user_can_use_discussions(const uinfo*) { return ini_true(INI_use_discussions); }

int user_can_use_user_groups(const uinfo*) { return ini_true(INI_use_user_groups); }

int user_can_use_todo_feature(const uinfo*) { return ini_true(INI_use_todo); }

const char* loggedin_override(const char*) { return ""; }
