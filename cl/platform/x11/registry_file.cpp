// registry.dat: the registry keys and values of the client, one text file.
#include "platform/registry_file.h"

#include "core/files.h"
#include "core/folders.h"
#include "platform/x11/x11.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace cl::platform {

namespace {

// Folds byte by byte. The cast to unsigned char is needed because std::tolower is undefined for a
// negative char, which a byte above 127 can be. Keys and value names both pass through here, so
// lookups ignore ASCII case.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The long name of a root; the short forms stand for their long names.
std::string_view long_root_name(std::string_view lowered) {
    if (lowered == "hkcu") return "hkey_current_user";
    if (lowered == "hklm") return "hkey_local_machine";
    if (lowered == "hkcr") return "hkey_classes_root";
    if (lowered == "hku") return "hkey_users";
    // Any other root passes through as a view of the argument, so the caller's string must outlive
    // the result.
    return lowered;
}

std::string_view trim_cr(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool parse_dword(std::string_view text, std::uint32_t& out) {
    std::string t(text);
    if (t.empty()) return false;
    int base = 10;
    size_t skip = 0;
    // "0x1F" is read from its third character in base 16. A bare "0x" stays in base 10, stops at
    // the x and is refused. A leading zero does not mean octal: "010" is 10.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) base = 16, skip = 2;
    // strtoull sets errno on overflow but never clears it, so an old error would otherwise refuse
    // a good number.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(t.c_str() + skip, &end, base);
    // Refuses overflow, no digits, trailing characters and values over 32 bits; out is then left
    // untouched.
    if (errno || end == t.c_str() + skip || *end || v > 0xffffffffULL) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

// The lines of a text, each without its line end.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    // A final line end adds no empty last line, so split_lines followed by join_lines does not
    // make the file grow with each save.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        out.emplace_back(trim_cr(text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos)));
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    return out;
}

// The map key of a "[ROOT\sub-key]" line; empty for any other line.
std::string section_of(const std::string& line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return "";
    std::string_view full = std::string_view(line).substr(1, line.size() - 2);
    size_t bs = full.find('\\');
    // "[HKCU\Software\X]" becomes "hkey_current_user\software\x". Without a backslash the whole
    // text is the root and the sub-key is empty.
    return registry_key_name(full.substr(0, bs), bs == std::string_view::npos ? std::string_view{} : full.substr(bs + 1));
}

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out.append(l).append(1, '\n');
    return out;
}

}  // namespace

std::string registry_value_name(std::string_view name) { return name.empty() ? "@" : lower(name); }

// Edits the text rather than writing out parsed keys, so comments, order and unrelated lines
// survive. The name and key are written in the caller's spelling but compared folded; an empty
// name is stored as "@".
std::string registry_set_sz(std::string_view text, std::string_view root, std::string_view sub_key,
                            std::string_view name, std::string_view value) {
    auto lines = split_lines(text);
    std::string key = registry_key_name(root, sub_key);
    std::string wanted = registry_value_name(name);
    std::string line(name.empty() ? std::string_view("@") : name);
    line.append("=sz:").append(value);
    bool inside = false;
    size_t insert_at = std::string::npos;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].size() >= 2 && lines[i].front() == '[' && lines[i].back() == ']') {
            inside = section_of(lines[i]) == key;
            if (inside) insert_at = i + 1;
            continue;
        }
        if (!inside) continue;
        size_t eq = lines[i].find('=');
        if (eq != std::string::npos && eq > 0 && lower(lines[i].substr(0, eq)) == wanted) {
            lines[i] = line;
            return join_lines(lines);
        }
        // Blank lines do not move the insertion point. With the header at 0, "x=sz:1" at 1 and a
        // blank at 2, a new value goes in at 2, before the blank that separates the next section.
        if (!lines[i].empty()) insert_at = i + 1;
    }
    // No section matched, so the key is added at the end with its first value.
    if (insert_at == std::string::npos) {
        std::string header(1, '[');
        header.append(root).append(1, '\\').append(sub_key).append(1, ']');
        lines.push_back(header);
        lines.push_back(line);
    } else {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), line);
    }
    return join_lines(lines);
}

std::string registry_remove_key(std::string_view text, std::string_view root, std::string_view sub_key) {
    std::string key = registry_key_name(root, sub_key);
    std::vector<std::string> kept;
    bool inside = false;
    for (auto& l : split_lines(text)) {
        // Keys are compared whole, so sections of deeper sub-keys stay. Each section of this key
        // goes, with the comments and blank lines inside it.
        if (l.size() >= 2 && l.front() == '[' && l.back() == ']') inside = section_of(l) == key;
        if (!inside) kept.push_back(std::move(l));
    }
    return join_lines(kept);
}

