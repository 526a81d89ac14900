// Supervised helper commands and the virus-check hand-off. A command named
// by external_process runs for as long as the server does: its output is
// copied into the ex_process log, it is restarted when its pipes fail or it
// ends (at most three times between daily runs), and it is stopped when the
// server stops or the setting changes. The scanner of external_viruschecker
// is started on every stored file and left to act on it alone.
//
// Programs get an empty environment and an argument vector (no shell), so
// settings name them by full path.
#pragma once

#include <sys/types.h>

constexpr int ROBOT_MAX = 10; // supervised commands at once

int robot_ini_loaded(); // after each settings load: follows external_process; 1 when it changed
int robot_add(const char* command); // adds and starts a command; 0 when the table is full or the line empty
// While held, commands are added but not started: start-up holds them until
// the server has detached, so that they are children of the process that
// supervises them. Releasing starts every command that is not running.
void robot_hold(int on);
int robot_start(int slot);   // starts the slot's command; 1 started
int robot_stop(int slot);    // stops it and closes its pipes; 0 when it was not running
int robot_restart(int slot); // stops and starts it; 0 (and stopped) once it has used up its restarts
void robot_poll();           // every second: output into the log, restarts, ended scanners released
// Reads up to n bytes from one of the slot's pipes, in pieces, into the log.
void robot_read(int slot, int fd, int n);
void robot_received(const char* text); // one piece of a command's output into the ex_process log
void robot_restart_clear(); // every command may restart 3 times again (daily, and per settings load)
void robot_free();          // stops every command and empties the table
// Starts the virus scanner on the file: "$FILE$" in the setting becomes
// one argument holding the path. 1 when a scanner process was started.
int robot_virus_scan(const char* path);

// State for the status pages and tests.
int robot_count();            // slots in use
pid_t robot_pid(int slot);    // 0 when not running
int robot_restarts(int slot); // restarts since the last clear
int robot_scans_running();    // scanners whose pipes are still held
