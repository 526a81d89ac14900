// Proxy discovery: the registry and prefs.js sources, the exception rules
// and the texts made of a record.
#include "core/proxy.h"

#include "platform/fake/registry_fake.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using cl::proxy_settings;
using cl::platform::FakeRegistry;

const char* const kHkcu = "HKEY_CURRENT_USER";
const char* const kInet = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char* const kMain = "Software\\Netscape\\Netscape Navigator\\Main";
const char* const kBiff = "Software\\Netscape\\Netscape Navigator\\biff";

class Proxy : public testing::Test {
protected:
    void SetUp() override { cl::platform::set_registry(&reg); }
    void TearDown() override {
        cl::platform::set_registry(nullptr);
        cl::SetDriveRoot("");
    }
    void SetValue(const char* name, const std::string& text) {
        // Straight into the table: values may hold line ends the file form cannot.
        cl::platform::RegValue v;
        v.data = text;
        std::string lower(name);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reg.keys[cl::platform::registry_key_name(kHkcu, kInet)][lower] = v;
    }
    FakeRegistry reg;
};

TEST_F(Proxy, ExplorerProxyServerTable) {
    struct Row {
        std::string server;
        bool ok;
        std::string host;
        int port;
    } rows[] = {
        {"ftp=f.example:21;http=h.example:3128;https=s.example:443", true, "h.example", 3128},
        {"https=s.example:443;HTTP=h.example:80;ftp=f:21", true, "h.example", 80},
        {"\r\n;;https=s:1\r\nhttp=h:81", true, "h", 81},
        {"proxy.example:8000", true, "proxy.example", 8000},
        {"proxy.example: 8001", true, "proxy.example", 8001},
        {"proxy.example", false, "proxy.example", 8080},
        {"http=", false, "", 8080},
        {"ftp=f.example:21;https=s.example:443", true, "", 8080},
        {"", true, "", 8080},
        {"h:port", true, "h", 0}, // the port reads as atol reads it
    };
    for (const Row& r : rows) {
        reg.set_dword(kHkcu, kInet, "ProxyEnable", 1);
        SetValue("ProxyServer", r.server);
        proxy_settings s;
        s.host = "stale";
        s.port = 1;
        EXPECT_EQ(cl::GetExplorerProxySettings(&s), r.ok) << r.server;
        if (r.ok) {
            EXPECT_EQ(s.host, r.host) << r.server;
            EXPECT_EQ(s.port, r.port) << r.server;
            EXPECT_TRUE(s.enabled);
        }
    }
}

TEST_F(Proxy, ExplorerEnableOverrideAndAutoConfig) {
    reg.set_dword(kHkcu, kInet, "ProxyEnable", 0x100); // only the low byte counts
    reg.set_sz(kHkcu, kInet, "ProxyServer", "p.example:3128");
    reg.set_sz(kHkcu, kInet, "ProxyOverride", "*.intra;<local>;10.1.*");
    reg.set_sz(kHkcu, kInet, "AutoConfigURL", "http://wpad/proxy.pac");
    proxy_settings s;
    ASSERT_TRUE(cl::GetExplorerProxySettings(&s));
    EXPECT_FALSE(s.enabled);
    EXPECT_TRUE(s.over_ride_local);
    EXPECT_EQ(s.exceptions, (std::vector<std::string>{"*.intra", "10.1.*"}));
    EXPECT_TRUE(s.auto_config);
    EXPECT_EQ(s.auto_config_url, "http://wpad/proxy.pac");

    // An override of another type is no list.
    reg.set_dword(kHkcu, kInet, "ProxyOverride", 5);
    reg.set_dword(kHkcu, kInet, "ProxyEnable", 1);
    ASSERT_TRUE(cl::GetExplorerProxySettings(&s));
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.exceptions.empty());
}

TEST_F(Proxy, ExplorerMissingPieces) {
    proxy_settings s;
    EXPECT_FALSE(cl::GetExplorerProxySettings(nullptr));
    EXPECT_FALSE(cl::GetExplorerProxySettings(&s)); // no key
    reg.add_key(kHkcu, kInet);
    EXPECT_FALSE(cl::GetExplorerProxySettings(&s)); // no ProxyEnable
    reg.set_dword(kHkcu, kInet, "ProxyEnable", 1);
    EXPECT_FALSE(cl::GetExplorerProxySettings(&s)); // no ProxyServer
    // 9999 bytes with the terminator is what one read may take.
    SetValue("ProxyServer", std::string(9997, 'a') + ":1");
    EXPECT_FALSE(cl::GetExplorerProxySettings(&s));
    SetValue("ProxyServer", std::string(9996, 'a') + ":1");
    EXPECT_TRUE(cl::GetExplorerProxySettings(&s));
    EXPECT_EQ(s.host.size(), 9996u);
}

