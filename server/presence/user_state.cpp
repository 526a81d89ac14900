#include "user_state.h"

#include "user_login.h"

int user_state_get(int hid, int uid) { return loggedin_user_find(hid, uid) ? USER_STATE_ONLINE : USER_STATE_OFFLINE; }
