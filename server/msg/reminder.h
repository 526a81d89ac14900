// Reminders: timed instant messages from reminders.dat. Until reminders are
// built none is loaded or due.
#pragma once

void reminder_init(); // reads reminders.dat
void reminder_exit(); // closes the file and frees the reminders
void reminder_process(); // sends the reminders whose time has come (every second)
int reminder_add(int uid, int mid, int t); // queues the reminder message; until reminders are built, 0
int reminder_del(int uid, int mid, int t); // cancels it; until reminders are built, 0
