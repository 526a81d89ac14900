/*
 * Checks links, asks before program files, and hands what passes to the system's shell. dolink
 * does all of it at once and returns the result; the TLogin commands LinkClicked, LinkNewWindow
 * and LinkExistingWindow check and ask during the call, then queue the opening, whose result is
 * dropped. Both ways end in OpenLinkNow, which checks again but asks nothing, so a new caller of
 * it must have asked first.
 */
#include "forms/linkopen.h"

#include "core/attachments.h"
#include "core/lang.h"
#include "core/links.h"
#include "core/login_state.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/shell_exec.h"
#include "core/main_calls.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "net/deferred.h"

#include <QPushButton>
#include <QMessageBox>
#include <algorithm>
#include <cctype>

namespace cl {

bool LinkOpenAllowed(const std::string& link) {
    if (LinkMayOpen(LinkAddScheme(link))) return true;
    LogInfo("Not opening (%s): not a web, ftp or mail address", link.c_str());
    return false;
}

bool OpenLinkNow(const std::string& link) {
    if (!LinkOpenAllowed(link)) return false;
    // The scheme is completed before LinkForShell, so the shell's text is made from the same form
    // that was checked.
    return platform::shell().open(LinkForShell(LinkAddScheme(link)));
}

bool dolink(const std::string& target) {
    if (!LinkOpenAllowed(target)) return false;
    if (!TMain::ConfirmOpenLink(LinkAddScheme(target))) return false;
    return OpenLinkNow(target);
}

namespace TMain {

bool ConfirmOpenLink(const std::string& link) {
    if (!LinkOpenAllowed(link)) return false;
    if (!LinkToProgramFile(link)) return true;
    // Reached by program links only: other allowed links have already returned true, so they still
    // open while a modal dialog shows.
    if (showing_modal) return false;
    if (auto answer = AskModalHook(ModalQuestion{"openlink", ProgramName(), link, ""})) return answer->result == 1;
    std::string text = LangAnsiStringf("WARNING - The link (%s) is to a program file.\n", link.c_str()) +
                       alang_get("You should only run this if you trust the sender of the link.\n") +
                       alang_get("Do you want to run this link?");
    QMessageBox box(QMessageBox::Warning, QStr(ProgramName()), QStr(text));
    box.addButton(QStr(alang_get("&No")), QMessageBox::RejectRole);
    QPushButton* yes = box.addButton(QStr(alang_get("&Yes")), QMessageBox::AcceptRole);
    box.exec();
    // With buttons of its own, exec() returns no standard button code, so the clicked button is
    // compared; closing the box counts as No.
    return box.clickedButton() == yes;
}

}  // namespace TMain

namespace TLogin {

namespace {
void ShowLinkSoon(void*, const std::string& link, const std::string&) { ShowLinkNow(link); }
void ShowLinkNewWindowSoon(void*, const std::string& link, const std::string&) { ShowLinkNewWindowNow(link); }

// Refused or declined links queue nothing.
bool QueueOpening(const std::string& link, bool new_window) {
    if (!LinkOpenAllowed(link) || !TMain::ConfirmOpenLink(LinkAddScheme(link))) return false;
    // The link is queued as given, since OpenLinkNow completes its scheme; the null pointer and
    // the empty text fill arguments the two callbacks ignore.
    MakeCallbackSoonDo(new_window ? ShowLinkNewWindowSoon : ShowLinkSoon, nullptr, link, "", __FILE__, __LINE__);
    return true;
}
}  // namespace

void LinkClicked(const std::string& link) {
    LogStep("LinkClicked(%s)", link.c_str());
    QueueOpening(link, self().LoggedIn && Prefs().open_links_in_new_window);
    LogDebug("After LinkClicked(%s)", link.c_str());
}

void LinkNewWindow(const std::string& link) {
    LogDebug("LinkNewWindow()");
    QueueOpening(link, true);
}

void LinkExistingWindow(const std::string& link) {
    LogDebug("LinkExistingWindow()");
    QueueOpening(link, false);
}

bool ShowLinkNow(const std::string& link) {
    LogStep("ShowLinkNow(%s)", link.c_str());
    bool ok = OpenLinkNow(link);
    LogDebug("After ShowLinkNow(%s)=%d", link.c_str(), ok ? 1 : 0);
    return ok;
}

void ShowLinkNewWindowNow(const std::string& link) {
    LogDebug("ShowLinkNewWindowNow(%s)", link.c_str());
    // False covers a link of another type as well as a failed start; either way the link gets one
    // more try through ShowLinkNow.
    if (!lib_show_location_new_window2(link)) ShowLinkNow(link);
    LogDebug("After ShowLinkNewWindowNow(%s)", link.c_str());
}

bool lib_show_location_new_window2(const std::string& link) {
    if (LinkTypeAt(link) != kLinkWeb) return false;
    LogDebug("pre default app");
    return OpenLinkNow(link);
}

}  // namespace TLogin

}  // namespace cl
