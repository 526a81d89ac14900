#include "user_rights.h"

#include "ini.h"
#include "uinfo.h"
#include "user.h"

const char* user_get_user_value(const uinfo*, const char*) { return nullptr; }

int user_can_use_instant_messages(const uinfo*) { return ini_true(INI_use_instant_messages); }

int user_can_use_chat_rooms(const uinfo*) { return ini_true(INI_use_chat_rooms); }

int user_can_use_discussions(const uinfo*) { return ini_true(INI_use_discussions); }

int user_can_use_user_groups(const uinfo*) { return ini_true(INI_use_user_groups); }

int user_can_use_todo_feature(const uinfo*) { return ini_true(INI_use_todo); }

const char* uinfo_display(const uinfo* u) { return uinfo_gets(u, field_display); }

int uinfo_isroot(const uinfo* u) { return u ? uinfo_getf_num_pgroup(u, f_root) : 0; }
