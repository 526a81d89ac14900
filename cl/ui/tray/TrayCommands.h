// The commands behind the tray menu's entries and the State section they
// sit in. Every command is a click handler: sender the clicked item, or
// nullptr from a hot key or a queued call. A guard that fails does nothing.
#pragma once

#include "core/tray_status.h"
#include "forms/popup.h"

namespace cl::TLogin {

// ---- The State section and its commands (TrayState.cpp).
// The State section of the tray popup: state, online and offline messages,
// online support.
void AddTrayState();
void TrayStateSet(MMenuItem* sender);
void TrayStateSet2(MMenuItem* sender);
void OnlineMessageMenuClick(MMenuItem* sender);
void OfflineMessageMenuClick(MMenuItem* sender);
// Asks for an offline message (also a hot key).
void TrayChooseOfflineMessage(MMenuItem* sender = nullptr);
// The availability commands are core/tray_status.h's.
void TrayOnlineSupportSetup(MMenuItem* sender = nullptr);

// ---- Windows and actions (TrayCommands.cpp).
void TrayOpen(MMenuItem* sender = nullptr);
void TrayOpenMainWindow(MMenuItem* sender = nullptr);
void TrayOldMessages(MMenuItem* sender = nullptr);
void TrayFriends(MMenuItem* sender = nullptr);
void TrayGroups(MMenuItem* sender = nullptr);
void TrayUserGroups(MMenuItem* sender = nullptr);
void TraySearchInstantMessages(MMenuItem* sender = nullptr);
void TrayMostRecentMessage(MMenuItem* sender = nullptr);
void TrayExit(MMenuItem* sender = nullptr);
void TrayLogout(MMenuItem* sender = nullptr);
void TrayLogin(MMenuItem* sender = nullptr);
void TrayFloatingWindow(MMenuItem* sender = nullptr);
void TrayToDo(MMenuItem* sender = nullptr);
void TrayTips(MMenuItem* sender = nullptr);
void TrayPreferences(MMenuItem* sender = nullptr);
void TrayServerAdmin(MMenuItem* sender = nullptr);
void TrayCustomizeMenu(MMenuItem* sender = nullptr);
void TrayAdvancedMode(MMenuItem* sender = nullptr);
void TrayMinimize(MMenuItem* sender = nullptr);
void TrayRestore(MMenuItem* sender = nullptr);
void TrayLoggedinUpgrade(MMenuItem* sender = nullptr);
// The logged-out menu's upgrade: the login window's own.
void TrayLoggedOutUpgrade(MMenuItem* sender = nullptr);
void TrayFindUser(MMenuItem* sender = nullptr);
void TrayListOnline(MMenuItem* sender = nullptr);
void TrayFindGroup(MMenuItem* sender = nullptr);
void TrayFindUserGroup(MMenuItem* sender = nullptr);
void TraySearchDiscussionMessages(MMenuItem* sender = nullptr);
void TraySetMessagesShown(MMenuItem* sender = nullptr);
void TrayHelpContents(MMenuItem* sender = nullptr);
void TrayHelpSearch(MMenuItem* sender = nullptr);
void TrayHelpChanges(MMenuItem* sender = nullptr);
void TrayHelpForgotPassword(MMenuItem* sender = nullptr);
void TrayHelpAbout(MMenuItem* sender = nullptr);
void TrayReconnect(MMenuItem* sender = nullptr);
// A message window: to the friend at the tag, an empty one for -3; with no
// sender (a double right click) the own-user test file decides.
void TrayMessage(MMenuItem* sender = nullptr);
void TrayUGroupMessage(MMenuItem* sender);
void TrayGroupMessage(MMenuItem* sender);
void TrayRecentMessageFrom(MMenuItem* sender);
void TrayTalk(MMenuItem* sender);
void TrayGoToGroup(MMenuItem* sender);
// Asks, then turns the left-click send-message menu off.
void TrayShowLeftMenu(MMenuItem* sender = nullptr);

}  // namespace cl::TLogin
