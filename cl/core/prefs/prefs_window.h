// The preferences window's set-up rules without widgets: the tree's width,
// the page shown first, and this computer's online message at login.
#pragma once

#include <string>

namespace cl {

class TPreferences;

// The widest node's right edge held between 100 and 200.
int TreeWidthBound(int widest);
// Panel1's new width so that the tree's client area becomes w wide, with
// the splitter at splitter_left (directly right of the panel).
int TreePanelWidth(int panel_width, int w, int tree_client_width, int splitter_left);
// The stored page index when the stored count matches and the index is in
// range, else -1 (the User Details page).
int DefaultPageIndex(int page_count, int stored_count, int stored_index);
// Puts a new text first in a three-place list: nothing when it is empty or
// already first, the first two swapped when it is second, else the others
// move down one and the third is dropped.
void Shuffle(const std::string& text, std::string& first, std::string& second, std::string& third);
// This computer's online message replaces the server's unless the online
// message is the same on every computer; the recent-message list takes it.
void InitLocalPrefs(TPreferences& p, const std::string& pc_online_message);

}  // namespace cl
