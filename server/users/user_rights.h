// User defaults, rights and presentation.
#pragma once

struct uinfo;

const char* uinfo_display(const uinfo* u);  // display name
int uinfo_isroot(const uinfo* u);           // administrator rights
const char* user_get_user_value(const uinfo* u, const char* field); // field of the record; null when none
int user_can_use_instant_messages(const uinfo* u); // u may be null: the server's settings decide
int user_can_use_chat_rooms(const uinfo* u);
int user_can_use_discussions(const uinfo* u);
int user_can_use_user_groups(const uinfo* u);
int user_can_use_todo_feature(const uinfo* u);
