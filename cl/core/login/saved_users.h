// The saved accounts: every account that logged in on this computer, with
// its kept password and its local preferences block, most recently used
// first, in Users.dat in the user-data folder. An account belongs to the
// server whose host key its block holds; the same name may be saved once per
// server. The file is the authority: callers reload before they act.
//
// Users.dat: records back to back, no header; integers 32-bit signed
// little-endian. Name length (0..500), the scrambled name, the flag byte (1:
// a password follows), password length (0..500) and the scrambled password,
// block size (written 3328) and the block.
#pragma once

#include "core/records.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cl {

constexpr int kMaxSavedText = 500;  // longest name or password in the file

// ---- The generator behind the scrambling: the same seed always gives the
// same sequence of non-negative numbers, in every build.
void bcb4_srand(std::uint32_t seed);
int bcb4_rand();

// ---- Scrambling in place; a password's key is the account's plain name.
void encrypt_name(char* bytes, int length);
void decrypt_name(char* bytes, int length);
void encrypt_password(const std::string& key, char* bytes, int length);
void decrypt_password(const std::string& key, char* bytes, int length);

// ---- The file's records.
// The bytes of Users.dat for the list (names and passwords cut to 500 bytes).
std::string WriteSavedUsers(const std::vector<saved_user>& list);
// The accounts of a Users.dat image. Blocks start from defaults (a shorter
// block keeps its tail, a longer one is cut to 3328 bytes). A bad length (a
// name or password length outside 0..500, a negative block size) ends the
// reading, and a record that ends before its block is dropped; the accounts
// before stay. Records with an empty name are dropped.
std::vector<saved_user> ReadSavedUsers(const std::string& data, const local_prefs& defaults);

// ---- The list in memory (a working copy of the file).
std::vector<saved_user>& SavedUsers();
// The path of Users.dat.
std::string GetSavedUsersFile();
// An empty account with the default block (which carries the current host key).
saved_user UserDefaults();
// The account's host key equals the current one, byte for byte.
bool UserHostMatch(const saved_user& u);
// The same name without regard to letter case, on the current server.
bool UserNameMatch(const saved_user& u, const std::string& name);
// Records that the name is used now: the matching account (or a new one)
// goes to the front under this spelling (cut to 500 bytes); with set_password
// its kept password becomes password, or empty when save_password is off.
// True when the list changed in a way that must be saved.
bool SetUser(const std::string& name, const std::string& password, bool save_password);
bool SetUser(const std::string& name, const std::string& password, bool save_password, bool set_password);
// The block of the account of that name on the current server, else the
// default block; the list is not reloaded.
local_prefs GetPrefs(const std::string& name);
// Reloads, replaces the block of the account of that name on the current
// server and saves; stores nothing when there is none.
void SetPrefs(const std::string& name, const local_prefs& prefs);

namespace TLogin {
// Replaces the list with the file's accounts, then applies the start-up
// default user and, once per run when set_windows_username is on, the
// system login name; with refill, refills the user-name box and fetches its
// options.
void LoadUsers(bool refill);
// Writes the whole list to Users.dat (0600, through a temporary file); false
// with a log line when it could not, the old file then unchanged.
bool SaveUsers();
}  // namespace TLogin

// Forgets the run's default-user-applied flag (tests).
void ResetSavedUsersRun();

}  // namespace cl
