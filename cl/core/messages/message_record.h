// The line forms of one message: the server form (35 values, the body in the
// following "data" item) and the cache form of "messages.dat" (36 values, the
// body as value 22), both ':'-ended and line-escaped, plus the two-value line
// of "messages.decrypted". The readers never fail: a missing value reads as
// empty or 0.
#pragma once

#include "core/records.h"

#include <string>

namespace cl {

constexpr const char* kPkcs7Header = "-----BEGIN PKCS7-----";

// Writes the cache form into buffer, using at most size bytes with the
// terminating zero; what does not fit is dropped (an escape pair is never
// split). No line feed.
void EncodeMessage(const message& m, char* buffer, int size);
// with_body: value 22 is present and read into the body (cache form).
// copy_input false: reads in place and changes text (colons become zero bytes,
// escapes are undone); true: text is left as it was.
void ParseMessage4(message& m, char* text, bool with_body, bool copy_input);
message ParseMessage3(const char* text, bool with_body);
message ParseMessage2(const char* text);  // the server form

// "mid:" and the escaped decrypted body, then ':'.
void EncodeDecryptedMessage(const message& m, char* buffer, int size);
void ParseDecryptedMessage(char** cursor, int& id, std::string& text);

namespace TMain_Menu {
// A "message2" or "MSG2" value, still escaped: the server form without body.
message ParseMessage(const std::string& value);
}

}  // namespace cl
