// The link between a slave and its master: one TCP connection opened by the
// slave, plain HTTP form messages until the slave has logged in, then framed
// records in both directions:
//   "Content-Length: N\r\n\r\ncmd <word> <wait id>\r\n<data>" and an uncounted "\r\n".
#pragma once

#include <cstdint>

struct chan;

// Slave-side state of the link, one per process.
struct slave_link_state {
    chan* master_chan;            // the channel to the master, or null
    int loggedin;                 // the login exchange completed on master_chan
    int sent_login_request;       // the first login message is queued on it
    int64_t slave_wait;           // no new master channel before this time
    char master_name[5000];       // the master setting the channel was opened to
    int64_t last_master_contact_time; // last login, or loss of a logged-in link; 0 none
    int64_t last_update_send_time;    // last keep-alive (the master's idle step shares it)
    int max_global_groups;        // world-wide groups the master allows this slave
    int given_error;              // a refused login was logged at error level once
    int got_answer;               // the master answered on the current channel
};
extern slave_link_state slink;

// Sending; 1 when the bytes were queued, 0 when the channel refused them.
int slave_send_dataidl(chan* c, const char* word, int wait_id, const char* data, int len);
int slave_send_dataid(chan* c, const char* word, int wait_id, const char* text);
int slave_send_datal(chan* c, const char* word, const char* data, int len);
int slave_post(chan* c, const char* body);     // login phase, slave to master
int master_respond(chan* c, const char* body); // login phase, master to slave
// Cuts a record body "cmd <word>[ <wait id>]\r\n<data>" apart in place; who
// names the caller in log lines. 1 with word, data and wait id set, else 0.
int parse_body(const char* who, char* body, char** word, char** data, int* wait_id);

chan* slave_chan(int hid);     // the logged-in link of that slave, or null
int slave_link_up(const chan* c); // c is a slave's logged-in link with its socket open
int slave_disconnect(int hid);
// Parked requests that wait for the master: the request record goes out with
// the wait number as its wait id; 0 when there is no logged-in link.
int slave_wait_send(int chan_id, int wait_no, const char* word, const char* text);
// The master's answer for a wait number resumes the request parked for it.
void slave_wait_answer(int wait_no, const char* data); // closes the channel of that slave; 1 when there was one
void slave_link_reset();       // clears the slave-side state (start-up, tests)

// Login exchange (slave_login.cpp).
void slave_login(chan* c);           // slave: the first message, once the connection is writable
void slave_process(chan* c);         // slave: one login-phase answer (form decoded)
void tomaster_login_request(chan* c); // master: dispatcher form commands
void tomaster_login_now(chan* c);
int master_tellhosts(chan* c);       // master: the host table as hosts_data
void toslave_hosts_data(const char* data);
// The login proof: hex HMAC-SHA-256 of challenge followed by the host id in
// decimal, keyed by the password, into out (65 bytes).
void slave_proof(const char* password, const char* challenge, int hid, char* out);
// Version gates the link uses.
int slave_new_group_protocol_version(); // "1.5r"
int slave_version_user_state();         // "2.1g"
int slave_version_search_text();        // "2.2c"
