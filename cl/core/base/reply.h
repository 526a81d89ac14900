// Reading the server's reply lines: single items by name (body and HTTP
// header), success and failure texts, the two special replies every request
// may get (an expired login, an offered upgrade), line walks, colon fields
// and the line escapes. Missing items read as "", false or -1; nothing here
// fails. The status-bar forms (Success2, Success3) live in forms/status.h.
#pragma once

#include <string>

namespace cl {

// ---- Single items: case-insensitive name, first line wins, value untrimmed.
std::string GetItem(const std::string& reply, const std::string& name);
std::string GetItemNoDecode(const std::string& reply, const std::string& name);
std::string GetItem2(const std::string& reply, const std::string& name, bool decode);
std::string GetItem4(const std::string& reply, const std::string& name, bool decode);
// The same, for items that hold message text: the log shows only its length.
std::string GetItemQuiet(const std::string& reply, const std::string& name, bool decode);
bool GetTrue(const std::string& reply, const std::string& name);
int GetInt(const std::string& reply, const std::string& name);  // -1 when missing or not a number
// "name:" in a header text; decoded and trimmed.
std::string GetHeaderItem(const std::string& header, const std::string& name);

// Truth of a value: false for "", "0" and anything starting with f, F, 0, u, U.
bool IsTrue(const std::string& value);
// A whole (optionally signed) decimal number, -1 otherwise.
int WholeNumber(const std::string& text);

// ---- Result checks.
bool IsSuccess(const std::string& reply);
// On failure the reply is replaced by its failure text.
bool Success(std::string& reply);
bool SuccessNoSpecials(std::string& reply);
std::string FetchMessage(const std::string& reply);
std::string FetchMessage2(const std::string& reply, bool specials);
// Acts on an expired-login or upgrade-offer reply; true when it was one.
bool IsSpecialMessage(const std::string& reply);
// The same for a reply known to come from the main server over verified TLS
// (from_verified_main): only such an offer may be acted on.
bool IsSpecialMessage(const std::string& reply, bool from_verified_main);

// ---- Line walks.
// Takes the next non-empty line off the front; name and value trimmed.
bool UtilNextLine(std::string& text, std::string& name, std::string& value, bool decode);
bool NextLine(std::string& text, std::string& name, std::string& value);
// Cuts the next line in place; *cursor becomes null after the last line.
int UtilNextLine3(char** cursor, char** name, char** value);
int UtilNextLine2(char** cursor, std::string& name, std::string& value);

// ---- Colon fields of a value.
std::string NextValueFrom(std::string& text);
int NextIntValueFrom(std::string& text);
// Cut in place at ':' and decoded in place; an empty field at the end.
char* next_value_from(char** cursor);
int next_int_value_from(char** cursor);
// Splits at ':' into the outputs (2 to 10); the last keeps the rest. No decoding.
void Parse(const std::string& text, std::string& a, std::string& b);
void Parse(const std::string& text, std::string& a, std::string& b, std::string& c);
void Parse(const std::string& text, std::string& a, std::string& b, std::string& c, std::string& d);
void Parse(const std::string& text, std::string& a, std::string& b, std::string& c, std::string& d,
           std::string& e);
void Parse(const std::string& text, std::string& a, std::string& b, std::string& c, std::string& d,
           std::string& e, std::string& f);
void Parse(const std::string& text, std::string& a, std::string& b, std::string& c, std::string& d,
           std::string& e, std::string& f, std::string& g);
void Parse(const std::string& text, std::string& a, std::string& b, std::string& c, std::string& d,
           std::string& e, std::string& f, std::string& g, std::string& h);
void Parse(const std::string& text, std::string& a, std::string& b, std::string& c, std::string& d,
           std::string& e, std::string& f, std::string& g, std::string& h, std::string& i);
void Parse(const std::string& text, std::string& a, std::string& b, std::string& c, std::string& d,
           std::string& e, std::string& f, std::string& g, std::string& h, std::string& i, std::string& j);

// ---- Line escapes: \n \r \\ \c (':') \b ('|').
// Stops while the room left is 3 or less; always terminated (room > 0).
void tpl_encode(const char* source, char* dest, int room);
std::string TplEncode(const std::string& text);
int tpl_unencode(char* text);  // in place; returns the new length
void TplUnencode2(std::string& text);
std::string TplUnencode(const std::string& text);  // logs a bad escape
// Position of the first character in the set, or of the terminating zero.
const char* lib_first_pos_in(const char* text, const char* set);

// Whether a reply item's name names a secret, so its value is kept out of the log.
bool ReplyNameIsSecret(const std::string& name);

}  // namespace cl
