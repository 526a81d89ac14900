// Probe commands of the preference values: a login reply's values taken in,
// then the request that sends them back, or chosen values as they would go.
#include "core/prefs.h"
#include "core/main_calls.h"
#include "probe/probe.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <map>
#include <string>

namespace {

std::string ReadAll() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string UrlDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The values of the request the preferences send, by table name.
// The arguments of the post the preferences make when saved ("" for none).
std::string SavedPost() {
    std::string last;
    cl::TMain::PostObserver() = [&last](const std::string& args) { last = args; };
    cl::Prefs().ServerSavePrefs();
    cl::TMain::PostObserver() = nullptr;
    return last;
}

std::map<std::string, std::string> SentValues() {
    std::map<std::string, std::string> values;
    const std::string args = SavedPost();
    if (args.empty()) return values;
    for (size_t start = 0; start < args.size();) {
        size_t end = args.find('&', start + 1);
        if (end == std::string::npos) end = args.size();
        std::string pair = args.substr(start + 1, end - start - 1);
        size_t eq = pair.find('=');
        if (pair.rfind("p_", 0) == 0 && eq != std::string::npos) {
            int n = std::atoi(pair.c_str() + 2);
            if (n >= 0 && n < cl::kServerPrefCount) values[cl::kServerPrefNames[n]] = UrlDecode(pair.substr(eq + 1));
        }
        start = end;
    }
    return values;
}

// saveprefs [NAME=VALUE...] < REPLY: the reply's values, then each NAME set
// as if it came from the server; prints the cmd_set_prefs arguments.
int probe_saveprefs(int argc, char** argv) {
    cl::TMain_Menu::TakePrefLines(ReadAll());
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        size_t eq = a.find('=');
        if (eq == std::string::npos || !cl::Prefs().CheckValue2(a.substr(0, eq), a.substr(eq + 1))) {
            std::fprintf(stderr, "not a preference: %s\n", a.c_str());
            return 1;
        }
    }
    const std::string args = SavedPost();
    if (args.empty()) return 1;
    std::printf("%s\n", args.c_str());
    return 0;
}
PROBE_COMMAND("saveprefs", "saveprefs [NAME=VALUE...] < REPLY", probe_saveprefs);

// prefs NAME... < REPLY: "NAME value" for each, as the preferences would send it.
int probe_prefs(int argc, char** argv) {
    cl::TMain_Menu::TakePrefLines(ReadAll());
    auto values = SentValues();
    int status = 0;
    for (int i = 1; i < argc; i++) {
        auto it = values.find(argv[i]);
        if (it == values.end()) {
            std::printf("%s -\n", argv[i]);
            status = 1;
        } else {
            std::printf("%s %s\n", argv[i], it->second.c_str());
        }
    }
    return status;
}
PROBE_COMMAND("prefs", "prefs NAME... < REPLY", probe_prefs);

}  // namespace
