// The main window's preferences: the per-user local block in the accounts
// file (loaded at login, applied to the window, filled from it and stored
// only when it changed), the chat dock's place and size among the
// server-stored preferences, and the reloads the server asks for.
#pragma once

#include "core/local_prefs.h"

#include <string>

class QWidget;

namespace cl {
class StatusBar;
}

namespace cl::TMain {
// Stores the form's size, place and state into the record: size and place
// only from a normal form larger than 100 x 100 (a negative left or top as
// 0), the state unless the form is minimised.
void SaveWinInfo(const QWidget* form, window_placement& p);
}  // namespace cl::TMain

namespace cl::TMain_Menu {

// Docked edges as the dock preferences number them; kDockNone: nothing docked.
enum DockEdge { kDockLeft = 0, kDockRight = 1, kDockTop = 2, kDockBottom = 3, kDockNone = -1 };

void LoadPrefs();
void AssignPrefs(const local_prefs& block);
void SaveMainMenuPrefs();
// The dock's edge and size into chat_dock_position and chat_dock_width (left,
// right) or chat_dock_height (top, bottom), kept within their ranges; the
// server-stored preferences are sent when one of the three changed. True
// when they were sent.
bool SaveDockPlace(int edge, int width, int height);
void SaveDockPrefs();
void SavePrefs();
// The window's parts of the preferences-loaded step and of the server's
// reload events (core/main_calls.h PrefsLoaded, net/cons_calls.h
// ReloadPrefs and ReloadUserData call them through their hooks).
void MainMenuPrefsLoaded();
void MainMenuReloadPrefs();
bool PreferencesReloadParse(const std::string& header, const std::string& body, StatusBar* bar);
void MainMenuReloadUserData();
void UserSetupDataCallback(void* context, const std::string& header, const std::string& body);
// The Reconnect action: new items at once while connected, else the main
// host's windows reconnect.
void ReconnectExecute();

}  // namespace cl::TMain_Menu
