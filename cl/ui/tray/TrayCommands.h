// The tray menu's commands and its State section, each a click handler of
// the tray popup's entries (a null sender: a hot key or a queued call).
#pragma once

#include "forms/popup.h"

namespace cl::TLogin {

// The State section of the tray popup.
void AddTrayState();

#define CL_TRAY_COMMANDS(X)                                                                                  \
    X(TrayOpen) X(TrayOpenMainWindow) X(TrayOldMessages) X(TrayFriends) X(TrayGroups) X(TrayUserGroups)     \
    X(TraySearchInstantMessages) X(TrayMostRecentMessage) X(TrayExit) X(TrayLogout) X(TrayLogin)            \
    X(TrayFloatingWindow) X(TrayToDo) X(TrayTips) X(TrayPreferences) X(TrayServerAdmin) X(TrayCustomizeMenu) \
    X(TrayAdvancedMode) X(TrayMinimize) X(TrayRestore) X(TrayLoggedinUpgrade) X(TrayFindUser)               \
    X(TrayListOnline) X(TrayFindGroup) X(TrayFindUserGroup) X(TraySearchDiscussionMessages)                 \
    X(TraySetMessagesShown) X(TrayHelpContents) X(TrayHelpSearch) X(TrayHelpChanges)                        \
    X(TrayHelpForgotPassword) X(TrayHelpAbout) X(TrayReconnect) X(TrayMessage) X(TrayUGroupMessage)         \
    X(TrayGroupMessage) X(TrayRecentMessageFrom) X(TrayTalk) X(TrayGoToGroup) X(TrayShowLeftMenu)
#define CL_TRAY_DECLARE(name) void name(MMenuItem* sender);
CL_TRAY_COMMANDS(CL_TRAY_DECLARE)
#undef CL_TRAY_DECLARE

}  // namespace cl::TLogin
