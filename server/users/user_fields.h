// User field definitions (user_fields.dat) and their option lists.
#pragma once

struct uinfo;

void user_init(); // resets the per-field option lists and the field order
int user_fields_read(); // 1 when user_fields.dat was read
void user_fields_free(); // frees the field definitions
void user_create_option_values(); // builds the translated option lists
void user_free_option_values(); // frees them
