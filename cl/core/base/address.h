// Addresses and user names: the bare address of a "name <address>" text, its
// bracketed form and comparison, header texts, a user's global name, the
// label of a message party, e-mail and transport (outside network) users,
// and the "Re:" prefix. Users are taken by value; callers' records never change.
#pragma once

#include "core/records.h"

#include <string>

namespace cl {

// Both results live in their own 500-character buffer until the next call.
const char* lib_extract_email(const char* text);
const char* lib_fix_email(const char* text);
int lib_email_compare(const char* a, const char* b);
bool LibEmailCompare(const std::string& a, const std::string& b);

std::string CombineDisplayAndEmail(const std::string& display, const std::string& email);
std::string GetGlobalUserName(user u);
std::string MessageUserDisplay(user u);
bool IsEmailAddress(const std::string& text);
bool IsTransportUserDo(user u);
bool IsTransportUser(const user& u);
bool IsEmailUser(user u);
std::string AddRePrefix(const std::string& subject);

}  // namespace cl
