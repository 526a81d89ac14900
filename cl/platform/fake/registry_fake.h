// A registry a test fills: values set by call or from registry.dat text;
// every lookup is counted.
#pragma once

#include "platform/registry_file.h"

namespace cl::platform {

class FakeRegistry : public Registry {
public:
    RegistryKeys keys;
    mutable int lookups = 0;

    void load_text(std::string_view text) { keys = registry_parse(text); }
    void add_key(std::string_view root, std::string_view sub_key) { keys[registry_key_name(root, sub_key)]; }
    void set_sz(std::string_view root, std::string_view sub_key, std::string_view name, std::string_view text);
    void set_dword(std::string_view root, std::string_view sub_key, std::string_view name, std::uint32_t n);

    bool has_key(std::string_view root, std::string_view sub_key) const override;
    bool read(std::string_view root, std::string_view sub_key, std::string_view name,
              RegValue& out) const override;
    // Writes and removals are stored unless fail_writes is set.
    bool fail_writes = false;
    int writes = 0;
    bool write_sz(std::string_view root, std::string_view sub_key, std::string_view name,
                  std::string_view text) override;
    bool remove_key(std::string_view root, std::string_view sub_key) override;
};

}  // namespace cl::platform
