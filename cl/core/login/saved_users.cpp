// The saved accounts store (see saved_users.h).
#include "core/saved_users.h"

#include "core/config.h"
#include "core/files.h"
#include "core/log.h"
#include "core/login_accounts.h"
#include "core/paths.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/trace.h"

#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace cl {

namespace {

// The generator's state and the three constants of the scrambling: files
// written by one build are read by every other, so these never change.
std::uint64_t rand_state = 0;
constexpr std::uint32_t kNameSeed = 0x5a17c3e9u;
constexpr std::uint32_t kPasswordKeySeed = 0x2f6b9d41u;
constexpr std::uint32_t kAccumulatorStart = 0x13579bdfu;

std::vector<saved_user> saved_users;
bool default_user_applied = false;

void add_stream(char* bytes, int length, int sign) {
    for (int i = 0; i < length; i++)
        bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) + sign * (bcb4_rand() & 0xff));
}

void seed_password(const std::string& key) {
    bcb4_srand(kPasswordKeySeed);
    std::uint32_t acc = kAccumulatorStart;
    for (char c : key) acc += static_cast<std::uint32_t>(bcb4_rand()) * static_cast<std::uint32_t>(static_cast<signed char>(c));
    bcb4_srand(acc);
}

void put_i32(std::string& out, std::int32_t v) {
    auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; i++) out.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
}

// Reads over a file image; every read fails rather than go past the end.
struct Cursor {
    const std::string& data;
    std::size_t pos = 0;
    bool i32(std::int32_t& v) {
        if (data.size() - pos < 4) return false;
        std::uint32_t u = 0;
        for (int i = 0; i < 4; i++) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
        v = static_cast<std::int32_t>(u);
        pos += 4;
        return true;
    }
    bool bytes(std::size_t n, std::string& out) {
        if (data.size() - pos < n) return false;
        out.assign(data.data() + pos, n);
        pos += n;
        return true;
    }
    bool byte(signed char& v) {
        if (pos >= data.size()) return false;
        v = static_cast<signed char>(data[pos++]);
        return true;
    }
    // A length field of 0..500 and its bytes.
    bool counted(std::string& out) {
        std::int32_t n;
        return i32(n) && n >= 0 && n <= kMaxSavedText && bytes(static_cast<std::size_t>(n), out);
    }
    std::size_t left() const { return data.size() - pos; }
};

std::string cut(const std::string& s) { return s.substr(0, kMaxSavedText); }

// The login name of the process's user, empty when the system has none.
std::string system_login_name() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {}, *found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name) return {};
    return std::string(found->pw_name).substr(0, 998);
}

}  // namespace

void bcb4_srand(std::uint32_t seed) { rand_state = seed; }

// A 64-bit linear congruential step; the high bits are the well mixed ones.
int bcb4_rand() {
    rand_state = rand_state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>(rand_state >> 33);
}

void encrypt_name(char* bytes, int length) {
    bcb4_srand(kNameSeed);
    add_stream(bytes, length, 1);
}

void decrypt_name(char* bytes, int length) {
    bcb4_srand(kNameSeed);
    add_stream(bytes, length, -1);
}

void encrypt_password(const std::string& key, char* bytes, int length) {
    seed_password(key);
    add_stream(bytes, length, 1);
}

void decrypt_password(const std::string& key, char* bytes, int length) {
    seed_password(key);
    add_stream(bytes, length, -1);
}

std::string WriteSavedUsers(const std::vector<saved_user>& list) {
    std::string out;
    for (const saved_user& u : list) {
        std::string name = cut(u.name);
        std::string scrambled = name;
        encrypt_name(scrambled.data(), static_cast<int>(scrambled.size()));
        put_i32(out, static_cast<std::int32_t>(scrambled.size()));
        out += scrambled;
        out.push_back(u.save_password ? 1 : 0);
        if (u.save_password) {
            // The key is the name as written, so the reader unscrambles with it.
            std::string password = cut(u.password);
            encrypt_password(name, password.data(), static_cast<int>(password.size()));
            put_i32(out, static_cast<std::int32_t>(password.size()));
            out += password;
        }
        put_i32(out, static_cast<std::int32_t>(kLocalPrefsSize));
        out += WriteLocalPrefs(u.prefs);
    }
    return out;
}

