#include "core/proxy.h"

#include "core/log.h"
#include "core/trace.h"
#include "core/registry.h"
#include "core/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace cl {

namespace {

const char* const kHkcu = "HKEY_CURRENT_USER";
const char* const kInternetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
// Reads go through one buffer of this size, each allowed one byte less.
constexpr std::size_t kRegBuffer = 10000;

std::string drive_root;

bool IsBlankOrControl(char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= ' ' || u == 0x7f;
}

std::string TrimBlanks(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && IsBlankOrControl(s[a])) a++;
    while (b > a && IsBlankOrControl(s[b - 1])) b--;
    return s.substr(a, b - a);
}

// The bytes the registry would hand over: a text with its terminator.
std::size_t ValueBytes(const platform::RegValue& v) {
    return v.type == platform::RegType::sz ? v.data.size() + 1 : 4;
}

// False when the value is missing or does not fit the read buffer.
bool ReadValue(const char* root, const char* sub_key, const char* name, platform::RegValue& v,
               std::size_t room) {
    return platform::registry().read(root, sub_key, name, v) && ValueBytes(v) <= room;
}

std::string ValueText(const platform::RegValue& v) { return std::string(v.data.c_str()); }

void ResetRecord(proxy_settings* s) {
    s->enabled = false;
    s->port = 8080;
    s->host.clear();
    s->exceptions.clear();
    s->auto_config = false;
    s->auto_config_url.clear();
}

// The http proxy of a ProxyServer value: "host:port", or
// "ftp=...;http=host:port;https=..." with one entry per protocol.
std::optional<std::string> HttpEntry(const std::string& value) {
    StringArray entries;
    Tokenize(value, ";\r\n", entries);
    for (const std::string& e : entries) {
        std::size_t eq = e.find('=');
        if (eq == std::string::npos) return e;
        if (strcasecmp(e.substr(0, eq).c_str(), "http") == 0) return e.substr(eq + 1);
    }
    return std::nullopt;
}

} // namespace

void SetDriveRoot(const std::string& root) {
    CL_FN_HERE();
    drive_root = root;
    while (!drive_root.empty() && drive_root.back() == '/') drive_root.pop_back();
}

std::string DrivePath(const std::string& windows_path) {
    CL_FN_HERE();
    std::string p = windows_path;
    if (p.size() >= 2 && p[1] == ':') p.erase(0, 2);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || p[0] != '/') p.insert(p.begin(), '/');
    return drive_root + p;
}

bool GetExplorerProxySettings(proxy_settings* s) {
    CL_FN_HERE();
    if (!s) return false;
    ResetRecord(s);
    if (!platform::registry().has_key(kHkcu, kInternetSettings)) {
        LogError("Couldn't open registry :HKEY_CURRENT_USER%s ", kInternetSettings);
        return false;
    }
    platform::RegValue v;
    if (!ReadValue(kHkcu, kInternetSettings, "ProxyEnable", v, kRegBuffer - 1)) return false;
    s->enabled = !v.data.empty() && v.data[0] != 0;
    LogDebug("Got Proxy Enabled %d", s->enabled ? 1 : 0);
    if (ReadValue(kHkcu, kInternetSettings, "AutoConfigURL", v, kRegBuffer - 1)) {
        s->auto_config = true;
        s->auto_config_url = ValueText(v);
        LogDebug("Got auto-config-url = [%s]", s->auto_config_url.c_str());
    }
    if (!ReadValue(kHkcu, kInternetSettings, "ProxyServer", v, kRegBuffer - 1)) return false;
    std::string server = ValueText(v);
    LogDebug("Got ProxyServer {%s}", server.c_str());
    if (std::optional<std::string> http = HttpEntry(server)) {
        LogDebug("Got Http value (%s)", http->c_str());
        StringArray pieces;
        Tokenize(*http, ":\r\n\t ", pieces);
        if (pieces.size() < 2) return false;
        s->host = pieces[0];
        s->port = static_cast<std::int32_t>(std::atol(pieces[1].c_str()));
        LogDebug("Set host to %s:%d", s->host.c_str(), s->port);
    }
    if (ReadValue(kHkcu, kInternetSettings, "ProxyOverride", v, kRegBuffer - 1) &&
        v.type == platform::RegType::sz)
        ParseProxyExceptions(s, ValueText(v));
    else
        s->exceptions.clear();
    return true;
}

