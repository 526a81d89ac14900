#include "reminder.h"

void reminder_init() {}

void reminder_exit() {}

void reminder_process() {}