std::vector<saved_user> ReadSavedUsers(const std::string& data, const local_prefs& defaults) {
    std::vector<saved_user> list;
    const std::string default_block = WriteLocalPrefs(defaults);
    Cursor c{data};
    while (c.left() > 0) {
        saved_user u;
        signed char flag;
        if (!c.counted(u.name) || !c.byte(flag)) break;
        decrypt_name(u.name.data(), static_cast<int>(u.name.size()));
        if (flag > 0) {
            u.save_password = true;
            if (!c.counted(u.password)) break;
            decrypt_password(u.name, u.password.data(), static_cast<int>(u.password.size()));
        }
        std::int32_t size;
        if (!c.i32(size) || size < 0) break;
        // A record the file ends inside (a write cut short) is dropped, and
        // nothing after it can be a record.
        if (static_cast<std::size_t>(size) > c.left()) break;
        std::size_t take = std::min(static_cast<std::size_t>(size), kLocalPrefsSize);
        std::string block = default_block;
        block.replace(0, take, data, c.pos, take);
        c.pos += static_cast<std::size_t>(size);
        u.prefs = ReadLocalPrefs(block);
        if (!u.name.empty()) list.push_back(std::move(u));
    }
    return list;
}

std::vector<saved_user>& SavedUsers() { return saved_users; }

std::string GetSavedUsersFile() { return FileUser("Users.dat"); }

saved_user UserDefaults() {
    saved_user u;
    u.prefs = DefaultLocalPrefs(DefaultsGeometry(), Config.GetHostMatch(), Config.default_font_name,
                                Config.default_font_size);
    return u;
}

bool UserHostMatch(const saved_user& u) { return u.prefs.host_key == Config.GetHostMatch().substr(0, 199); }

bool UserNameMatch(const saved_user& u, const std::string& name) {
    if (u.name.size() != name.size()) return false;
    for (std::size_t i = 0; i < name.size(); i++)
        if (std::toupper(static_cast<unsigned char>(u.name[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return UserHostMatch(u);
}

bool SetUser(const std::string& name, const std::string& password, bool save_password) {
    return SetUser(name, password, save_password, true);
}

bool SetUser(const std::string& given_name, const std::string& given_password, bool save_password, bool set_password) {
    CL_FN_HERE();
    // Cut as the file keeps them, so the password's key is the name written.
    std::string name = cut(given_name), password = cut(given_password);
    saved_user record = UserDefaults();
    bool changed = true;
    for (std::size_t i = 0; i < saved_users.size(); i++)
        if (UserNameMatch(saved_users[i], name)) {
            changed = i != 0;
            record = std::move(saved_users[i]);
            saved_users.erase(saved_users.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    record.name = name;
    if (set_password) {
        if (!save_password) password.clear();
        if (password != record.password || save_password != record.save_password) changed = true;
        record.password = password;
        record.save_password = save_password;
    }
    saved_users.insert(saved_users.begin(), std::move(record));
    return changed;
}

local_prefs GetPrefs(const std::string& name) {
    for (const saved_user& u : saved_users)
        if (UserNameMatch(u, name)) return u.prefs;
    return UserDefaults().prefs;
}

void SetPrefs(const std::string& name, const local_prefs& prefs) {
    CL_FN_HERE();
    TLogin::LoadUsers(false);
    for (saved_user& u : saved_users)
        if (UserNameMatch(u, name)) {
            u.prefs = prefs;
            TLogin::SaveUsers();
            return;
        }
}

namespace TLogin {

void LoadUsers(bool refill) {
    CL_FN_HERE();
    std::string data;
    saved_users.clear();
    if (LoadFile(GetSavedUsersFile(), data)) saved_users = ReadSavedUsers(data, UserDefaults().prefs);
    std::string default_name = DefaultUserName();
    if (!default_name.empty()) {
        std::string default_password = DefaultPassword();
        SetUser(default_name, default_password, !default_password.empty());
        SaveUsers();
        default_user_applied = true;
    }
    if (Config.set_windows_username && !default_user_applied) {
        default_user_applied = true;
        std::string login = system_login_name();
        if (!login.empty()) {
            SetUser(login, "", false, false);
            SaveUsers();
        }
    }
    if (refill) SetUserList(true);
}

bool SaveUsers() {
    CL_FN_HERE();
    std::string path = GetSavedUsersFile();
    // Kept passwords are in it.
    if (SaveFile(path, WriteSavedUsers(saved_users), true)) return true;
    LogError("Could not write to %s", path.c_str());
    return false;
}

}  // namespace TLogin

void ResetSavedUsersRun() { default_user_applied = false; }

}  // namespace cl
