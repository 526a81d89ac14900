/*
 * Keeps each user's to-do list as one text file and decides who may read it. Reading, saving and
 * the file time all go through the path built from the uid, and an unreadable file counts as an
 * empty list. The visibility number comes from a user preference; user_can_view_todo turns it into
 * a yes or no, and user_todo_vis_text into words.
 */
#include "todo.h"

#include "dfile.h"
#include "dmalloc.h"
#include "emsg.h"
#include "friends.h"
#include "ini.h"
#include "lang.h"
#include "lib.h"
#include "lib_file.h"
#include "mivra.h"
#include "safe.h"
#include "ugroup.h"
#include "ugroup_filter.h"
#include "user_prefs.h"
#include "user_rights.h"

#include <cstdlib>
#include <cstring>

const char* user_todo_file(int uid) { return file_user_file(uid, "todo.txt"); }

char* user_todo_read(int uid) {
    char* data = nullptr;
    int64_t len = 0;
    if (lib_file_read(user_todo_file(uid), &data, &len) && data) return data;
    // A failed read may still have handed back a block, so it is freed before the empty text takes
    // its place.
    if (data) d_free(data);
    return d_strdup("");
}

int user_todo_save(int uid, const char* text) {
    if (!text) text = "";
    const char* path = user_todo_file(uid);
    // lib_file_write goes through a temporary file and a rename, so a failed
    // write never leaves a cut list behind
    int ok = lib_file_write(path, text, static_cast<int64_t>(strlen(text)));
    if (!ok) emsg("user_todo_save: can't write {%s}\n", path);
    return ok;
}

int64_t user_todo_file_time(int uid) { return lib_file_time(user_todo_file(uid)); }

int user_todo_get_file_visibility(int uid) { return atoi(user_value_get(uid, "todo_visibility")); }

int user_can_view_todo(int owner_uid, int viewer_hid, int viewer_uid) {
    const int v = user_todo_get_file_visibility(owner_uid);
    if (v == TODO_VIS_EVERYONE) return 1;
    if (v == TODO_VIS_LOCAL) return viewer_hid == host_id();
    if (viewer_hid == host_id() && viewer_uid == owner_uid) return 1;
    if (user_isroot(viewer_hid, viewer_uid)) return 1;
    if (v == TODO_VIS_FRIENDS) return user_is_friend(owner_uid, viewer_hid, viewer_uid, nullptr);
    if (v >= TODO_VIS_UGROUP) return ugroup_is_member(v - TODO_VIS_UGROUP, viewer_hid, viewer_uid, 0);
    return 0;
}

const char* user_todo_vis_text(int vis) {
    switch (vis) {
    case TODO_VIS_LOCAL: return lang_stringf("%s Users", mivra_local_name());
    case TODO_VIS_EVERYONE: return lang_get("Everyone");
    case TODO_VIS_FRIENDS: return lang_get("Friends");
    default: break;
    }
    if (vis >= TODO_VIS_UGROUP) {
        const char* name = ugroup_display(vis - TODO_VIS_UGROUP);
        if (name && *name) return name;
    }
    // Reached for the owner-only choice, for unknown numbers and for a group without a display
    // name.
    return lang_get("Only Me");
}
