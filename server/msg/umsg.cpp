#include "umsg.h"

int64_t user_get_quota_used(int uid) { return umsg_get_summary(uid)->quota_used; }
