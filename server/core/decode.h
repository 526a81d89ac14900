// Line escapes for one-line records and reply lines, field splitters that
// keep empty fields, mail address extraction, the mail decoders (base64
// lines, uuencoded lines, quoted-printable, RFC 2047 words) and the
// character set conversions into UTF-8, the one set of the store.
//
// Line escapes: LF -> \n, CR -> \r, '\' -> \\, ':' -> \c, '|' -> \b; every
// other byte is kept. Decoding turns \n \r \c \b back and any other escape
// into one backslash (the letter is dropped).
#pragma once

#include <cstddef>
#include <string>

// Escapes len bytes of text (-1: up to its terminator; null: nothing) into
// dst of size bytes, stopping before an escape pair could be split; always
// terminated. Returns dst.
char* lib_line_encode(const char* text, int len, char* dst, int size);
// Undoes the escapes of the first len bytes of bf in place and terminates
// the result. Returns bf.
char* lib_line_decode(char* bf, int len);

// Field splitters in the manner of strtok, but two separators in a row give
// an empty field; a text ending in a separator gives no empty last field.
// A non-null text starts a new scan; each routine keeps its own position.
char* strtok_alt2(char* text, char sep);
char* strtok_alt(char* text, const char* seps);
// The next field of strtok_alt2 (same scan), line-decoded in place.
char* strtok_alt_and_decode(char* text, char sep);

int lib_isspace(int c); // space, tab, CR and LF only

// Bare address of "Name <addr>" (the first '<' outside double quotes to the
// next '>'), cut at '(', blank or line end; copied to the start of bf (size
// bytes). Returns bf.
char* lib_extract_email_bf(const char* text, char* bf, int size);
// Display name: the quoted part, else the part before '<' without trailing
// blanks (both in bf), else the text itself.
const char* lib_extract_email_name_bf(const char* text, char* bf, int size);
// 1 when the extracted address holds an '@' with a '.' somewhere after it.
int lib_is_email_address(const char* text);

// One line of base64 (a stray last character such as a line end is
// ignored) appended to out, unterminated; the byte count, or -1 on a
// character outside the alphabet.
int decode_base64(const char* text, char* out);
// One uuencoded line (count character first, CR/LF already cut) into out;
// the byte count, or -1 when the line ends before the count is reached.
int decode_uu(const char* line, char* out);

int hex_digit(int c);         // 0..15; 0 for a non-hex character
int hex_char(const char* p);  // the byte of the two hex digits at p

// Quoted-printable text into out (size bytes); "=XX" bytes, "_" blanks, a
// final "=" is a soft break, otherwise CR LF is appended. The byte count;
// out is not terminated.
int decode_quoted_printable(const char* text, char* out, int size);
// Q-encoded text up to the first '?' into out (101 bytes), terminated.
char* decode_iso_q(const char* text, char* out);
// Base64 text up to the first '?' into out (200 bytes), terminated; empty
// when it does not decode.
char* decode_iso_b(const char* text, char* out);
// One encoded word ("=?charset?Q?...?=" or "=?charset?B?...?=") in any
// character set iconv knows, decoded into UTF-8 in out (200 bytes), cut at a
// decoded CR or LF and never inside a character. Any other text (an unknown
// character set too) comes back as the word itself.
const char* decode_iso(const char* word, char* out);

// ---- Character sets: the store keeps UTF-8 ----

// 1 when the n bytes are well-formed UTF-8 (no overlong forms, surrogates
// or values past U+10FFFF).
int utf8_valid(const char* text, size_t n);
// The n bytes with every well-formed UTF-8 sequence kept and every other
// byte read as Windows-1252: how text of no known character set, or stored
// by an earlier version, is shown. Never a replacement character.
std::string utf8_repair(const char* text, size_t n);
// The characters of a UTF-8 text: every byte that does not continue one.
size_t utf8_chars(const char* text);
// As ncpy, at most n bytes into dst (n + 1 bytes), but a cut falls before
// the character it would split, so no half character is kept.
char* ncpy_utf8(char* dst, const char* src, int n);
// The n bytes of the named character set (any name iconv knows; quotes and
// an RFC 2231 language suffix are ignored) as UTF-8 into out. ISO-8859-1 and
// US-ASCII are read as Windows-1252, as mail programs write them; a byte the
// set cannot hold is read as Windows-1252 too. 0 (out empty) when the set is
// not known.
int charset_to_utf8(const char* charset, const char* text, size_t n, std::string* out);
// A mail or news header value with its encoded words decoded into UTF-8,
// with text around them; blanks between two encoded words go, as RFC 2047
// says; other 8-bit text is taken through utf8_repair. Control characters
// become blanks. With address set (From, To, Cc) a decoded run that holds a
// character special in addresses is written as a quoted string.
std::string mail_header_decode(const char* value, int address);
// The value of the parameter name ("charset") of a header value such as
// "text/plain; charset=\"iso-8859-1\"", unquoted; empty when absent.
std::string mime_param(const char* value, const char* name);
