// Web pages and newsgroups handed to the system's opener. Only web
// addresses (http, https) reach it as pages and only news addresses (news,
// nntp, snews) as groups; anything else is logged and refused, and an opener
// that fails is told to the user as a notice.
#pragma once

#include <string>

namespace cl::TMain {

// True when the opener took it.
bool ShowWebPage(const std::string& address);
bool ShowNewsGroup(const std::string& address);

}  // namespace cl::TMain
