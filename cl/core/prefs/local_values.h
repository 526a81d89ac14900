// This computer's own values of the per-computer preferences (encryption,
// pass-phrase forgetting, command-line sending, lock on idle, the quick-message
// window's look), held in the current account's local block so that they
// outlive the session and are stored in Users.dat with it. The preferences
// copy them in and out by key; a flag of 2 or a number of -1 means this
// computer has none and the user's value applies.
#pragma once

#include <cstdint>
#include <string>

namespace cl::TMain_Menu {

// The flag byte of a per-computer flag key (exact match, case too), or
// none for any other key or while no account's block is in use.
std::uint8_t* GetPrefPointer(const std::string& key);
// The number of "encrypt_clear_password_time", else none.
std::int32_t* GetIntPrefPointer(const std::string& key);

}  // namespace cl::TMain_Menu
