// Base64 of RFC 4648 (standard alphabet, "=" padding). The encoder hands its
// output to a caller's function in lines of a chosen length.
#pragma once

#include <string>

namespace cl {

using Base64Out = int (*)(const char* text);
// Lines of line_len characters each followed by a separate CR LF call;
// 0 means pieces of 1000 without line breaks; above 1000 counts as 1000.
// Empty input gives no output. Always 1.
int base64_encode3(const unsigned char* data, int count, Base64Out out, int line_len);
// Appends the text at the encoder's target of Base64Encode; the count appended.
int do_print_bf(const char* text);
std::string Base64Encode(const std::string& text);  // one line; the text up to a NUL
// Appends the decoded bytes to out (after what is there): their count, or -1
// at a character outside the alphabet (bytes of earlier groups stay).
int base64_decode(const std::string& text, std::string& out);

}  // namespace cl
