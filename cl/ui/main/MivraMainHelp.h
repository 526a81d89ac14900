// The controller's help: a window's help page opened in the browser from the
// connected server, or the local page "kestrum.htm" when the server cannot
// be reached; every window's Help menu and help key; the About box.
#pragma once

#include "core/help.h"

#include <string>

namespace cl::TMain {

// The main connection as the help pages reach it; no host without a connection manager.
help_server MainHelpServer();
// The page's online address on the main server; empty when no server is set.
std::string MakeHelpRef(const std::string& page);
// Where the local help page is written.
std::string OfflineHelpFile();
bool CreateOffLineHelpFile(const std::string& page);
// What help opens: the online address while logged in and connected, else
// the local page written for it ("file://" and its path), or empty without a server.
std::string GetHelpLocation(const std::string& page);
void ShowHelp(int context);
void ShowHelp(const std::string& page);
void ShowHelp2(const std::string& address);
void HelpContentsMenuClick();
void HelpSearchMenuClick();
void HelpChangesMenuClick();
void HelpForgotPassword();
// The About box's text and its showing.
std::string AboutBoxText();
void HelpAboutMenuClick();
// A message window addressed to the e-mail address (a recipient of the main server).
void SendEmail(const std::string& address);
// The help key: command 2 ends help and opens nothing; any other opens the
// data as a help context. Always handled.
bool ApplicationHelp(int command, int data, bool& call_help);
// The Help menus' hooks and the help key, while the controller lives.
void InstallHelp();
void RemoveHelp();

}  // namespace cl::TMain