bool GetNetscapeProxySettings(proxy_settings* s) {
    CL_FN_HERE();
    LogDebug("Getting Netscape Settings");
    if (!s) return false;
    StringArray folders;
    std::string install =
        GetRegistryAnsiString(kHkcu, "Software\\Netscape\\Netscape Navigator\\Main", "Install Directory");
    LogDebug("Read Install Directory [%s]", install.c_str());
    if (!install.empty()) {
        if (install.find("\\Communicator") != std::string::npos)
            folders.push_back(install.substr(0, install.size() - 13));
        folders.push_back(install);
    }
    folders.push_back("\\Program Files\\Netscape");
    folders.push_back("\\Program Files\\Netscape\\Communicator");
    std::string drive = GetWindowsPath();
    if (!drive.empty()) {
        folders.push_back(drive + "\\Program Files\\Netscape");
        folders.push_back(drive + "\\Program Files\\Netscape\\Communicator");
    }
    folders.push_back("C:\\Program Files\\Netscape");
    folders.push_back("C:\\Program Files\\Netscape\\Communicator");

    std::string user =
        GetRegistryAnsiString(kHkcu, "Software\\Netscape\\Netscape Navigator\\biff", "CurrentUser");
    if (user.empty()) {
        LogDebug("Could not find netscape current user name");
        return false;
    }
    LogDebug("Read netscape current user as [%s]", user.c_str());
    for (char& c : user)
        if (c == ' ') c = '_';

    std::FILE* f = nullptr;
    std::string path;
    for (const std::string& folder : folders) {
        path = DrivePath(folder + "\\Users\\" + user + "\\prefs.js");
        LogDebug("Trying Netscape Prefs file_name={%s}", path.c_str());
        f = std::fopen(path.c_str(), "r");
        if (f) break;
    }
    if (!f) {
        LogDebug("Could not find netscape prefs file");
        return false;
    }
    LogDebug("Using netscape prefs file(%s)", path.c_str());
    ResetRecord(s);
    char line[999];
    while (std::fgets(line, sizeof line, f)) {
        if (std::strlen(line) < 12) continue;
        std::string name, value;
        ReadPref(line, name, value);
        if (name.empty()) continue;
        if (name == "network.proxy.type") {
            s->enabled = !value.empty() && value != "0";
            if (value == "2") {
                s->auto_config = true;
                LogDebug("Read use auto-config");
            }
            if (s->enabled)
                LogDebug("Read enable true");
            else
                LogDebug("Read enable false");
        } else if (name == "network.proxy.http_port") {
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            s->port = end == value.c_str() ? 8080 : static_cast<std::int32_t>(port);
            LogDebug("Read port=%d", s->port);
        } else if (name == "network.proxy.autoconfig_url") {
            s->auto_config_url = value;
            LogDebug("Read auto_config_url=%s", value.c_str());
        } else if (name == "network.proxy.http") {
            s->host = value;
            LogDebug("Read name={%s}", value.c_str());
        } else if (name == "network.proxy.no_proxies_on") {
            ParseProxyExceptions(s, value, ",\r\n\t ");
        }
    }
    std::fclose(f);
    LogDebug("Success in Reading Netscape Prefs");
    return true;
}

void ReadPref(const std::string& line, std::string& name, std::string& value) {
    CL_FN_HERE();
    name.clear();
    value.clear();
    std::string l = TrimBlanks(line);
    if (l.rfind("user_pref(", 0) != 0 || l.size() < 13 || l.compare(l.size() - 2, 2, ");") != 0) return;
    // The "user_pref(" and the quote that opens the name, and the ");".
    std::string rest = l.substr(11, l.size() - 13);
    std::size_t q = rest.find('"');
    if (q == std::string::npos) return;
    name = rest.substr(0, q);
    rest.erase(0, q + 1);
    std::size_t open = rest.find('"');
    if (open != std::string::npos) {
        std::size_t close = rest.find('"', open + 1);
        if (close != std::string::npos) value = rest.substr(open + 1, close - open - 1);
        return;
    }
    rest.erase(0, rest.find_first_not_of(" ,"));
    value = TrimBlanks(rest);
}

