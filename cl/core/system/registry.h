// Registry: the registry keys and values the client reads, kept on Linux in
// the key/value file "registry.dat" of the data folder:
//
//     [HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings]
//     ProxyEnable=dword:1
//     ProxyServer=sz:http=proxy.example:3128;ftp=ftp.example:21
//
// A "[ROOT\sub-key]" line opens a key; "name=sz:text" and "name=dword:n"
// (decimal, or hex after "0x") lines are its values. Blank lines and lines
// starting with ';' or '#' are skipped; a CR before the line end is dropped.
// Roots, keys and value names compare without regard to ASCII case, as the
// Windows registry does; "HKCU", "HKLM" stand for their long names. A key's
// default value has the name "@" (an empty name means it).
// The core declares the service; the platform layer implements it:
// platform/registry_file.h (the file, put in place by platform::use_system()),
// platform/fake/registry_fake.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cl::platform {

enum class RegType { sz, dword };

struct RegValue {
    RegType type = RegType::sz;
    std::string data;        // sz: the text; dword: the four bytes, low-order first
    std::uint32_t dword = 0; // dword: the number; sz: 0
};

class Registry {
public:
    virtual ~Registry() = default;
    // True when the key can be opened for reading.
    virtual bool has_key(std::string_view root, std::string_view sub_key) const = 0;
    // The value; false when the key or the value is missing.
    virtual bool read(std::string_view root, std::string_view sub_key, std::string_view name,
                      RegValue& out) const = 0;
    // Sets a text value, making the key when it is missing; false when it was
    // not stored (a text with a line break cannot be).
    virtual bool write_sz(std::string_view root, std::string_view sub_key, std::string_view name,
                          std::string_view text) = 0;
    // Deletes the key with its values; true also when there was none.
    virtual bool remove_key(std::string_view root, std::string_view sub_key) = 0;
};

// The registry in use: registry.dat of the data folder unless a test set another.
Registry& registry();
// Puts r in use (the caller keeps it alive); nullptr goes back to the file.
void set_registry(Registry* r);
// Names the system's registry (the platform layer does, at start).
void set_system_registry(Registry* r);

}  // namespace cl::platform
