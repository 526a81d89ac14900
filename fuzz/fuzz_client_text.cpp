// The desktop client's UTF-8 helpers over arbitrary bytes (server replies,
// cached messages, language tables of any age): what is shown is always
// well-formed UTF-8, UTF-8 stays as it is, and cuts and counts stay inside
// the text and between its characters; UTF-16 becomes well-formed UTF-8.
#include "core/utf8.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool valid = cl::Utf8Valid(bytes);
    const std::string shown = cl::ShownText(bytes);
    if (!cl::Utf8Valid(shown)) std::abort();
    if (valid && shown != bytes) std::abort();
    // Only a cut-off last character may go: what stays is the text's start.
    if (shown.size() < size && (bytes.substr(0, shown.size()) != shown || size - shown.size() > 3)) std::abort();
    for (size_t max : {size_t(0), size / 3, size / 2, size ? size - 1 : 0, size + 1}) {
        const size_t cut = cl::Utf8Cut(bytes, max);
        if (cut > max || cut > size) std::abort();
        if (valid && !cl::Utf8Valid(bytes.substr(0, cut))) std::abort();
    }
    const size_t length = cl::Utf8Length(bytes);
    if (length > size || (size && !length)) std::abort();
    if (cl::Utf8Prefix(bytes, length) != size || cl::Utf8Prefix(bytes, length / 2) > size) std::abort();
    // The same bytes as UTF-16 units: always well-formed UTF-8.
    std::u16string wide;
    for (size_t i = 0; i + 1 < size; i += 2) wide += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (!cl::Utf8Valid(cl::Utf16ToUtf8(wide))) std::abort();
    return 0;
}
