// The pop-up entries "Tell me when %s comes online" and "Tell me when %s
// goes offline".
#pragma once

namespace cl::TMain_Menu {

// Assigns TellOnlineClick and TellOfflineClick.
void InstallNoticeHandlers();

}  // namespace cl::TMain_Menu
