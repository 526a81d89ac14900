// Messages for users and user groups of another server of the federation:
// the host command send_message that carries one message block there, sent
// waiting for its one-line answer or in the background, and its handling on
// the receiving server.
#pragma once

struct chan;
struct dbuf;
struct umessage_parameters;

constexpr int REMOTE_TEXT_MAX = 60000; // bytes of one encoded text and of the whole body

// The body of send_message for p: a URL-encoded form without attachments,
// else multipart with the boundary written to boundary (200 bytes). The
// caller frees the buffer.
dbuf* remote_send_message_data(const umessage_parameters* p, char* boundary);
// Sends p to its tohid and parks the request of c until the answer comes,
// which goes to remote_send_messagef_cb as the answer of delivery_id. 1.
int remote_send_messagef(chan* c, int delivery_id, const umessage_parameters* p);
// Sends p to its tohid without waiting for an answer: 1, or 0 when its
// command could not be queued.
int remote_send_messagef_background(const umessage_parameters* p);
// The host command send_message: finished 0 delivers, 1 (its own finish)
// writes the answer of the deliveries that came in.
int cmd_remote_send_message(chan* c, int finished, const char* text);
// 1 when text holds only digits, ',' and '-' (an empty text too).
int is_num_and_commas(const char* text);