std::string GetWindowsPath() {
    CL_FN_HERE();
    // No Windows system folder here, so no drive of its own to try.
    return std::string();
}

void ParseProxyExceptions(proxy_settings* s, const std::string& text) {
    CL_FN_HERE();
    ParseProxyExceptions(s, text, ";\r\n\t ");
}

void ParseProxyExceptions(proxy_settings* s, const std::string& text, const std::string& separators) {
    CL_FN_HERE();
    LogDebug("Got ProxyOverried {%s}", text.c_str());
    s->exceptions.clear();
    s->over_ride_local = false;
    StringArray entries;
    Tokenize(text, separators, entries);
    for (const std::string& e : entries) {
        if (e == "<local>") {
            s->over_ride_local = true;
            LogDebug("setting over_ride_local to true");
        } else {
            s->exceptions.push_back(e);
            LogDebug("Adding new override {%s}", e.c_str());
        }
    }
}

bool IsMatch(const char* pattern, const char* host) {
    CL_FN_HERE();
    if (!pattern || !host || !*pattern || !*host) return false;
    std::size_t n = std::min(std::strlen(pattern), std::strlen(host));
    if (std::strncmp(pattern, host, n) == 0) return true;
    const char* pdot = std::strchr(pattern, '.');
    const char* hdot = std::strchr(host, '.');
    if (!pdot != !hdot) return false;
    if (!pdot) return pattern[0] == '*';
    if (!IsMatch(pdot + 1, hdot + 1)) return false;
    if (pattern[0] == '*') return true;
    return pdot - pattern == hdot - host &&
           std::strncmp(pattern, host, static_cast<std::size_t>(pdot - pattern)) == 0;
}

bool UseProxy(const char* host, const proxy_settings* s) {
    CL_FN_HERE();
    if (!s || !s->enabled) return false;
    for (const std::string& e : s->exceptions)
        if (IsMatch(e.c_str(), host)) return false;
    return true;
}

std::string ProxyExceptionString(const std::vector<std::string>& exceptions, bool line_breaks) {
    CL_FN_HERE();
    std::string out;
    for (std::size_t i = 0; i < exceptions.size(); i++) {
        if (i > 0) {
            out += ';';
            if (line_breaks && i % 2 == 0) out += "\r\n";
        }
        out += exceptions[i];
    }
    return out;
}

std::string ProxyString(const proxy_settings* s) {
    CL_FN_HERE();
    std::string out = "Proxy Settings:\n";
    if (!s) return out + "NULL";
    out += "Host:" + s->host + ":" + std::to_string(s->port) + "\n";
    out += std::string("Enabled:") + (s->enabled ? "true" : "false") + "\n";
    out += std::string("Local Exception:") + (s->over_ride_local ? "true" : "false") + "\n";
    out += "Exception:" + ProxyExceptionString(s->exceptions, false) + "\n";
    return out;
}

std::unique_ptr<proxy_settings> DupProxySettings(const proxy_settings& s) {
    CL_FN_HERE();
    auto copy = std::make_unique<proxy_settings>();
    copy->host = s.host;
    copy->port = s.port;
    copy->enabled = s.enabled;
    copy->over_ride_local = s.over_ride_local;
    copy->exceptions = s.exceptions;
    return copy;
}

std::optional<std::string> GetRegistryString(const char* root, const char* sub_key, const char* name) {
    CL_FN_HERE();
    if (!sub_key || !name) return std::nullopt;
    platform::RegValue v;
    if (!ReadValue(root ? root : "", sub_key, name, v, kRegBuffer)) return std::nullopt;
    return ValueText(v);
}

std::string GetRegistryAnsiString(const char* root, const char* sub_key, const char* name) {
    CL_FN_HERE();
    return GetRegistryString(root, sub_key, name).value_or(std::string());
}

} // namespace cl
