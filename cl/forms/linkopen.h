// Opening links: only http:, https:, ftp: and mailto: addresses (www. and
// ftp. forms completed first) reach the shell, each after
// TMain::ConfirmOpenLink, blanks and quotes percent-encoded; file and
// network paths and other schemes are never opened.
#pragma once

#include <string>

namespace cl {

// Whether the link (scheme completed) may open; a refusal is logged.
bool LinkOpenAllowed(const std::string& link);
// Hands an allowed link to the shell without asking; true when it started.
bool OpenLinkNow(const std::string& link);
// Allowed, confirmed, then opened at once: true when the shell accepted.
bool dolink(const std::string& target);

// A web, ftp or mail link opens; one to a program file (by the data-type
// allow-list) only after the warning, answered "&Yes" (tests answer the modal
// hook, kind "openlink", the link as text; false while a modal dialog shows);
// any other link is refused.
namespace TMain {
bool ConfirmOpenLink(const std::string& link);
}  // namespace TMain

// The text views' link commands. Each refuses a link that may not open,
// asks TMain::ConfirmOpenLink, then queues the opening on the pending-call
// queue with its own copy of the link, so quick commands open each their own.
namespace TLogin {
// A plain click: a new window when someone is logged in and
// open_links_in_new_window is on, else the shell's default action.
void LinkClicked(const std::string& link);
void LinkNewWindow(const std::string& link);
void LinkExistingWindow(const std::string& link);
bool ShowLinkNow(const std::string& link);
void ShowLinkNewWindowNow(const std::string& link);
// Web and mail links only: the system's opener, which starts the browser
// (and so its new window); false for any other kind or when it fails.
bool lib_show_location_new_window2(const std::string& link);
}  // namespace TLogin

}  // namespace cl
