// Link detection in 8-bit text: web, mail and ftp addresses, file and
// network paths (also with spaces in folder names), and the text
// normalisations the text views need. No state.
#pragma once

#include <initializer_list>
#include <string>

namespace cl {

// Link types.
enum : int { kLinkNone = 0, kLinkWeb = 1, kLinkPath = 2, kLinkFtp = 3 };

bool IsAsciiLetter(char c);
// Space, tab, CR, LF, "<", ">", "(" and ")": a link starts only after one.
bool IsLinkDelimiter(char c);
// The type of the link starting at pos (0 when none).
int LinkTypeAt(const std::string& text, size_t pos = 0);
// The link starting at pos, or empty.
std::string LinkAt(const std::string& text, size_t pos = 0);
// Whether a path with spaces goes on at pos (the text after a space).
bool PathWordFollows(const std::string& text, size_t pos);
std::string FindFirstLink(const std::string& text);
// text keeps what comes before the first link; false (text unchanged) when none.
bool SplitAtFirstLink(std::string& text, std::string& link, std::string& after);
// "www." gets "http://", "ftp." gets "ftp://" in front.
std::string LinkAddScheme(const std::string& link);
// The link covering character position pos, or empty.
std::string LinkAround(const std::string& text, int pos);
// A UTF-16 (little-endian) text with its byte-order mark becomes UTF-8.
std::string WideTextToAnsi(const std::string& text);
std::string RemoveCR(const std::string& text);
std::string AddCR(const std::string& text);
// Whether a link (scheme completed) is one the client may open: http:,
// https:, ftp: and mailto: only; paths are shown and copied, never opened.
bool LinkMayOpen(const std::string& link);
// Whether the link starts with one of the schemes ("http:"), any letter case.
bool LinkHasScheme(const std::string& link, std::initializer_list<const char*> schemes);
// The link as the opener gets it: blanks, control characters and quotes
// percent-encoded, so no handler's command line can split or quote it.
std::string LinkForShell(const std::string& link);

}  // namespace cl
