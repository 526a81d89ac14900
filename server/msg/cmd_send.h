// The send-message command of browsers, the desktop client and msgpost:
// checks the form, builds one message block, and saves it as a draft or
// hands it to the delivery with its recipients; then the one answer.
#pragma once

struct chan;
struct qmalloc_pool;
struct umessage_parameters;

constexpr int SEND_MAX_TEXT = 20000;  // bytes of a message text
constexpr int SEND_MAX_TO_CAP = 1000; // max_msg_to is lowered to this

// finished 0: the first run delivers; finished 1 (from the delivery's
// finish) writes the answer of the deliveries that came in. 1 when answered.
int cmd_send_message(chan* c, int finished, const char* text);
void cmd_send_message2(chan* c); // cmd_send_message(c, 0, "")
// The refusal: a failure result for the desktop client, send_failed.htm with the form put back for browsers.
void cmd_send_message_failed(const char* text);
void cmd_resend_message(chan* c); // the compose page again with the text of a failed message
// The finish of a command whose deliveries waited for answers: the request
// of c is decoded again (other requests used the module state meanwhile),
// cmd runs with finished 1 to write the answer, and the answer is sent.
// synced: the answer reports only what is on disk (chan_queued_is_synced).
void cmd_rerun_finished(chan* c, int (*cmd)(chan* c, int finished, const char* text), int synced = 0);
// The optional message values of the form into p; texts copied into pool.
void cmd_parse_incoming_message_parameters(umessage_parameters* p, qmalloc_pool* pool);
