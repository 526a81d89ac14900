// Persistent variables: one block of 500 signed 32-bit slots that survives
// restarts in work/vars.dat (a 4-byte format version, then the block, in the
// machine's byte order). Slot owners read and write vars[] directly and call
// vars_save after a change that must not be lost. Each save keeps the file
// of an earlier save as vars.dat2, which a load falls back to. A save writes
// and syncs vars.tmp first, then copies the old file to the backup, then
// renames vars.tmp over vars.dat: however a save is cut short, vars.dat or
// vars.dat2 holds the newest or the previous values.
#pragma once

#include <cstdint>

constexpr int VARS_SLOTS = 500;
constexpr int VARS_CHECK_VALUE = 25532;
constexpr int VARS_VERSION = 101;

// Slots with a meaning; all others stay zero.
enum vars_slot {
    VAR_LAST_UID = 0,         // highest local user id handed out
    VAR_LAST_GID = 1,         // highest local group id handed out
    VAR_HOST_ID = 2,          // host id of the last run
    VAR_VERSION_TEXT = 3,     // 3..6: version text of the last run (16 bytes, terminated)
    VAR_CLIENT_VERSION = 7,   // newest Windows-client package version found
    VAR_RUNNING = 8,          // 1 while a server runs
    VAR_LAST_TICK = 9,        // time of the last minute tick, or of the clean stop
    VAR_LAST_SLAVE_HID = 10,  // highest host id handed out to a slave server
    VAR_CHECK = 11,           // VARS_CHECK_VALUE, set by every save
    VAR_LAST_TALK_ID = 12,    // last talk-session id
    VAR_MASTER_NAME = 13,     // 13..44: master server of the last check (128 bytes, terminated)
    VAR_FIRST_ADMIN_UID = 45, // local account made administrator as the first account
    VAR_LAST_UGROUP_ID = 79,  // highest user-group id handed out
    VAR_CLIENT_SOURCES_TIME = 80, // newest client-package source time at the last build
    VAR_CLIENT_NEW_TIME = 81,     // when a new Windows-client version was detected
    VAR_NEWS_MID_MARK = 82,       // news message-id counter: no id past it was given
};
constexpr int VARS_VERSION_TEXT_SIZE = 16;
constexpr int VARS_MASTER_NAME_SIZE = 128;

extern int32_t vars[VARS_SLOTS];

// The text slots as byte buffers of their sizes above.
char* vars_text(int slot);

int vars_save();          // 1 saved, 0 failed (logged; the block stays valid)
int vars_load(int quiet); // 1 loaded from vars.dat or its backup; quiet: no logs, no backup, no defaults
void vars_defaults();     // every slot zero
// Removes vars.tmp and the temporary files of saves cut short; at start-up,
// once the process lock is held.
void vars_remove_temp();
// Test hook: called after each step of a save (0 begun, 1 vars.tmp written,
// 2 an old backup removed, 3 the backup kept, 4 in place); null for none.
void vars_set_save_hook(void (*hook)(int step));
void vars_log(int source); // where the values came from (0 main file, 1 backup, 2 defaults) and three key slots
