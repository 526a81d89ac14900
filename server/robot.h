// Supervised helper commands (external_process). Until they are built none
// is started.
#pragma once

int robot_ini_loaded(); // follows a change of external_process; 1 when it changed
void robot_poll(); // moves the commands' output into the log (every second)
void robot_free(); // stops and frees every command
void robot_restart_clear(); // the commands may restart 3 times again (daily)
