// Outgoing mail: the queue and the relay connection. Mail is queued by
// appending it to work/email.que; the sender hands it to the relay smtp_host
// over one connection at a time, driven by the wait loop.
#pragma once

#include "safe.h"

#include <cstdint>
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
// A whole header line ("Name: value") as it may leave: unchanged when ASCII,
// else its value (taken as UTF-8, other bytes as Windows-1252) as RFC 2047
// words; in From, To, Cc, Bcc, Reply-To and Sender only the display names.
std::string email_header_line_encode(const std::string& line);
// A new Message-ID value, "<...@domain>", unique to this server.
std::string email_new_message_id();
// A MIME parameter value (name=, filename=): encoded like a header value,
// then in double quotes with '"' and '\' escaped. Into bf; bf returned.
char* email_param_quote(const char* text, char* bf, int size);
// 1 when text may stand in a mail header: no CR, LF or other control character.
int email_header_value_ok(const char* text);
// 1 when text is an address ("a@b.c") or a named address ("\"Name\" <a@b.c>").
int email_address_ok(const char* text);
// The composers: each writes the whole mail into the work file email.tmp,
// queues it and removes the file. Body lines are wrapped at 75 characters
// between words and never longer than 998 bytes; header values are refused
// when they hold a control character or an address is not one.
// A plain text mail; with a file, the file goes along as an attachment under
// its own name. reply_to may be null. 0 when a header value or an address is
// refused, the file cannot be read, or the queueing failed.
int email_message_with_file2(const char* from, const char* reply_to, const char* to, const char* subject,
                             const char* text, const char* file);
int email_message_with_file(const char* from, const char* to, const char* subject, const char* text,
                            const char* file);
// With att_data null (or att_len 0) a plain mail; else one attachment of that
// name and content type. 1 queued, else 0.
int email_message_with_attachment(const char* from, const char* to, const char* subject, const char* text,
                                  const char* att_name, const char* att_data, int64_t att_len, const char* att_type);
int email_message(const char* from, const char* to, const char* subject, const char* text);

// Mail templates: complete mails in the folder email of the data folder, with
// $$phrase$$ (the first on a line is translated) and ||variable|| markers.
const char* file_email(const char* name); // the template's path (static buffer)
// The line with its first $$phrase$$ translated (static buffer), or the line.
const char* email_lang_replace(const char* line);
struct pair;
// Fills the template with the variables and queues it: 1, or 0 when the
// template or the work file cannot be opened, a header would carry a line
// break or a header line passes 998 bytes.
int email_template(const char* name, const pair* vars);
// The password mails: a new account's (is_new) or a forgotten password's,
// each with a link that sets the password once; never the password itself.
int email_passwd(const char* to, const char* user_name, const char* link, int is_new);

// Notices to the manager (setting manager), from email_from, with the server's
// address before the text: 0 and nothing sent while manager is empty. The
// file is attached when given (mivra_notice_hooks.email).
int email_manager_with_file(const char* subject, const char* text, const char* file);
int email_manager(const char* subject, const char* text);

// The line writer of the server's text protocols: formats at most 5009
// characters (the caller puts "\r\n" in the format), logs the debug copy
// "email -> %s" and queues the text on the channel. What chan_send returns.
int e_printf(chan* c, const char* fmt, ...) KESTRUM_PRINTF(2, 3);
// The debug copy of a protocol line: the credential of a POP3 "PASS", an
// NNTP "AUTHINFO PASS" or an SMTP "AUTH PLAIN" line becomes "****".
std::string e_masked_line(const char* line);
