#include "user_limits.h"


void user_del_list_free() {}

void user_post_list_free() {}
