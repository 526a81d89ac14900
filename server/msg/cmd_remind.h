// Delayed sendings and reminders: the delay and repeat values of the forms,
// a delayed sending stored from the send command, a stored message turned
// into a reminder (cmd_remind_msg), and the delivery of one that fell due,
// carried by a channel record without socket until its answers are in.
#pragma once

struct chan;
struct umsg;
struct umessage_parameters;

constexpr int REMIND_MAX_DELAY = 157680000; // five years of 365 days
constexpr int REMIND_MIN_REPEAT = 10;       // seconds
constexpr int REMIND_CHAN_MARK = 0x52454d;  // proto_state of a reminder delivery's channel

int cmd_remind_in();     // the delay of the form in seconds (0 none); type 1 keeps it as the user's default
int cmd_remind_repeat(); // the repeat interval of the form in seconds (0 none), before the minimum
void cmd_set_remind_in_prefs(); // template values of the remind-in field from the preference remind_in
// Stores the block of the send command as a delayed sending of the current
// user and answers. 1 when stored.
int cmd_message_record_reminder(umessage_parameters* p, int delay);
void cmd_remind_msg(chan* c); // cmd_remind_msg: a reminder from the stored message mid
// The new message number, or 0 with the reason in err (5000 bytes).
int cmd_msg_make_reminder(int uid, int mid, char* err);
// Delivers the due message m of uid; 1, or 0 when no channel record could be made.
int cmd_msg_send_reminder_now(int uid, const umsg* m);
void cmd_send_reminder_finish(chan* c, int finished, const char* text);
// Fills p from the stored message with copies of its texts and attachments
// (cmd_free_msg_parameters releases them); 1.
int cmd_msg_to_parameters(const umsg* m, umessage_parameters* p);
void cmd_free_msg_parameters(umessage_parameters* p, int free_block);
