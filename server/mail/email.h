// Outgoing mail: the queue and the relay connection. Mail is queued by
// appending it to work/email.que; the sender hands it to the relay smtp_host
// over one connection at a time, driven by the wait loop.
#pragma once

#include "safe.h"

#include <string>

struct chan;

void email_recheck_ini_vals(); // closes the relay connection when smtp_host changed
void email_idle(); // starts a relay dialogue when mail is queued (every second)
void email_clear_wait(); // the next idle tick may start a dialogue
int email_state(); // 0 while no relay dialogue runs

// Appends the mail file at path to the queue with the server's own headers
// (bounce marker, envelope recipient when given, product line, pass count).
// 1, or 0 when the queue or the mail file cannot be opened.
int email_file2(const char* path, int count, int give_bounces, const char* rcpt);
int email_file(const char* path); // count 0, give_email_bounces, no envelope recipient
// Highest pass count with which a mail may still go out.
int smtp_max_kestrum_count();

// A header value as a mail may carry it: ASCII text as it is, other text as
// RFC 2047 words (UTF-8, base64); of "Name <addr>" only the name is encoded.
// Into bf (size bytes); bf returned.
char* email_header_encode(const char* text, char* bf, int size);
// A MIME parameter value (name=, filename=): encoded like a header value,
// then in double quotes with '"' and '\' escaped. Into bf; bf returned.
char* email_param_quote(const char* text, char* bf, int size);
// 1 when text may stand in a mail header: no CR, LF or other control character.
int email_header_value_ok(const char* text);
// 1 when text is an address ("a@b.c") or a named address ("\"Name\" <a@b.c>").
int email_address_ok(const char* text);
// Queues a plain text mail; with a file, the file goes along as an attachment
// under its own name. reply_to may be null. 0 when a header value or an
// address is refused, the file cannot be read, or the queueing failed.
int email_message_with_file2(const char* from, const char* reply_to, const char* to, const char* subject,
                             const char* text, const char* file);
int email_message_with_file(const char* from, const char* to, const char* subject, const char* text,
                            const char* file);
// The mail half of the administrator notices (mivra_notice_hooks.email).
void email_notice(const char* from, const char* to, const char* subject, const char* body, const char* attachment);

// The line writer of the server's text protocols: formats at most 5009
// characters (the caller puts "\r\n" in the format), logs the debug copy
// "email -> %s" and queues the text on the channel. What chan_send returns.
int e_printf(chan* c, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
// The debug copy of a protocol line: the credential of a POP3 "PASS", an
// NNTP "AUTHINFO PASS" or an SMTP "AUTH PLAIN" line becomes "****".
std::string e_masked_line(const char* line);
