// Temporary text ring, printf-style formatting (plain and translated),
// position searches, the client's splitting rules, name:value halves,
// system error texts, the application title and two file helpers.
// Positions are 1-based; 0 means not found.
#pragma once

#include <string>
#include <vector>

#ifndef CL_PRINTF
#define CL_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

namespace cl {

using StringArray = std::vector<std::string>;

constexpr int TEMP_BUFFER_SIZE = 5000;
constexpr int TEMP_BUFFER_COUNT = 5;

// A text in the ring stays valid until four further buffers are handed out.
char* NextTempBuffer();
char* stringf(const char* fmt, ...) CL_PRINTF(1, 2); // at most 4999 characters
std::string AnsiStringf(const char* fmt, ...) CL_PRINTF(1, 2);
// The format is translated first; a translation whose conversions differ from
// the English ones (or that holds %n) is not trusted and the English serves.
std::string LangAnsiStringf(const char* fmt, ...) CL_PRINTF(1, 2);
// The format LangAnsiStringf prints with: the translation when it fits.
const char* TrustedFormat(const char* english, const char* translated);

int AnsiStringCharPos(const std::string& text, char c);
int FirstPos(const std::string& text, const std::string& set);
int NextBreakPos(const std::string& text, const std::string& breaks);

// Each clears the output first.
void Tokenize2(const std::string& text, char separator, char trailing, StringArray& out);
void TokenizeLines(const std::string& text, StringArray& out);
void Tokenize(const std::string& text, const std::string& separators, StringArray& out);
void TokenizeWithSpaces(const std::string& text, const std::string& breaks, StringArray& out);
// Words and double-quoted phrases cut in place in bf; returns how many.
int lib_word_split_with_phrases(char* bf, int size, const char* text, char** words, int max,
                                bool keep_empty);
void PhraseTokenize(const std::string& text, StringArray& out);
StringArray SearchSplit(const std::string& text, bool whole);

// A window title of two parts, "head - tail"; the head alone when the tail
// is empty, so that no title ends in a bare " - ".
std::string TitleWith(const std::string& head, const std::string& tail);
std::string PairName(const std::string& text);  // before the first ':'
std::string PairValue(const std::string& text); // after the first ':'

std::string ErrorMessage(int code); // empty when the system has no text
std::string LastError();

// The forms layer shows the title; until it hooks in, the title is only kept.
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();
void SetApplicationTitleHandler(void (*handler)(const std::string& title));

int lib_file_copy(const std::string& source, const std::string& target); // 1 or 0
int lib_touch_file(const std::string& path);                             // 1 or 0

} // namespace cl
