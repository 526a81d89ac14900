// Text conversions: line ends between the server's and the edit controls'
// forms, numbers with and without thousands separators, a case-insensitive
// search, the leading number of a text, one-line short forms, removal of
// characters and the content type of a file name for uploads.
#pragma once

#include <string>

namespace cl {

std::string FixLF(const std::string& text);         // CR LF line ends; up to the first NUL
std::string FixLineFeeds(const std::string& text);  // LF line ends
// Both in the temporary ring of stringf (valid for four further buffers).
const char* int_to_str(int value);
const char* lib_comma(int value);  // "1,234,567"; a minus sign stays in front of the groups
// The first case-insensitive occurrence of what in text; nullptr when none
// (always for an empty text).
const char* strstri(const char* text, const char* what);
int FirstIntValueFrom(const std::string& text);  // the leading digits and '-', else 0
// Cut to length characters (UTF-8, never inside one) with "..." when longer;
// CR, LF and TAB become blanks.
std::string MessageShortForm(const std::string& text, int length);
std::string RemoveChars(const std::string& text, const std::string& set);  // at most 995 kept
// The content type an upload of the file name goes with; one static buffer,
// overwritten by the next call.
const char* lib_content_type(const char* name);

}  // namespace cl
