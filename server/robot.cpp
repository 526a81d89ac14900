#include "robot.h"

int robot_ini_loaded() { return 0; }

void robot_poll() {}

void robot_free() {}

void robot_restart_clear() {}
