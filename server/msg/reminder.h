// Reminders: the server-wide list of pending reminder messages (folder 4 of
// their owners' stores) sorted by due time, kept in work/reminders.dat as
// fixed 50-byte lines, the file replaced whole and synced at each change,
// and their delivery once due.
#pragma once

#include <cstdint>

constexpr int REMINDER_MAX = 1000000;  // entries of the list
constexpr int REMINDER_LINE = 50;      // bytes of one line of reminders.dat

// One entry; the list order is given by the links (-1 none), ascending by due time.
struct reminder {
    int32_t uid;  // owner, a local user
    int32_t mid;  // message id in the owner's store
    int32_t due;  // seconds since 1970
    int32_t prev, next;
};

void reminder_init();    // reads reminders.dat; a short or damaged file is rebuilt from what it holds,
                         // a missing or unusable one from the reminder folders of the stores
void reminder_exit();    // closes the file and frees the list
void reminder_process(); // delivers the reminders that have fallen due (every second)
int reminder_add(int uid, int mid, int t); // 1, or 0 when the list is full or cannot grow
int reminder_del(int uid, int mid, int t); // removes the first entry of uid and mid (t only logged); 1, or 0 for none
// Delivers one reminder now: its repeat interval (above 0), 0 (no repeat or
// message gone) or -1 (could not be delivered now).
int reminder_now(int uid, int mid);
// The next due time after t by interval, kept at the same local clock time
// across a daylight-saving change for whole days.
int64_t reminder_increment(int64_t t, int interval, int uid, int mid);
const reminder* reminder_get(int index); // null outside the list
int reminder_first();                    // index of the first entry, -1 when empty
int reminder_count();
const char* reminder_encode(int index);  // the line of an entry, or of the header for -1 (static)
int reminder_save(int index, int header); // writes the file with that line (and the header); 0 when it cannot
int reminder_flush();                    // writes the file with the header
int reminder_expand();                   // grows the array by two entries; 0 when it cannot
void reminder_debug();                   // the list to the debug log
