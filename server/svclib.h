// Process plumbing of the running server: signal dispositions, becoming a
// daemon, the heartbeat and hang detection of the watchdog link, and the
// crash and disk self-tests of start-up. Until the daemon and watchdog work
// is built the server stays in the foreground, keeps no heartbeat and runs
// no crash test; the signals it must survive or obey are already set.
#pragma once

// SIGPIPE and SIGUSR1 ignored; SIGTERM asks the run loop to stop (a second
// SIGTERM ends the process at once).
void sig_init();
void sig_term(int sig); // the SIGTERM handler
// Turns the process into a daemon: 0 in the child, -1 when it stays in the
// foreground (the parent never returns).
int lib_detach();
void lib_crash_on_hang_init(const char* die_file); // hang detection with the die marker's path
void lib_crash_on_hang_enabled(int interval);      // heartbeat at most every interval s; 0 or less: off
void lib_crash_test();                             // a crash ordered by test_value
void lib_test();                                   // start-up self-test: free disk space
