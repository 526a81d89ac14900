// Password checks by an outside authority: a POP3 server (auth_pop_host,
// "host" or "host:port", over TLS with auth_pop_ssl) checked one session at a
// time, or the pool of external authentication processes (authent_process).
// Each settings load decides which one is in force. Checks are queued here
// and answered later, once, through the answer function given with the check.
//
// A check carries the connection and a wait number of the request that waits
// for it, so that an answer that comes after its wait has ended (or while the
// connection waits for another request) can be told apart and dropped. When a
// check has no answer by auth_pop_timeout it is answered as failed with "No
// reply from the authenticating POP server" (or "... process"); it stays
// queued and its late answer is not delivered.
#pragma once

constexpr int AUTH_LIST_MAX = 100; // external requests pending at once
constexpr int POP_QUEUE_MAX = 50;  // a check is refused while more are queued

// The answer of one check: ok 1 or 0; on success the message is the
// password (POP3) or the account values the process returned; on failure a
// text for the user.
typedef void (*auth_answer_fn)(int chan_id, int wait_id, int ok, const char* message);
// Counts a real refusal (a wrong password, an unknown name) against the
// address and name, for the failed-login lockout.
typedef void (*auth_fail_fn)(const char* address, const char* name);
// Puts a user name into the processes' form (to_process 1) or back (0); out holds 5000 bytes.
typedef char* (*auth_name_fn)(const char* name, char* out, int to_process);

// Where answers go when a check names no answer function; null: the
// parked request of the connection (wait_command_results).
void auth_set_answer(auth_answer_fn fn);
void auth_set_fail_counter(auth_fail_fn fn);      // null: nothing is counted
void auth_set_name_translation(auth_name_fn fn);  // null: names go as they are

// A password check by the authority in force; 1 queued, 0 refused.
int auth_check_que(const char* name, const char* pass, int chan_id, const char* address, int wait_id = 0,
                   auth_answer_fn answer = nullptr);
// A request to the processes: a check, a cookie check (the cookie in name) or a look-up; 1 queued, 0 refused.
int auth_ex_check_que2(const char* name, const char* pass, int chan_id, const char* address, int cookie, int lookup,
                       int wait_id = 0, auth_answer_fn answer = nullptr);
int auth_ex_check_que(const char* name, const char* pass, int chan_id, const char* address, int wait_id = 0,
                      auth_answer_fn answer = nullptr);
int auth_ex_lookup(const char* name, int chan_id, int wait_id = 0, auth_answer_fn answer = nullptr);
// An account write ("set" line) to the processes; nobody waits for its answer. 1 handed over, 0 refused.
int auth_ex_cmd(const char* line, const char* name);

void auth_run();        // collects finished external requests; each loop turn
int auth_waiting();     // 1 while external requests are pending (the loop then waits at most 100 ms)
void auth_send_cancel(); // fails every pending external request with "-ERR Aborted"
void auth_ini_loaded(); // after each settings load: chooses the authority, (re)starts the processes
void auth_free();       // shutdown: stops the processes, drops every check unanswered
int auth_is_pop();      // POP3 is in force
int auth_pool_active(); // the process pool runs (POP3 not in force)
int auth_is_external();  // passwords go to the authentication processes
int auth_using();        // an outside authority (POP3 or the processes) checks passwords
int authent_get_num();  // authent_process_num, at most 100
const char* authent_get_process(); // the process command, "" while POP3 is in force
int auth_pending();     // checks not yet answered or dropped, POP3 and external

int pop_check_que(const char* name, const char* pass, int chan_id, int wait_id = 0, auth_answer_fn answer = nullptr);
void pop_open(); // starts a POP3 session for queued checks; also every 10 s
void pop_idle(); // each second: answers checks past their deadline
// The POP3 server of the settings: host and port (110, or 995 over TLS); 0 when the text is not host[:port].
int pop_host_port(const char* setting, int tls, char* host, int size, int* port);
