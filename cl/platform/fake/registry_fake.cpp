/*
 * Holds a registry in memory as a map of keys, each a map of values. The test's setters build
 * registry text and parse it, while the Registry calls go straight to the map under names from
 * registry_key_name and registry_value_name. Both routes must arrive at the same names, or a value
 * set by a test would not be found by read.
 */
#include "platform/fake/registry_fake.h"

#include <cctype>

namespace cl::platform {

namespace {
// Name "a", kind "sz:" and value "b" give "a=sz:b" and a line break.
std::string text_line(std::string_view name, std::string_view kind, std::string_view value) {
    std::string line(name);
    line.append(1, '=').append(kind).append(value).append(1, '\n');
    return line;
}
// One value through the file parser, so the fake folds names as the file does.
void put(RegistryKeys& keys, std::string_view root, std::string_view sub_key, const std::string& line) {
    std::string text(1, '[');
    text.append(root).append(1, '\\').append(sub_key).append("]\n").append(line);
    // Merged value by value, so the key's other values stay; a repeated name is overwritten.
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
    auto v = k->second.find(registry_value_name(name));
    if (v == k->second.end()) return false;
    // Reached only when key and value both exist; otherwise out keeps what the caller had in it.
    out = v->second;
    return true;
}

bool FakeRegistry::write_sz(std::string_view root, std::string_view sub_key, std::string_view name,
                            std::string_view text) {
    // Counts attempts, so refused writes are included.
    writes++;
    if (fail_writes || text.find_first_of("\r\n") != std::string_view::npos) return false;
    keys[registry_key_name(root, sub_key)][registry_value_name(name)] = RegValue{RegType::sz, std::string(text), 0};
    return true;
}

bool FakeRegistry::remove_key(std::string_view root, std::string_view sub_key) {
    writes++;
    if (fail_writes) return false;
    // Removing an absent key also succeeds. Only this exact key goes; keys below it are entries of
    // their own and stay.
    keys.erase(registry_key_name(root, sub_key));
    return true;
}

}  // namespace cl::platform
