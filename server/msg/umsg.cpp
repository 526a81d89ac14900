#include "umsg.h"

void user_loggedin_del_old_messages_begin() {}

int user_loggedin_del_old_messages_continue() { return 0; }

int64_t user_get_quota_used(int uid) { return umsg_get_summary(uid)->quota_used; }

int umessage_add(int, int, const char*, int, const char*, char*) { return 0; }

#include "lang.h"
#include "safe.h"
// Until the delivery core is built nothing is stored.
int umessage_addf5(const umessage_parameters*, char* err) {
    ncpy(err, lang_get("Messages cannot be stored yet"), 4999);
    return 0;
}
