// UTF-8, the one encoding of every text the client shows and sends: checks,
// cuts at character boundaries, and the repair of bytes that are not UTF-8
// (written by an earlier version as Windows-1252 or Latin-1) so that no
// stored text shows as broken bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cl {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool Utf8Valid(std::string_view bytes);
// The bytes as UTF-8 to show: valid UTF-8 as it is; valid UTF-8 whose last
// character was cut short (a byte limit) without that stub, when the text is
// plainly UTF-8 (a stub of two or more bytes, or other characters beyond
// ASCII before it); anything else read as Windows-1252, each byte one character.
std::string ShownText(std::string_view bytes);
// The largest length of at most max_bytes that ends between characters.
size_t Utf8Cut(std::string_view bytes, size_t max_bytes);
// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD, as it is no character.
std::string Utf16ToUtf8(std::u16string_view text);
// How many characters (code points) the bytes hold; a byte that begins no
// well-formed character counts as one.
size_t Utf8Length(std::string_view bytes);
// The length of the first `chars` characters, counted as Utf8Length does.
size_t Utf8Prefix(std::string_view bytes, size_t chars);

}  // namespace cl
