// Host commands to other servers of the federation: a form POST whose fields
// cmd=host_cmd, host_id (this server) and host_cmd (the word) come first,
// then, when an answer is awaited, give_up (the sender's clock time after
// which it reports no answer), followed by the word's own fields, sent to
// the address of the host's record.
// The answer or the failure reaches the callback once (web_request_cb_fn:
// id, ctx, ok, further, text, channel); ok 0 carries a failure text such as
// "No such host %d", called at once before the send returns.
#pragma once

#include "web.h"

// Appends name=value& with the value URL-encoded to the text of out (size
// bytes in all); 0 when it does not fit (out is then unchanged), else the
// number of characters appended. Callers build the data of their commands
// with it, so no value can add a field of its own.
int sform_encode(char* out, int size, const char* name, const char* value);
// The same for an integer value.
int sform_encode_int(char* out, int size, const char* name, long long value);

// Sends word with data (already a URL-encoded form text) to host hid; the
// whole body is cut at 4999 characters. cb may be null.
void hosts_request(int id, int ctx, int hid, const char* word, const char* data, web_request_cb_fn cb);
// The same as multipart/form-data: the parts cmd, host_id and host_cmd, then
// body (len bytes of whole parts with the same boundary) and the closing line.
void hosts_mime_request(int id, int ctx, int hid, const char* word, const char* boundary, const char* body,
                        int len, web_request_cb_fn cb);
// Sent once; the answer and any failure are ignored.
void hosts_tell(int hid, const char* word, const char* data);
