// The client settings file and the settings object (see config.h).
#include "core/config.h"
#include "core/looks.h"

#include "core/base64.h"
#include "core/lang.h"
#include "core/files.h"
#include "core/install.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/reply.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"
#include "core/version.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cl {

TConfig Config;

namespace {

constexpr const char* kIniName = "Kestrum.ini";
constexpr const char* kVersionLine = "version 105";
// A line with its CR LF; the reader takes longer ones in pieces.
constexpr size_t kLineMax = 999;

int test_activate = 0;
bool install_seen = false;
bool install_pending = false;
int install_runs = 0;

// A number of the file: leading blanks and a sign, digits up to the first
// other character, 0 without digits; kept within 32 bits.
std::int32_t Number(const std::string& text) {
    errno = 0;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<std::int32_t>(v);
}

bool Flag(const std::string& text) { return Number(text) != 0; }

bool Begins(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool BeginsNoCase(const std::string& text, const char* prefix) {
    size_t n = std::strlen(prefix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

std::string Dec(long long v) { return std::to_string(v); }

// Splits the file into its lines as the reader takes them: at LF, or after
// kLineMax characters (a piece of a longer line is a line of its own); the
// CR LF is dropped.
std::vector<std::string> IniLines(const std::string& data) {
    std::vector<std::string> out;
    std::string line;
    auto flush = [&] {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        out.push_back(line);
        line.clear();
    };
    for (char c : data) {
        line += c;
        if (c == '\n' || line.size() == kLineMax) flush();
    }
    if (!line.empty()) flush();
    return out;
}

// The scrambler's alphabet: '!' to '~'.
constexpr int kAlphaLow = 33, kAlphaHigh = 126, kAlphaSize = kAlphaHigh - kAlphaLow + 1;

}  // namespace

// ---- Background-image record.

void ParseBackgroundImage(BackgroundImageType& b, const std::string& text) {
    size_t blank = text.find(' ');
    if (blank == std::string::npos) return;
    b.on = Number(text.substr(0, blank));
    b.name = text.substr(blank + 1);
}

void ParseBackgroundAdjust(BackgroundImageType& b, const std::string& text) {
    size_t pos = 0;
    for (int i = 0; i < 14; i++) {
        if (i > 0) {
            size_t blank = text.find(' ', pos);
            if (blank == std::string::npos) return;
            pos = blank + 1;
        }
        int v = Number(text.substr(pos));
        if (i < 12) b.adjust[i] = v;
        else if (i == 12) b.apply_to_text = v != 0;
        else b.tile = v != 0;
    }
}

// ---- Free functions.

std::string RealGetIniName() { return FilePath(kIniName); }

std::string ReadIniValue(const std::string& key) {
    CL_FN_HERE();
    std::string data;
    if (!LoadFile(RealGetIniName(), data)) return "";
    for (const auto& line : IniLines(data)) {
        size_t start = line.find_first_not_of(" \t\r\n");
        if (start == std::string::npos) continue;
        size_t end = line.find_first_of(" \t\r\n", start);
        if (end == std::string::npos) continue;
        std::string rest = line.substr(end + 1);
        if (rest.empty()) continue;
        if (line.compare(start, end - start, key) == 0) return rest;
    }
    return "";
}

bool ConfigDontConnect() { return Config.dont_connect; }
int GetTestActivate() { return test_activate; }
void SetTestActivate(int value) { test_activate = value; }
int InstallRuns() { return install_runs; }

std::string EncryptPassword2(const std::string& key, const std::string& text, bool unscramble) {
    std::string out = text.substr(0, 999);
    if (key.empty()) return out;
    size_t k = 0;
    for (char& c : out) {
        int shift = std::abs(static_cast<int>(static_cast<signed char>(key[k]))) % kAlphaSize;
        int code = static_cast<unsigned char>(c);
        if (code >= kAlphaLow && code <= kAlphaHigh) {
            int offset = code - kAlphaLow + (unscramble ? kAlphaSize - shift : shift);
            c = static_cast<char>(kAlphaLow + offset % kAlphaSize);
        }
        if (++k == key.size()) k = 0;
    }
    return out;
}

std::string AddHttp(const std::string& text, bool secure) {
    if (Begins(text, "http://") || Begins(text, "https://")) return text;
    return (secure ? "https://" : "http://") + text;
}

std::string RemoveHttp(const std::string& text) {
    std::string t = text;
    if (Begins(t, "http://")) t = t.substr(7);
    if (Begins(t, "http:")) t = t.substr(5);
    return t;
}

// ---- TConfig.

TConfig::TConfig() = default;
TConfig::~TConfig() = default;

void TConfig::SetView(ConfigView* view) { view_ = view; }

const proxy_settings& TConfig::ActiveProxy() const {
    if (proxy_use_explorer && explorer_proxy) return *explorer_proxy;
    if (proxy_use_netscape && netscape_proxy) return *netscape_proxy;
    return custom_proxy;
}

std::string TConfig::GetIniName() const { return ini_path.size() >= 2 ? ini_path : RealGetIniName(); }

void TConfig::SetArguments(int argc, const char* const* argv) {
    argv_.assign(argv, argv + argc);
    argc_ = argc;
}

void TConfig::FormCreate() {
    CL_FN_HERE();
    LogDebug("Creating TConfig");
    host_sync = false;
    default_font_name = DefaultFontName();
    default_font_size = DefaultFontSize();
    ParseBackgroundImage(background_image, DefaultBackgroundImage());
    ParseBackgroundAdjust(background_image, DefaultBackgroundAdjust());
    set_windows_username = DefaultSetWindowsUserName();
    user_data_in_profile_directory = DefaultUserDataInProfileDirectory();
    log.clear();
    no_log = false;
    ini_path.clear();
    ReadIni();
    created = true;
}

void TConfig::ParseArguments(int argc, const char* const* argv) {
    CL_FN_HERE();
    LogInfo("arg0=[%s]", argc > 0 ? argv[0] : "");
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool has_value = i + 1 < argc;
        auto family = [&](const char* file, const char* letter) {
            cmd_log_path = PathFile(file);
            cmd_log_letter = letter;
        };
        if (a == "-ini" && has_value) ini_path = argv[++i];
        else if (a == "-log" && has_value) cmd_log_path = argv[++i];
        else if (a == "-log_level" && has_value) cmd_log_letter = argv[++i];
        else if (a == "-elog") family("elog.txt", "e");
        else if (a == "-ilog") family("ilog.txt", "i");
        else if (a == "-ilog2") family("ilog.txt", "i"), LogSetFlush(false);
        else if (a == "-dlog") family("dlog.txt", "d");
        else if (a == "-dlog2") family("dlog.txt", "d"), LogSetFlush(false);
        else if (a == "-dlog3") family("dlog.txt", "d"), TLogin::self().LogAllAppMessages = true;
        else if (a == "-dlog4") {
            family("dlog.txt", "d");
            LogSetFlush(false);
            TLogin::self().LogAllAppMessages = true;
        } else if (a == "-noflush") LogSetFlush(false);
        else if (a == "-install") {
            LogInfo("INSTALL");
            if (!install_seen) install_seen = install_pending = true;
        } else if (a == "-login") {
            LogInfo("LOGIN");
            if (!login_option_seen) login_option_seen = login_requested = 1;
        }
    }
}

void TConfig::ResolveLogLevel() {
    if (log_level >= 0 && log_level <= 3) LogSetLevel(3 - log_level);
    if (!cmd_log_path.empty()) LogSetLevel(3);
    if (!cmd_log_letter.empty()) {
        switch (std::tolower(static_cast<unsigned char>(cmd_log_letter[0]))) {
        case 'e': LogSetLevel(1); break;
        case 'i': LogSetLevel(2); break;
        case 'd': LogSetLevel(3); break;
        default: LogSetLevel(0); break;
        }
    }
}

void TConfig::Reset() {
    host.clear();
    icq_account_page.clear();
    msn_account_page.clear();
    aim_account_page.clear();
    yahoo_account_page.clear();
    port = 8132;
    dont_connect = do_startup = true;
    custom_proxy = proxy_settings{};
    custom_proxy.port = 8080;
    alt_login_interval = 30;
    program = "/kestrum";
    time_out = 120;
    refresh_frequency = 2;
    can_listen = stream_requests = keep_alive = try_no_proxy_first = true;
    proxy_authentication = false;
    proxy_user.clear();
    proxy_password.clear();
    proxy_credential.clear();
    log_level = 1;
    auto_try_reconnect = auto_login = auto_login_repeat = true;
    ping_server = 1;
    show_login_window = false;
    auto_login_repeat_interval = 10;
    visual_logging = false;
}

void TConfig::Defaults() {
    no_log = false;
    has_ever_connected = 0;
    allow_unsecure_switch = false;
    language = "English";
    run_process = ConfigIniDefaultRunProcess();
    run_process_checked = IsTrue(ConfigIniDefaultRunProcessChecked());
    explorer_proxy.reset();
    netscape_proxy.reset();
    proxy_use_explorer = proxy_use_netscape = false;
    proxy_use_custom = true;
    Reset();
    xhost.clear();
    http_port_match = port;
    https_port_match = ConfigIniDefaultSSLPort();
    switch_to_ssl = ConfigIniUseSSL();
}

void TConfig::ApplyLine(const std::string& key, const std::string& value) {
    const std::string& v = value;
    if (key == "program_version") {
        program_version = v;
        LogInfo("Program Version from Config=%s", v.c_str());
    } else if (key == "log") {
        log = v;
        if (cmd_log_path.empty()) {
            LogSetPathPid(v);
            LogBegin(true);
        }
    } else if (key == "visual_logging") {
        visual_logging = IsTrue(v);
        LogShowWindow(visual_logging);
    } else if (key == "no_log") no_log = true;
    else if (key == "log_level") log_level = Number(v);
    else if (key == "proxy_use_explorer") proxy_use_explorer = IsTrue(v);
    else if (key == "proxy_use_netscape") proxy_use_netscape = IsTrue(v);
    else if (key == "host") {
        LogDebug("read host=[%s]\n", host.c_str());
        host = AddHttp(v, false);
        LogDebug("read host2=[%s]\n", host.c_str());
    } else if (key == "port") {
        port = Number(v);
        xhost.push_back(host == "http://" && port == 8132 ? host : host + ":" + Dec(port));
    } else if (Begins(key, "xhost")) {
        std::string entry = AddHttp(v, false);
        if (std::find(xhost.begin(), xhost.end(), entry) == xhost.end()) xhost.push_back(entry);
    } else if (key == "do_startup") do_startup = IsTrue(v);
    else if (key == "dont_connect") dont_connect = IsTrue(v);
    else if (key == "use_proxy") custom_proxy.enabled = IsTrue(v);
    else if (key == "proxy_host") custom_proxy.host = v;
    else if (key == "proxy_port") {
        custom_proxy.port = Number(v);
        LogDebug("Set proxy_port to %d", custom_proxy.port);
    } else if (key == "proxy_local_bypass") custom_proxy.over_ride_local = IsTrue(v);
    else if (key == "proxy_exceptions") {
        bool bypass = custom_proxy.over_ride_local;
        ParseProxyExceptions(&custom_proxy, v);
        custom_proxy.over_ride_local = bypass;
    } else if (key == "time_out") time_out = Number(v);
    else if (key == "refresh_frequency") refresh_frequency = Number(v);
    else if (key == "program") program = v;
    else if (key == "keep_alive") keep_alive = Flag(v);
    else if (key == "can_listen") can_listen = Flag(v);
    else if (key == "stream_requests") stream_requests = Flag(v);
    else if (key == "try_no_proxy_first") try_no_proxy_first = Flag(v);
    else if (key == "proxy_authentication") proxy_authentication = Flag(v);
    else if (key == "proxy_user") proxy_user = v;
    else if (key == "proxy_password") proxy_password = EncryptPassword2(proxy_user, v, true);
    else if (key == "language") language = v;
    else if (key == "default_font_name") default_font_name = v;
    else if (key == "default_font_size") default_font_size = Number(v);
    else if (key == "run_process") run_process = v;
    else if (key == "run_process_checked") run_process_checked = IsTrue(v);
    else if (key == "auto_try_reconnect") auto_try_reconnect = Flag(v);
    else if (key == "ping_server") ping_server = Number(v);
    else if (key == "auto_login") auto_login = Flag(v);
    else if (key == "show_login_window") show_login_window = Flag(v);
    else if (key == "auto_login_repeat") auto_login_repeat = Flag(v);
    else if (key == "auto_login_repeat_interval") auto_login_repeat_interval = Number(v);
    else if (key == "alt_login_on") alt_login_on = IsTrue(v);
    else if (key == "alt_login_interval") alt_login_interval = StrToIntDef(v, 0);
    else if (key == "alt_login_user") alt_login_user = v;
    else if (key == "http_port_match") http_port_match = Number(v);
    else if (key == "https_port_match") https_port_match = Number(v);
    else if (key == "done_switch_to_ssl") switch_to_ssl = false;
    else if (key == "test_activate") test_activate = Number(v);
    else if (key == "has_ever_connected") has_ever_connected = Number(v);
    else if (key == "allow_unsecure_switch") allow_unsecure_switch = Flag(v);
    else if (key == "background_image") ParseBackgroundImage(background_image, v);
    else if (key == "background_image_adjust") ParseBackgroundAdjust(background_image, v);
    else if (key == "set_windows_username") set_windows_username = Flag(v);
    else if (key == "user_data_in_profile_directory") user_data_in_profile_directory = Flag(v);
    else if (key == "icq_account_page") icq_account_page = v;
    else if (key == "msn_account_page") msn_account_page = v;
    else if (key == "aim_account_page") aim_account_page = v;
    else if (key == "yahoo_account_page") yahoo_account_page = v;
}

void TConfig::ReadIni() {
    CL_FN_HERE();
    // 1-2: the values every reading starts from, and the command line.
    no_log = false;
    has_ever_connected = 0;
    allow_unsecure_switch = false;
    cmd_log_path.clear();
    cmd_log_letter.clear();
    language = "English";
    run_process = ConfigIniDefaultRunProcess();
    run_process_checked = IsTrue(ConfigIniDefaultRunProcessChecked());
    if (argc_ > 0) {
        std::vector<const char*> args;
        for (const auto& a : argv_) args.push_back(a.c_str());
        ParseArguments(argc_, args.data());
    }
    // 3: the browsers' proxy settings.
    explorer_proxy = std::make_unique<proxy_settings>();
    netscape_proxy = std::make_unique<proxy_settings>();
    proxy_use_explorer = proxy_use_netscape = false;
    if (GetExplorerProxySettings(explorer_proxy.get())) proxy_use_explorer = true;
    else explorer_proxy.reset();
    if (GetNetscapeProxySettings(netscape_proxy.get())) {
        if (!proxy_use_explorer) proxy_use_netscape = true;
    } else {
        netscape_proxy.reset();
    }
    LogDebug("Finished Reading Browser Prefs");
    // 4-7: defaults, the command-line log, the browser defaults of the custom proxy.
    Reset();
    if (!cmd_log_path.empty()) {
        LogSetPath(cmd_log_path);
        LogBegin(true);
    }
    const proxy_settings* browser = explorer_proxy ? explorer_proxy.get() : netscape_proxy.get();
    if (browser) {
        custom_proxy.enabled = browser->enabled;
        custom_proxy.over_ride_local = browser->over_ride_local;
        custom_proxy.host = browser->host;
        custom_proxy.port = browser->port;
        custom_proxy.exceptions = browser->exceptions;
        LogDebug(explorer_proxy ? "Setting defaults to explorer values" : "Setting defaults to netscape values");
    }
    xhost.clear();
    http_port_match = 0;
    https_port_match = ConfigIniDefaultSSLPort();
    switch_to_ssl = ConfigIniUseSSL();
    LogDebug("**** switch_to_ssl_default=%d", switch_to_ssl ? 1 : 0);
    // 8: the file.
    LogInfo("Reading ini file");
    std::string data;
    if (LoadFile(GetIniName(), data)) {
        auto lines = IniLines(data);
        if (!lines.empty() && lines[0] == kVersionLine) {
            for (size_t i = 1; i < lines.size(); i++) {
                const std::string& line = lines[i];
                size_t start = line.find_first_not_of(' ');
                if (start == std::string::npos) continue;
                size_t sep = line.find_first_of(" \t\r", start);
                std::string key = line.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
                std::string value = sep == std::string::npos ? "" : line.substr(sep + 1);
                bool secret = key == "proxy_password";
                LogDebug("Got {%s}={%s}", key.c_str(), secret ? "" : value.c_str());
                ApplyLine(key, value);
            }
        }
    }
    // 9-11.
    do_startup_at_reading = do_startup;
    proxy_credential = proxy_authentication && !proxy_user.empty() && !proxy_password.empty()
                           ? Base64Encode(proxy_user + ":" + proxy_password)
                           : "";
    ResolveLogLevel();
    // 12: the dialog's controls and the proxy choice.
    form_ready = false;
    FillControls();
    LogDebug("Done reading ini file");
    LogDebug("Use Proxy=%d", ActiveProxy().enabled ? 1 : 0);
    SettleProxyChoice();
    LogDebug("Use Proxy=%d", ActiveProxy().enabled ? 1 : 0);
    // 13: default server, port match, the secure switch.
    bool must_save = false;
    AfterRead(must_save);
    LogDebug("Server is [%s]", controls.t_host.c_str());
    // 14: the background images (the dialog fills its font lists when it shows them).
    ColorSchemeSetImages(background_image);
    // 15-18.
    UseSettings();
    std::string marker = FilePath("added_startup.dat");
    if (do_startup && !lib_exists(marker.c_str())) {
        AddStartup();
        lib_touch_file(marker);
    } else if (!do_startup) {
        DelStartup();
    }
    // The save takes the dialog's controls: they show this reading first.
    if (must_save) {
        ShowControls();
        WriteIni(true);
    }
    if (run_process_checked && !run_process.empty()) ExternalProcessInit(run_process);
    else ExternalProcessFree();
    FontChangeCheck();
    ShowControls();
}

void TConfig::AfterRead(bool& must_save) {
    default_host.clear();
    default_port = 8132;
    if (install_pending) {
        install_pending = false;
        install_runs++;
        Install();
    }
    if (!default_host.empty()) {
        xhost.insert(xhost.begin(), default_host + ":" + Dec(default_port));
        host = default_host;
        port = default_port;
        LogDebug("Setting default host to [%s:%d]", default_host.c_str(), default_port);
        must_save = true;
    }
    if (http_port_match == 0) http_port_match = port;
    if (http_port_match == 0) http_port_match = 8132;
    LogDebug("After read ini 1, host=[%s]", host.c_str());
    if (switch_to_ssl) {
        std::string name = HttpStrip(host);
        if (name == "localhost" || name == "127.0.0.1") {
            LogDebug("not ssl switching  on localhost");
        } else {
            port = https_port_match;
            host = "https://" + name;
            if (!xhost.empty()) xhost[0] = host + ":" + Dec(port);
            must_save = true;
        }
    }
    LogDebug("After read ini , host=[%s]", host.c_str());
    controls.t_host_items = xhost;
    controls.t_host = xhost.empty() ? "" : xhost.front();
    host_sync = true;
    controls.UseSecureCheckbox = Begins(controls.t_host, "https://");
    host_sync = false;
}

std::string TConfig::IniText() {
    CL_FN_HERE();
    std::vector<std::pair<std::string, std::string>> lines;
    auto add = [&](const char* key, const std::string& value) { lines.emplace_back(key, value); };
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    add("version", "105");
    add("program_version", MivraVersion());
    if (!log.empty()) add("log", log);
    add("visual_logging", visual_logging ? "true" : "false");
    if (no_log) add("no_log", "1");
    add("log_level", Dec(log_level));
    add("proxy_use_explorer", flag(proxy_use_explorer));
    add("proxy_use_netscape", flag(proxy_use_netscape));
    add("host", host);
    add("port", Dec(port));
    for (size_t i = 1; i < xhost.size(); i++) add("xhost", xhost[i]);
    add("do_startup", flag(do_startup));
    add("dont_connect", flag(dont_connect));
    add("use_proxy", flag(custom_proxy.enabled));
    add("proxy_host", custom_proxy.host);
    add("proxy_port", Dec(custom_proxy.port));
    add("proxy_local_bypass", flag(custom_proxy.over_ride_local));
    add("proxy_exceptions", ProxyExceptionString(custom_proxy.exceptions, false));
    add("time_out", Dec(time_out));
    add("refresh_frequency", Dec(refresh_frequency));
    add("program", program);
    add("keep_alive", flag(keep_alive));
    add("can_listen", flag(can_listen));
    add("stream_requests", flag(stream_requests));
    add("try_no_proxy_first", flag(try_no_proxy_first));
    add("proxy_authentication", flag(proxy_authentication));
    add("proxy_user", proxy_user);
    add("proxy_password", EncryptPassword2(proxy_user, proxy_password, false));
    add("language", language);
    add("default_font_name", default_font_name);
    add("default_font_size", Dec(default_font_size));
    add("run_process", run_process);
    add("run_process_checked", flag(run_process_checked));
    add("auto_try_reconnect", flag(auto_try_reconnect));
    add("ping_server", Dec(ping_server));
    add("auto_login", flag(auto_login));
    add("show_login_window", flag(show_login_window));
    add("auto_login_repeat", flag(auto_login_repeat));
    add("auto_login_repeat_interval", Dec(auto_login_repeat_interval));
    add("alt_login_on", flag(alt_login_on));
    add("alt_login_interval", Dec(alt_login_interval));
    add("alt_login_user", alt_login_user);
    add("http_port_match", Dec(http_port_match));
    add("https_port_match", Dec(https_port_match));
    add("done_switch_to_ssl", "1");
    if (test_activate > 0) add("test_activate", Dec(test_activate));
    add("has_ever_connected", Dec(has_ever_connected));
    if (allow_unsecure_switch) add("allow_unsecure_switch", "1");
    // The colour schemes keep their own copy once they are built; until
    // then this record is the current one.
    const BackgroundImageType& b = background_image;
    add("background_image", Dec(b.on) + " " + b.name);
    std::string adjust;
    for (int v : b.adjust) adjust += Dec(v) + " ";
    adjust += flag(b.apply_to_text) + " " + flag(b.tile);
    add("background_image_adjust", adjust);
    add("set_windows_username", flag(set_windows_username));
    add("user_data_in_profile_directory", flag(user_data_in_profile_directory));
    add("icq_account_page", icq_account_page);
    add("msn_account_page", msn_account_page);
    add("aim_account_page", aim_account_page);
    add("yahoo_account_page", yahoo_account_page);

    std::string out;
    for (const auto& [key, value] : lines) {
        std::string line = key + " " + value;
        // A longer line would be read back in pieces, and a line break in a
        // value would start a line of its own: such a value is left out.
        if (line.size() + 2 > kLineMax || value.find_first_of("\r\n") != std::string::npos) {
            LogError("Value of %s not written: %d characters or a line break", key.c_str(),
                     static_cast<int>(value.size()));
            continue;
        }
        out += line + "\r\n";
    }
    return out;
}

bool TConfig::WriteIni2() {
    CL_FN_HERE();
    LogInfo("Wrinting ini file");
    std::string path = GetIniName();
    bool ok = SaveFile(path, IniText(), true);
    if (!ok) LogError("Could not write to %s", path.c_str());
    if (do_startup != do_startup_at_reading) {
        if (do_startup) AddStartup();
        else DelStartup();
        do_startup_at_reading = do_startup;
    }
    return ok;
}

void TConfig::TakeControls() {
    if (view_) view_->TakeControls(controls);
}

void TConfig::ShowControls() {
    if (view_) view_->ShowControls(controls);
}

void TConfig::FillControls() {
    ConfigControls& c = controls;
    c.TryNoProxyCheck = try_no_proxy_first;
    c.proxy_auth = proxy_authentication;
    c.proxy_user = proxy_user;
    c.proxy_pass = proxy_password;
    c.t_time_out = Dec(time_out);
    c.RunProcess = run_process;
    c.RunProcessDo = run_process_checked;
    c.AltLoginCheck = alt_login_on;
    c.AltLoginInterval = Dec(alt_login_interval);
    c.AltLoginUser = alt_login_user;
    AltLoginCheckEnabled();
    c.t_refresh = Dec(refresh_frequency);
    FillForm();
    c.Startup = do_startup;
    c.DontAttemptConnections = dont_connect;
    c.FontName = default_font_name.empty() ? "Windows Default" : default_font_name;
    c.FontSize = Dec(default_font_size);
}

void TConfig::FillForm() {
    ConfigControls& c = controls;
    c.startup_choice = auto_login_repeat ? 2 : auto_login ? 1 : ping_server ? 3 : show_login_window ? 4 : 5;
    c.SetLoginName = set_windows_username;
    c.SaveToUserProfileDirectory = user_data_in_profile_directory;
}

void TConfig::AltLoginCheckEnabled() { controls.alt_login_enabled = controls.AltLoginCheck; }

void TConfig::SettleProxyChoice() {
    ConfigControls& c = controls;
    c.UseExplorer_enabled = explorer_proxy != nullptr;
    if (!explorer_proxy) proxy_use_explorer = false;
    c.UseNetscape_enabled = netscape_proxy != nullptr;
    if (!netscape_proxy) proxy_use_netscape = false;
    if (proxy_use_explorer && proxy_use_netscape) proxy_use_netscape = false;
    proxy_use_custom = !proxy_use_explorer && !proxy_use_netscape;
    form_ready = false;
    c.UseExplorer = proxy_use_explorer;
    c.UseNetscape = proxy_use_netscape;
    c.UseCustom = proxy_use_custom;
    form_ready = true;
    SetProxy();
}

void TConfig::SetProxy() {
    LogDebug(proxy_use_explorer   ? "Set Proxy Use Explorer"
             : proxy_use_netscape ? "Set Proxy Use Netscape"
                                  : "Set Proxy Use Custom");
    const proxy_settings& p = ActiveProxy();
    ConfigControls& c = controls;
    c.UseProxy = p.enabled;
    c.p_name = p.host;
    LogDebug("Set p_name to {%s}", p.host.c_str());
    c.p_port = Dec(p.port);
    c.ProxyBypass = p.over_ride_local;
    c.ProxyExceptions = ProxyExceptionString(p.exceptions, true);
    ProxyEnableCheck();
}

void TConfig::GetProxySettingsFromForm() {
    if (!form_ready) return;
    const ConfigControls& c = controls;
    custom_proxy.enabled = c.UseProxy;
    custom_proxy.host = RemoveHttp(c.p_name);
    custom_proxy.port = StrToIntDef(c.p_port, 8080);
    ParseProxyExceptions(&custom_proxy, c.ProxyExceptions);
    custom_proxy.over_ride_local = c.ProxyBypass;
}

void TConfig::ProxyEnableCheck() {
    ConfigControls& c = controls;
    LogDebug("proxy enable check : UseE Checked=%d", c.UseExplorer ? 1 : 0);
    bool browser = c.UseExplorer || c.UseNetscape;
    bool d = !browser && c.UseProxy;
    c.UseProxy_enabled = !browser;
    c.proxy_details_enabled = d;
    c.proxy_login_enabled = d && c.proxy_auth;
    c.refresh_enabled = c.UseProxy;
}

void TConfig::UseExplorerClick() {
    if (!controls.UseExplorer || !form_ready) return;
    LogDebug("Explorer Clicked");
    if (proxy_use_custom) GetProxySettingsFromForm();
    proxy_use_explorer = true;
    proxy_use_netscape = proxy_use_custom = false;
    SetProxy();
}

void TConfig::UseNetscapeClick() {
    if (!controls.UseNetscape || !form_ready) return;
    LogDebug("Netscape Clicked");
    if (proxy_use_custom) GetProxySettingsFromForm();
    proxy_use_netscape = true;
    proxy_use_explorer = proxy_use_custom = false;
    SetProxy();
}

void TConfig::UseCustomClick() {
    if (!controls.UseCustom || !form_ready) return;
    LogDebug("Custome Clicked");
    proxy_use_custom = true;
    proxy_use_explorer = proxy_use_netscape = false;
    SetProxy();
}

void TConfig::t_hostChange() {
    host_sync = true;
    controls.UseSecureCheckbox = Begins(controls.t_host, "https://");
    host_sync = false;
}

void TConfig::UseSecureCheckboxClick() {
    if (host_sync) return;
    std::string text = HostCheckHttps(controls.t_host, controls.UseSecureCheckbox);
    if (text.empty()) return;
    controls.t_host = text;
    t_hostChange();
}

std::string TConfig::HttpStrip(const std::string& text) {
    if (Begins(text, "http://")) return text.substr(7);
    if (Begins(text, "https://")) return text.substr(8);
    return text;
}

std::string TConfig::GetHost() const { return host + ":" + Dec(port); }
std::string TConfig::GetHostNoPort() const { return HttpStrip(host); }

std::string TConfig::GetHostMatch() const {
    return HttpStrip(host) + ":" + Dec(port == https_port_match ? http_port_match : port);
}

std::string TConfig::GetLangHostKey() const {
    return HttpStrip(host) + "," + Dec(port == https_port_match ? http_port_match : port);
}

std::string TConfig::HostCheckHttps(const std::string& text, bool secure) const {
    std::string rest = text;
    bool was_secure = false;
    if (Begins(rest, "http://")) {
        rest = rest.substr(7);
    } else if (Begins(rest, "https://")) {
        rest = rest.substr(8);
        was_secure = true;
    }
    rest = rest.substr(0, rest.find(':'));
    if (secure && !was_secure) return "https://" + rest + ":" + Dec(https_port_match);
    if (!secure && was_secure) return "http://" + rest + ":" + Dec(http_port_match);
    return "";
}

void TConfig::HistoryToFront(const std::string& text) {
    auto it = std::find(xhost.begin(), xhost.end(), text);
    if (it != xhost.end()) xhost.erase(it);
    xhost.insert(xhost.begin(), text);
}

void TConfig::ParseHostPort(const std::string& address) {
    std::string text = address.substr(0, 999);
    int default_port_here = http_port_match;
    size_t from = 0;
    if (BeginsNoCase(text, "http:")) {
        from = 5;
    } else if (BeginsNoCase(text, "https:")) {
        from = 6;
        default_port_here = https_port_match;
    }
    size_t colon = text.find(':', from);
    if (colon != std::string::npos) {
        size_t end = text.find_first_not_of("0123456789", colon + 1);
        port = Number(text.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1));
        host = text.substr(0, colon);
    } else {
        host = text;
        port = default_port_here;
    }
}

void TConfig::SetHost(const std::string& address) {
    CL_FN_HERE();
    ReadIni();
    controls.t_host = address;
    host_sync = true;
    controls.UseSecureCheckbox = Begins(address, "https://");
    host_sync = false;
    ShowControls();
    WriteIni(true);
}

void TConfig::SetHasEverConnected() {
    if (has_ever_connected != 0 || (view_ && view_->Visible())) return;
    has_ever_connected = 1;
    WriteIni2();
}

namespace {
void (*user_list_refresh)() = nullptr;
}

void SetConfigUserListRefresh(void (*refresh)()) { user_list_refresh = refresh; }

void TConfig::WriteIni(bool refresh) {
    CL_FN_HERE();
    TakeControls();
    ConfigControls& c = controls;
    // 1: the proxy page and the server address.
    if (!c.UseExplorer && !c.UseNetscape) GetProxySettingsFromForm();
    SetProxy();
    UseSecureCheckboxClick();
    HistoryToFront(c.t_host);
    c.t_host_items = xhost;
    ParseHostPort(c.t_host);
    // 2: the rest of the dialog.
    time_out = StrToIntDef(c.t_time_out, 120);
    refresh_frequency = StrToIntDef(c.t_refresh, 2);
    try_no_proxy_first = c.TryNoProxyCheck;
    run_process = c.RunProcess;
    run_process_checked = c.RunProcessDo;
    alt_login_user = c.AltLoginUser;
    alt_login_interval = StrToIntDef(c.AltLoginInterval, 0);
    alt_login_on = c.AltLoginCheck;
    proxy_authentication = c.proxy_auth;
    proxy_user = c.proxy_user;
    proxy_password = c.proxy_pass;
    // The font boxes' first entry, the system's font, is no font name.
    const bool system_font = c.FontName == "Windows Default" || c.FontName == alang_get("Windows Default") ||
                             c.FontName == alang_get("Default");
    default_font_name = system_font ? "" : c.FontName;
    default_font_size = Number(c.FontSize);
    static const bool table[5][4] = {
        // auto_login, auto_login_repeat, ping_server, show_login_window
        {true, false, true, false}, {true, true, true, false}, {false, false, true, true},
        {false, false, false, true}, {false, false, false, false}};
    int choice = std::clamp(c.startup_choice, 1, 5) - 1;
    auto_login = table[choice][0];
    auto_login_repeat = table[choice][1];
    ping_server = table[choice][2] ? 1 : 0;
    show_login_window = table[choice][3];
    auto_login_repeat_interval = 10;
    do_startup = c.Startup;
    dont_connect = c.DontAttemptConnections;
    set_windows_username = c.SetLoginName;
    user_data_in_profile_directory = c.SaveToUserProfileDirectory;
    // 3-4: apply, save, the companion program, the saved-user list.
    UseSettings();
    WriteIni2();
    if (run_process_checked && !run_process.empty()) ExternalProcessInit(run_process);
    else ExternalProcessFree();
    ShowControls();
    if (refresh && user_list_refresh) user_list_refresh();
}

void TConfig::SaveChanges() {
    WriteIni(true);
    ReadIni();
}

void TConfig::UseSettings() {
    CL_FN_HERE();
    if (!keep_alive) stream_requests = can_listen = false;
    const proxy_settings& proxy = ActiveProxy();
    LogDebug("User Settings, proxy name=%s", proxy.host.c_str());
    connection_settings s;
    s.program = program;
    s.stream_requests = stream_requests;
    s.can_listen = can_listen;
    s.keep_alive = keep_alive;
    s.update_time = refresh_frequency;
    s.time_out = time_out;
    s.try_no_proxy_first = try_no_proxy_first;
    s.proxy_authentication = proxy_authentication;
    s.proxy_user = proxy_user;
    s.proxy_password = proxy_password;
    s.proxy_credentials = proxy_credential;
    TMain::SetMivraHost(host, port, proxy, s);
    lang_init();
    if (lang_set_host(GetLangHostKey())) lang_set_name(language);
}

}  // namespace cl
