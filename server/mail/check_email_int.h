// Inside the new-mail checker: one mail-check account as a record, its
// preference value, the mailbox listing and the match rules, open to the
// module's tests.
#pragma once

#include <cstdint>

constexpr int CE_IDS = 100;      // ids in the seen list and in the listing ring
constexpr int CE_ID_SIZE = 200;  // one unique id with its NUL
constexpr int CE_HEADERS = 200;  // header lines held of one message
constexpr int64_t CE_BODY_MAX = 9999999;
constexpr int CE_PREF_MAX = 42599;

struct check_email_account {
    int uid;
    int num;           // slot 1-5 of the preference "check_email_%d"
    int64_t next_check;
    int quiet;         // the next check marks what is there as seen, without notices
    int listing_done;  // this check's listing came to its end
    int num_msg;
    int cur_msg;
    int do_from;       // first message to handle, -1 while the listing runs
    char cur_uidl[CE_ID_SIZE];
    char* headers[CE_HEADERS];
    int num_headers;
    char fetch_full_msg;
    char in_msg_header;
    char* msg;         // body of a message fetched whole
    int64_t msg_len, msg_cap;
    check_email_account* next;
    int chan_id;       // the POP3 channel while a check runs, 0 none
    int state;         // the dialogue's state
    char offers_tls;   // the server's capabilities list STLS
    char drop_input;   // what came in the clear behind the STLS reply is never read
    char enabled;
    char auto_created;
    int interval;
    char is_imap;
    char notify_offline;
    char send_full_message;
    char seen[CE_IDS][CE_ID_SIZE];
    int num_seen;
    char listed[CE_IDS][CE_ID_SIZE];
    int num_listed;
    int listed_next;
    char host[100];
    char user[50];
    char pass[50];
    char match[1000];
};

// Records come zeroed from the tracked heap; free releases the held message too.
check_email_account* check_email_new();
void check_email_free(check_email_account* a);
void check_email_free_msg(check_email_account* a); // header lines and body

// The preference value (version 2) of a record, in a buffer the next call overwrites.
const char* check_email_to_pref(const check_email_account* a);
// A new record from a stored value (versions 1 and 2); never null. uid and num are the caller's.
check_email_account* check_email_from_pref(const char* value);
// The static record of a new account's defaults (overwritten by each call).
check_email_account* default_ce();

// One line of the UIDL listing (also its "." end) and a handled message.
void check_email_uidl_line(check_email_account* a, const char* line);
void ce_save_done_cur_uidl(check_email_account* a);
void check_email_disk_save(check_email_account* a); // stores the record as its preference

// The match rules over the held header lines.
int check_email_match_msg(check_email_account* a);
int check_email_match_rules(check_email_account* a, const char* rules);
int check_email_rule_match(check_email_account* a, const char* condition);
const char* check_email_get_header(check_email_account* a, const char* name); // "" when none
// One line of TOP n 0 and of RETR n; the notice is given at the end.
void check_email_top_data(check_email_account* a, const char* line);
void check_email_msg_data(check_email_account* a, const char* line);
int check_email_give_msg(check_email_account* a); // 1 delivered

// The lists of the checker, for tests: queued and running records.
int check_email_queued(int uid);
int check_email_open(int uid);
int check_email_chans();
// Whether host[:port] names a port of check_email_ports (default 110).
int check_email_port_allowed(const char* host);
