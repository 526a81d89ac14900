// Web pages and newsgroups handed to the system's opener. Only web
// addresses (http, https) reach it as pages and only news addresses (news,
// nntp) as groups; anything else opens nothing, and it or an opener that
// fails is told to the user as a notice with the address.
#pragma once

#include <string>

namespace cl::TMain {

// True when the opener took it.
bool ShowWebPage(const std::string& address);
bool ShowNewsGroup(const std::string& address);

}  // namespace cl::TMain
