// Discussion groups and chat rooms: the group index, groups.dat, categories
// and the disk scan. Until the store is built there are no groups.
#pragma once

void group_init(); // builds the group index
void group_scandisk(int compare); // recounts the storage of the local groups
int group_change_hid(int old_hid, int new_hid); // rewrites groups.dat and the items; 1 or 0
void group_remote_clear_up_to_date(); // clears the up-to-date mark of remote groups
void group_categories_read(); // reads group_categories.dat
void group_categories_free(); // frees them
void gindex_free_all(); // frees the group index
void group_trim_empty(); // deletes empty chat rooms that are not persistent (daily)
void group_deleted_remove(); // drops deleted groups from groups.dat (daily)

// What the full-text index asks of the groups.
const char* group_title_local(int group); // the group's name
int group_get_local_gid(const char* name); // group number, positive when found
// fn for every local group the current user may read.
void group_for_each_local_accessable(void (*fn)(int group, const char* name));
int group_num_discussions();      // this server's discussion groups
int group_num_chatrooms();        // this server's chat rooms
int group_num_discussion_items(); // articles of this server's groups

// Group records for the guest links of the login page; until the store is built none exists.
struct gdat;
gdat* group_getrec(int hid, int gid); // null when unknown
int group_ischat(const gdat* g);      // 1 for a chat room
const char* group_just_title(int hid, int gid); // the plain title, "" when unknown

// Expiry walks over this server's groups at a level 0..100 (percent the keep time is shortened).
void group_expire_items(int level); // articles; placeholder until article expiry is built
void group_expire_files(int level); // attached files; placeholder until attached files are built
