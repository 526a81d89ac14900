// Delivery of one message to all its recipients: user groups expanded into
// their members, one delivery entry per recipient kept on the request's
// channel until every answer is in, and one answer for the whole message.
#pragma once

#include "chan.h"

#include <cstdint>
#include <unordered_set>

struct user_list;
struct umessage_parameters;

constexpr int EXPAND_LIMIT = 1000;    // recipients of one message
constexpr int EXPAND_BUDGET = 100000; // comparisons and members looked at
constexpr int EXPAND_DEPTH = 10;      // nesting of user groups
constexpr int EXPAND_KIND_USER = 0;
constexpr int EXPAND_KIND_REMOTE_UGROUP = 1; // a user group delivered by its own server
constexpr int DELIVERY_DATA_KIND = 1;        // chan msg_data_kind of a delivery record

// Recipient list entries carry their kind in flags. Recipients left out by
// the limit or the budget are counted in *dropped (may be null). With seen,
// the (hid, id) of the list so far, a duplicate test costs one unit of
// budget instead of one per entry, so that a large group is not cut short
// by the comparisons long before the recipient limit.
using recipient_seen = std::unordered_set<uint64_t>;

user_list* cmd_create_message_recipients(const int* groups, const int* hids, const int* uids,
                                         const char* const* displays, int n, int avoid_hid, int avoid_uid,
                                         int* dropped);
user_list* single_add_recipient(user_list* list, int hid, int uid, const char* display, int kind, int* count,
                                int limit, int* budget, int* dropped, recipient_seen* seen = nullptr);
user_list* ugroup_add_recipients(int ugid, user_list* list, int* count, int depth, int limit, int* budget,
                                 int avoid_hid, int avoid_uid, int* dropped, recipient_seen* seen = nullptr);

// Delivers p to every recipient of list; dropped recipients make the answer
// a partial send. 1 when every recipient has its answer, else 0.
int cmd_deliver_messages(chan* c, chan_wait_cb finish, const user_list* list, const umessage_parameters* p,
                         int dropped);
// The answer code of the whole delivery, its text in bf (5000 bytes); frees the record.
int cmd_deliver_messages_reponse(chan* c, char* bf);
// The answer the delivery gets when every local delivery parked on its sync
// lands as stored; -1 while another answer (another server's) is to come.
// The record stays.
int cmd_deliver_pending_reponse(chan* c, char* bf);
// The sender's own copy, appended after the deliveries (mark taken before
// it): the delivery finishes once its sync is in too; 1 when parked.
int cmd_deliver_park_own_copy(chan* c, long mark);
int cmd_deliver_own_copy_failed(chan* c);
// 1 when every answer is in and each parked delivery got the one it waited for.
int cmd_deliver_all_as_pending(chan* c);
// Data the sender's command keeps with the record (freed with it by free_fn);
// record null: c's. Replaces and frees what was kept.
void cmd_deliver_set_resume_data(chan* c, void* record, void* data, void (*free_fn)(void*));
void* cmd_deliver_resume_data(chan* c);
int local_send_messagef(const umessage_parameters* p, char* status);
int remote_send_messagef_cb(int ok, int delivery_id, int finish, chan* c, const char* answer);
int cmd_parse_remote_reponse(int ok, const char* answer, const char** text);
void cmd_deliver_free_data(void* record); // frees the entries and their texts; the block stays
