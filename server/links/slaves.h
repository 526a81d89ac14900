// The master's table of its slaves (slaves.dat) and which of them still owe
// a full resend of their users (slaves_resend.dat).
#pragma once

#include <cstdint>

struct chan;

constexpr int SLAVE_MAX_HID = 10000;

struct slave {
    int hid;
    char* password;     // what the slave logs in with (its slave_pass)
    char* host;         // host name or dotted address, "" when unset
    int port;           // its plain web port
    char* program;      // request path of its server program
    int max_groups;     // world-wide groups it may own
    char* match_ip;     // further addresses it may connect from, "" when none
    int64_t last_contact; // last login or noticed loss; 0 nothing pending
    int connected;      // logged in over a link channel
    int resend;         // still owes a full resend of its users
    slave* next;
};

int slaves_load();                 // reads both files into the table; 1
slave* slaves_load2();             // a fresh copy of the files; null when slaves.dat cannot be opened
int slaves_save();                 // writes the table to slaves.dat; 1, or 0 when it was not stored
int slaves_save2(slave* list);
void slaves_free();
void slaves_free2(slave* list);
slave* slaves_find(int hid);
slave* slaves_find2(slave* list, int hid);
int slaves_exist();
slave* slaves_list();
slave* slave_get_list();
int slaves_is_ignoring();
void slaves_contacted_now(int hid);
int slave_next_unused_hid();
void slaves_check_max_groups();
// Sets every configurable value of hid's entry (a new one goes to the end;
// contact time, connected flag and resend mark are kept), then with save
// writes slaves.dat. 0 when a value is refused (host not a name or IPv4
// address, program not a path of one word, port outside 1-65535, match_ip of
// wildcards alone, hid out of range or the master's own) or not stored.
int slave_values_ok(int hid, const char* host, const char* match_ip, int port, const char* program, int max_groups,
                    const char* password); // the checks of slave_set; 1 when all pass
int slave_set(int hid, const char* host, const char* match_ip, int port, const char* program, int max_groups,
              const char* password, int save);
// Removes hid's entry, stores the table and reloads it, rebuilds the host
// table, closes the slave's link and deletes its users and groups. 0 when
// there was no such entry or the table could not be stored.
int slave_delete(int hid);
// A new slave for another server's administrator: the host id after the next
// unused one, a fresh random password (SLAVE_PASS_LEN letters into password,
// which holds one more byte), stored, with no further addresses (only this
// server's administrator sets those). 1, or 0 with nothing added when no host
// id up to SLAVE_MAX_HID is left or the entry cannot be stored.
constexpr int SLAVE_PASS_LEN = 10;
int slave_register(const char* host, int port, const char* program, int max_groups, int* hid, char* password);
// Registrations by another server's administrator wait in slaves_pending.dat,
// outside the live table, until this server's administrator approves them.
// The same host id and password rules as slave_register; match_ip is where
// the registration came from. 1 when held, else 0 with nothing stored.
int slave_register_pending(const char* host, int port, const char* program, const char* match_ip, int max_groups,
                           int* hid, char* password);
slave* slaves_pending_load();   // a fresh copy of the held entries (slaves_free2); null when none
// Moves a held entry into the live table, stores it and rebuilds the host
// table. 0 when hid is not held, already in the live table, or not stored.
int slave_approve(int hid);
int slave_pending_delete(int hid); // 1 when hid was held and the rest is stored

// Resends.
int slave_setresend(int hid, int flag); // the line of hid in slaves_resend.dat; 1 stored
void slave_request_resends(int hid);
void slaves_request_resends();
int slaves_resend_all();

// Rewrites the first line of path whose first word is key as "key value", or
// appends it; comment lines are dropped. 0 when it was not stored.
int set_starting_line(const char* path, const char* key, const char* value, int must_exist);

// Master link checks (every second on a master).
void master_idle();
void master_send_update();
void slaves_expire();
