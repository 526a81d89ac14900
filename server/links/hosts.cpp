#include "hosts.h"

void hosts_load() {}

void hosts_free() {}

void hosts_must_tell_init() {}

void hosts_must_tell_free() {}

void hosts_must_tell_retry() {}

void hosts_reload_from_slaves() {}

void hosts_check_reload() {}

void remote_user_free() {}

void remote_users_expire() {}