// The one form in which keys are compared: long root, one backslash, folded sub-key without
// trailing backslashes. Parsing, lookups and edits must all use it, or the same key would not
// match itself.
std::string registry_key_name(std::string_view root, std::string_view sub_key) {
    std::string key = lower(sub_key);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    std::string lowered = lower(root);
    // The folded root is kept in a local because long_root_name may return a view into it.
    std::string name(long_root_name(lowered));
    name.append(1, '\\').append(key);
    return name;
}

RegistryKeys registry_parse(std::string_view text) {
    RegistryKeys keys;
    std::map<std::string, RegValue>* open = nullptr;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view line = trim_cr(text.substr(pos, nl == std::string_view::npos ? text.npos : nl - pos));
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string_view full = line.substr(1, line.size() - 2);
            size_t bs = full.find('\\');
            std::string_view root = full.substr(0, bs);
            std::string_view sub = bs == std::string_view::npos ? std::string_view{} : full.substr(bs + 1);
            // The entry is made even if no values follow, so has_key finds an empty section. A
            // repeated section adds to the same entry, and a later value of the same name replaces
            // the earlier one.
            open = &keys[registry_key_name(root, sub)];
            continue;
        }
        // The first '=' splits the line, so "a=sz:b=c" gives a the value "b=c".
        size_t eq = line.find('=');
        if (!open || eq == std::string_view::npos || eq == 0) continue;
        std::string_view name = line.substr(0, eq), rest = line.substr(eq + 1);
        RegValue v;
        if (rest.substr(0, 3) == "sz:") {
            v.type = RegType::sz;
            v.data = std::string(rest.substr(3));
        } else if (rest.substr(0, 6) == "dword:" && parse_dword(rest.substr(6), v.dword)) {
            v.type = RegType::dword;
            // Bytes go in lowest first, whatever the machine's order: 258 (0x102) gives 02 01 00
            // 00.
            for (int i = 0; i < 4; i++) v.data.push_back(static_cast<char>((v.dword >> (8 * i)) & 0xff));
        } else {
            continue;
        }
        (*open)[lower(name)] = std::move(v);
    }
    return keys;
}

FileRegistry::FileRegistry(std::string path) : path_(std::move(path)) {}

// With no path given, the folder is asked for on each call. It must end in its separator, as the
// file name is appended directly.
std::string FileRegistry::path() const {
    if (!path_.empty()) return path_;
    std::string p = folders().data();
    p.append("registry.dat");
    return p;
}

// Nothing is cached: each query reads and parses the file again. A file that cannot be opened
// reads as an empty registry.
RegistryKeys FileRegistry::load() const {
    std::ifstream in(path(), std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return registry_parse(ss.str());
}

bool FileRegistry::has_key(std::string_view root, std::string_view sub_key) const {
    return load().count(registry_key_name(root, sub_key)) != 0;
}

// out is written only when both the key and the value exist.
bool FileRegistry::read(std::string_view root, std::string_view sub_key, std::string_view name,
                        RegValue& out) const {
    auto keys = load();
    auto k = keys.find(registry_key_name(root, sub_key));
    if (k == keys.end()) return false;
    auto v = k->second.find(registry_value_name(name));
    if (v == k->second.end()) return false;
    out = v->second;
    return true;
}

namespace {
std::string load_text(const std::string& path) {
    std::string text;
    LoadFile(path, text);
    return text;
}
}  // namespace

bool FileRegistry::write_sz(std::string_view root, std::string_view sub_key, std::string_view name,
                            std::string_view text) {
    // A value takes one line, so a line break in it would spill the rest into the file as a line
    // of its own, perhaps even a section header.
    if (text.find_first_of("\r\n") != std::string_view::npos) return false;
    std::string p = path();
    return SaveFile(p, registry_set_sz(load_text(p), root, sub_key, name, text));
}

bool FileRegistry::remove_key(std::string_view root, std::string_view sub_key) {
    std::string p = path();
    // With no file the key is already absent: this succeeds without creating one.
    if (!lib_exists(p.c_str())) return true;
    return SaveFile(p, registry_remove_key(load_text(p), root, sub_key));
}

Registry& x11_registry() {
    static FileRegistry data_folder_file;
    return data_folder_file;
}

}  // namespace cl::platform
