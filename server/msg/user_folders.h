// Message folder names of a local user: at most 99 slots, kept in
// folder_names.txt in the user's folder and, while the user is logged in,
// with the login record. A folder is known by its slot; a deleted folder
// leaves an empty slot, so the others keep theirs, and the next new folder
// takes the lowest empty slot. The message commands call slot i folder i + 1.
#pragma once

constexpr int USER_FOLDER_MAX = 99;      // slots
constexpr int USER_FOLDER_NAME_MAX = 99; // characters kept of a new name

struct user_folder_names {
    int count;                    // slots in use
    int time;                     // last change (server clock)
    char** names;                 // owned, count of them; "" marks a deleted folder
};

// A new list from the user's folder_names.txt; empty (count 0, time 0) when
// the file is missing or its first line holds no blank.
user_folder_names* user_folder_names_read(int uid);
// The list of the logged-in local user uid, or null when not logged in.
user_folder_names* user_folder_names_get(int uid);
// The slot of the folder named name, made when needed; -1 when the user is
// not logged in, all slots hold names, or the file cannot be written.
int user_folder_names_add(int uid, const char* name);
// Empties the slot when in use and writes the file (also for a slot out of
// range); 1 when written, 0 when not logged in or the write failed.
int user_folder_name_delete(int uid, int slot);
// Replaces folder_names.txt with the list; 1, or 0 with the old file kept.
int user_folder_names_write(int uid, const user_folder_names* list);
void user_folder_names_free(user_folder_names* list); // null allowed
