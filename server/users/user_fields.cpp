#include "user_fields.h"

#include "dir.h"
#include "dfile.h"

void user_init() {}

int user_fields_read() { return lib_exists(file_root("user_fields.dat")) ? 1 : 0; }

void user_fields_free() {}

void user_create_option_values() {}

void user_free_option_values() {}
