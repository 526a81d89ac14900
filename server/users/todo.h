// To-do lists: one free text per user in todo.txt of the user's folder, and
// who may see it, chosen by the user's preference "todo_visibility": 0 the
// owner, 1 this server's users, 2 everyone, 3 the owner's friends, 1000 + n
// the members of user group n. Owner and administrators always may.
#pragma once

#include <cstdint>

constexpr int TODO_VIS_ME = 0;
constexpr int TODO_VIS_LOCAL = 1;
constexpr int TODO_VIS_EVERYONE = 2;
constexpr int TODO_VIS_FRIENDS = 3;
constexpr int TODO_VIS_UGROUP = 1000; // plus the user group's number

const char* user_todo_file(int uid);   // path of the user's todo.txt (temporary ring)
char* user_todo_read(int uid);         // a new tracked text (caller frees); "" without a file
int user_todo_save(int uid, const char* text); // replaces the file; 1, or 0 with the old one kept
int64_t user_todo_file_time(int uid);  // modification time, 0 without a file
int user_todo_get_file_visibility(int uid); // the preference; 0 when unset
// 1 when user viewer_uid of host viewer_hid may see local user owner_uid's list.
int user_can_view_todo(int owner_uid, int viewer_hid, int viewer_uid);
const char* user_todo_vis_text(int vis); // the choice's text in the current language
