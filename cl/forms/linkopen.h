// Opening links: only http:, https:, ftp: and mailto: addresses (www. and
// ftp. forms completed first) reach the shell, each after
// TMain::ConfirmOpenLink; file and network paths are never opened.
#pragma once

#include <string>

namespace cl {

// True when the shell was asked and accepted.
bool dolink(const std::string& target);

// ---- Until the central controller lands: asks through the
// modal hook (kind "openlink", the link as text) when one is in place, so a
// test sees every link; without one, only a link to a program file is asked
// about, with the controller's warning. False while a modal dialog shows.
namespace TMain {
bool ConfirmOpenLink(const std::string& link);
}  // namespace TMain

}  // namespace cl
