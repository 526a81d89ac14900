#include "platform/fake/registry_fake.h"

#include <cctype>

namespace cl::platform {

namespace {
std::string text_line(std::string_view name, std::string_view kind, std::string_view value) {
    std::string line(name);
    line.append(1, '=').append(kind).append(value).append(1, '\n');
    return line;
}
// One value through the file parser, so the fake folds names as the file does.
void put(RegistryKeys& keys, std::string_view root, std::string_view sub_key, const std::string& line) {
    std::string text(1, '[');
    text.append(root).append(1, '\\').append(sub_key).append("]\n").append(line);
    for (auto& [k, values] : registry_parse(text))
        for (auto& [n, v] : values) keys[k][n] = v;
}
}  // namespace

void FakeRegistry::set_sz(std::string_view root, std::string_view sub_key, std::string_view name,
                          std::string_view text) {
    put(keys, root, sub_key, text_line(name, "sz:", text));
}

void FakeRegistry::set_dword(std::string_view root, std::string_view sub_key, std::string_view name,
                             std::uint32_t n) {
    put(keys, root, sub_key, text_line(name, "dword:", std::to_string(n)));
}

bool FakeRegistry::has_key(std::string_view root, std::string_view sub_key) const {
    lookups++;
    return keys.count(registry_key_name(root, sub_key)) != 0;
}

bool FakeRegistry::read(std::string_view root, std::string_view sub_key, std::string_view name,
                        RegValue& out) const {
    lookups++;
    auto k = keys.find(registry_key_name(root, sub_key));
    if (k == keys.end()) return false;
    std::string n(name);
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto v = k->second.find(n);
    if (v == k->second.end()) return false;
    out = v->second;
    return true;
}

}  // namespace cl::platform
