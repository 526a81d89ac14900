// Proxy discovery: the system browser's proxy settings from the registry,
// the Netscape browser's from its prefs.js, the exception rules that decide
// which hosts bypass the proxy, and the registry readers other parts share.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace cl {

struct proxy_settings {
    bool enabled = false;
    bool over_ride_local = false; // "<local>" was in the exception list
    std::vector<std::string> exceptions;
    std::string host;
    std::int32_t port = 8080;
    bool auto_config = false;
    std::string auto_config_url;
};

bool GetExplorerProxySettings(proxy_settings* s);
bool GetNetscapeProxySettings(proxy_settings* s);
void ReadPref(const std::string& line, std::string& name, std::string& value);
std::string GetWindowsPath();

// Windows paths of the browsers' files ("C:\Program Files\...") are looked
// for below this folder, every drive alike; empty: the file system's root.
void SetDriveRoot(const std::string& root);
std::string DrivePath(const std::string& windows_path);

void ParseProxyExceptions(proxy_settings* s, const std::string& text);
void ParseProxyExceptions(proxy_settings* s, const std::string& text, const std::string& separators);
bool IsMatch(const char* pattern, const char* host);
bool UseProxy(const char* host, const proxy_settings* s);
std::string ProxyExceptionString(const std::vector<std::string>& exceptions, bool line_breaks);
std::string ProxyString(const proxy_settings* s);
std::unique_ptr<proxy_settings> DupProxySettings(const proxy_settings& s);

// The value as text (up to a zero byte); nothing when it cannot be read or
// is over 10000 bytes.
std::optional<std::string> GetRegistryString(const char* root, const char* sub_key, const char* name);
std::string GetRegistryAnsiString(const char* root, const char* sub_key, const char* name);

} // namespace cl