TEST(ProxyRules, IsMatchTable) {
    struct Row {
        const char* pattern;
        const char* host;
        bool match;
    } rows[] = {
        {"*.2.3", "1.2.3", true},
        {"10.1.2.*", "10.1.2.77", true},
        {"192.168.*", "192.168.1", true},
        {"192.168.*", "192.168.1.5", false}, // one label per '*'
        {"10.1", "10.1.2.3", true},
        {"10.1.2.3", "10.1", true}, // a host that begins the pattern
        {"intra", "intranet.example", true},
        {"*.example.com", "www.example.com", true},
        {"*.example.com", "www.example.org", false},
        {"*.example.com", "example.com", false},
        {"www.*.com", "www.shop.com", true},
        {"*", "localhost", true},
        {"*", "a.b", false},
        {"Intra", "intra", false}, // case counts
        {"abc.x", "abd.x", false},
        {"", "host", false},
        {"host", "", false},
        {nullptr, "host", false},
        {"host", nullptr, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(cl::IsMatch(r.pattern, r.host), r.match)
            << (r.pattern ? r.pattern : "null") << " ~ " << (r.host ? r.host : "null");
}

TEST(ProxyRules, UseProxyTable) {
    proxy_settings on;
    on.enabled = true;
    on.over_ride_local = true; // plays no part
    on.exceptions = {"*.intra", "10.*"};
    proxy_settings off = on;
    off.enabled = false;
    struct Row {
        const proxy_settings* s;
        const char* host;
        bool use;
    } rows[] = {
        {&on, "www.example.com", true}, {&on, "srv.intra", false}, {&on, "10.9", false},
        {&on, "localhost", true},       {&off, "www.example.com", false}, {nullptr, "x", false},
    };
    for (const Row& r : rows) EXPECT_EQ(cl::UseProxy(r.host, r.s), r.use) << r.host;
}

TEST(ProxyRules, ExceptionsAndTexts) {
    proxy_settings s;
    s.over_ride_local = true;
    cl::ParseProxyExceptions(&s, ";a;;b c\r\n<local>\td;e;");
    EXPECT_TRUE(s.over_ride_local);
    EXPECT_EQ(s.exceptions, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(cl::ProxyExceptionString(s.exceptions, false), "a;b;c;d;e");
    EXPECT_EQ(cl::ProxyExceptionString(s.exceptions, true), "a;b;\r\nc;d;\r\ne");
    EXPECT_EQ(cl::ProxyExceptionString({}, true), "");
    cl::ParseProxyExceptions(&s, "x,y z", ",");
    EXPECT_FALSE(s.over_ride_local);
    EXPECT_EQ(s.exceptions, (std::vector<std::string>{"x", "y z"}));

    s.host = "p.example";
    s.port = 3128;
    s.enabled = true;
    EXPECT_EQ(cl::ProxyString(&s), "Proxy Settings:\nHost:p.example:3128\nEnabled:true\n"
                                   "Local Exception:false\nException:x;y z\n");
    EXPECT_EQ(cl::ProxyString(nullptr), "Proxy Settings:\nNULL");

    s.auto_config = true;
    s.auto_config_url = "http://wpad/";
    auto copy = cl::DupProxySettings(s);
    EXPECT_EQ(cl::ProxyString(copy.get()), cl::ProxyString(&s));
    EXPECT_FALSE(copy->auto_config);
    EXPECT_EQ(copy->auto_config_url, "");
    s.exceptions.clear();
    EXPECT_EQ(copy->exceptions.size(), 2u);
}

TEST(ProxyRules, ReadPrefTable) {
    struct Row {
        const char* line;
        const char* name;
        const char* value;
    } rows[] = {
        {"user_pref(\"network.proxy.http\", \"proxy.example\");\n", "network.proxy.http", "proxy.example"},
        {"   user_pref(\"network.proxy.http_port\", 3128);\r\n", "network.proxy.http_port", "3128"},
        {"user_pref(\"a.b\",true);", "a.b", "true"},
        {"user_pref(\"a.b\", \"open);", "a.b", ""},
        {"user_pref(\"a.b\", \"\");", "a.b", ""},
        {"user_pref(\"no end quote, 1);", "", ""},
        {"user_pref(\"a.b\", 1)", "", ""},
        {"pref(\"a.b\", 1);", "", ""},
        {"// comment line here", "", ""},
        {"user_pref();", "", ""},
        {"", "", ""},
    };
    for (const Row& r : rows) {
        std::string name = "x", value = "y";
        cl::ReadPref(r.line, name, value);
        EXPECT_EQ(name, r.name) << r.line;
        EXPECT_EQ(value, r.value) << r.line;
    }
}

TEST(ProxyRules, DrivePaths) {
    cl::SetDriveRoot("/tmp/root/");
    EXPECT_EQ(cl::DrivePath("C:\\Program Files\\Netscape"), "/tmp/root/Program Files/Netscape");
    EXPECT_EQ(cl::DrivePath("\\Program Files"), "/tmp/root/Program Files");
    cl::SetDriveRoot("");
    EXPECT_EQ(cl::DrivePath("D:\\x\\y"), "/x/y");
}

void WritePrefs(const std::string& path, const std::string& text) {
    std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(ktest::run_program({"/bin/mkdir", "-p", dir}).status, 0);
    ASSERT_TRUE(ktest::write_file(path, text));
}

TEST_F(Proxy, NetscapePrefsFile) {
    ktest::TempDir root;
    cl::SetDriveRoot(root.path());
    reg.set_sz(kHkcu, kBiff, "CurrentUser", "John Q Smith");
    WritePrefs(root.file("Program Files/Netscape/Users/John_Q_Smith/prefs.js"),
               "// Mozilla User Preferences\n"
               "user_pref(\"browser.startup.page\", 1);\n"
               "   user_pref(\"network.proxy.type\", 2);\n"
               "user_pref(\"network.proxy.http\", \"proxy.example\");\n"
               "user_pref(\"network.proxy.http_port\", 3128);\n"
               "user_pref(\"network.proxy.autoconfig_url\", \"http://wpad/p.pac\");\n"
               "user_pref(\"network.proxy.no_proxies_on\", \"localhost, *.intra,10.*\");\n");
    proxy_settings s;
    ASSERT_TRUE(cl::GetNetscapeProxySettings(&s));
    EXPECT_TRUE(s.enabled);
    EXPECT_TRUE(s.auto_config);
    EXPECT_EQ(s.host, "proxy.example");
    EXPECT_EQ(s.port, 3128);
    EXPECT_EQ(s.auto_config_url, "http://wpad/p.pac");
    EXPECT_EQ(s.exceptions, (std::vector<std::string>{"localhost", "*.intra", "10.*"}));
}

TEST_F(Proxy, NetscapeInstallFolderComesFirst) {
    ktest::TempDir root;
    cl::SetDriveRoot(root.path());
    reg.set_sz(kHkcu, kMain, "Install Directory", "D:\\Apps\\Netscape\\Communicator");
    reg.set_sz(kHkcu, kBiff, "CurrentUser", "ann");
    WritePrefs(root.file("Apps/Netscape/Users/ann/prefs.js"),
               "user_pref(\"network.proxy.http\", \"first\");\n"
               "user_pref(\"network.proxy.type\", 0);\n"
               "user_pref(\"network.proxy.http_port\", \"x\");\n");
    WritePrefs(root.file("Apps/Netscape/Communicator/Users/ann/prefs.js"),
               "user_pref(\"network.proxy.http\", \"second\");\n");
    proxy_settings s;
    ASSERT_TRUE(cl::GetNetscapeProxySettings(&s));
    EXPECT_EQ(s.host, "first");
    EXPECT_FALSE(s.enabled);
    EXPECT_EQ(s.port, 8080);
}

TEST_F(Proxy, NetscapeWithoutUserOrFile) {
    ktest::TempDir root;
    cl::SetDriveRoot(root.path());
    proxy_settings s;
    s.host = "kept";
    EXPECT_FALSE(cl::GetNetscapeProxySettings(nullptr));
    EXPECT_FALSE(cl::GetNetscapeProxySettings(&s)); // no current user
    reg.set_sz(kHkcu, kBiff, "CurrentUser", "nobody");
    EXPECT_FALSE(cl::GetNetscapeProxySettings(&s)); // no prefs.js
    EXPECT_EQ(s.host, "kept");
}

TEST_F(Proxy, RegistryStrings) {
    reg.set_sz(kHkcu, kMain, "Install Directory", "C:\\N");
    EXPECT_EQ(cl::GetRegistryString(kHkcu, kMain, "Install Directory").value_or("none"), "C:\\N");
    EXPECT_FALSE(cl::GetRegistryString(kHkcu, kMain, "Missing").has_value());
    EXPECT_FALSE(cl::GetRegistryString(kHkcu, nullptr, "Install Directory").has_value());
    EXPECT_FALSE(cl::GetRegistryString(kHkcu, kMain, nullptr).has_value());
    EXPECT_EQ(cl::GetRegistryAnsiString(kHkcu, kMain, "Missing"), "");
    // At most 10000 bytes, the terminator counted.
    reg.set_sz(kHkcu, kMain, "Big", std::string(9999, 'b'));
    EXPECT_EQ(cl::GetRegistryAnsiString(kHkcu, kMain, "Big").size(), 9999u);
    reg.set_sz(kHkcu, kMain, "Big", std::string(10000, 'b'));
    EXPECT_FALSE(cl::GetRegistryString(kHkcu, kMain, "Big").has_value());
}

} // namespace
