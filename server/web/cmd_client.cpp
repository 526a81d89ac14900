#include "cmd_client.h"

#include "cmd.h"
#include "ini.h"
#include "popauth.h"
#include "user_rights.h"

int cmd_root_can_create_accounts() {
    if (auth_is_pop()) return 0;
    if (auth_is_external()) return ini_true(INI_external_authent_create_accounts);
    return 1;
}

const char* cmd_admin_email() {
    const char* support = ini_get(INI_support_email);
    return *support ? support : ini_get(INI_manager);
}

int cmd_can_invite_users() { return ini_true(INI_invite_users) && user_can_invite_users(cmd_cur_inf()); }
