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
// Windows registry does; "HKCU", "HKLM" stand for their long names.
// Implementations: x11/registry_file.cpp (the file), fake/registry_fake.h.
#pragma once

#include <cstdint>
#include <map>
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
};

// The registry in use: registry.dat of the data folder unless a test set another.
Registry& registry();
// Puts r in use (the caller keeps it alive); nullptr goes back to the file.
void set_registry(Registry* r);

// The keys of a registry.dat text: "ROOT\sub-key" (root in its long name,
// folded to lower case, as the lookups fold theirs) to its values by
// lower-cased name. Malformed lines are skipped.
using RegistryKeys = std::map<std::string, std::map<std::string, RegValue>>;
RegistryKeys registry_parse(std::string_view text);
// The map key of root and sub-key as registry_parse makes it.
std::string registry_key_name(std::string_view root, std::string_view sub_key);

// A registry read from one file at each lookup (registry.dat and fixtures).
class FileRegistry : public Registry {
public:
    // Empty path: registry.dat of the data folder in use at each lookup.
    explicit FileRegistry(std::string path = {});
    bool has_key(std::string_view root, std::string_view sub_key) const override;
    bool read(std::string_view root, std::string_view sub_key, std::string_view name,
              RegValue& out) const override;
    std::string path() const;
private:
    RegistryKeys load() const;
    std::string path_;
};

}  // namespace cl::platform
