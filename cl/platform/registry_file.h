// The registry file: registry.dat of the data folder (the system's registry,
// see core/registry.h for its format) and the fixtures the tests read.
#pragma once

#include "core/registry.h"

#include <map>
#include <string>
#include <string_view>

namespace cl::platform {

// The keys of a registry.dat text: "ROOT\sub-key" (root in its long name,
// folded to lower case, as the lookups fold theirs) to its values by
// lower-cased name. Malformed lines are skipped.
using RegistryKeys = std::map<std::string, std::map<std::string, RegValue>>;
RegistryKeys registry_parse(std::string_view text);
// The map key of root and sub-key as registry_parse makes it.
std::string registry_key_name(std::string_view root, std::string_view sub_key);
// The value name as the map keeps it: lower case, "@" for the default value.
std::string registry_value_name(std::string_view name);
// The registry.dat text with one text value set (the key made at the end
// when missing), or with one key removed; other lines stay as they were.
std::string registry_set_sz(std::string_view text, std::string_view root, std::string_view sub_key,
                            std::string_view name, std::string_view value);
std::string registry_remove_key(std::string_view text, std::string_view root, std::string_view sub_key);

// A registry read from one file at each lookup (registry.dat and fixtures).
class FileRegistry : public Registry {
public:
    // Empty path: registry.dat of the data folder in use at each lookup.
    explicit FileRegistry(std::string path = {});
    bool has_key(std::string_view root, std::string_view sub_key) const override;
    bool read(std::string_view root, std::string_view sub_key, std::string_view name,
              RegValue& out) const override;
    bool write_sz(std::string_view root, std::string_view sub_key, std::string_view name,
                  std::string_view text) override;
    bool remove_key(std::string_view root, std::string_view sub_key) override;
    std::string path() const;
private:
    RegistryKeys load() const;
    std::string path_;
};

}  // namespace cl::platform
