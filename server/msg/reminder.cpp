#include "reminder.h"

void reminder_init() {}

void reminder_exit() {}

void reminder_process() {}

int reminder_add(int, int, int) { return 0; }

int reminder_del(int, int, int) { return 0; }
