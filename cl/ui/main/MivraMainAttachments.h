// Message attachments from the pop-up menus: save all into a folder, save,
// open or view one, delete one on the server; and the downloads behind them.
// Saving and opening go through the progress window, viewing through the
// data viewer.
#pragma once

#include "core/records.h"

#include <string>

class QObject;

namespace cl {

class MMenuItem;
class StatusBar;

namespace TMain_Menu {
// The attachment items of the main window's pop-up menus (the focused message).
void OpenAttachment4(MMenuItem* sender);
// item: the clicked entry, its tag read once (index * 10 + action, -2 save all).
void OpenAttachmentForMessage(StatusBar* bar, message m, QObject* item);
// The reply to del_msg_attachment; context from the request (mid, aid).
void DeleteActionCallback(void* context, StatusBar* bar, const std::string& header, const std::string& body);
// del_all_msg_attachments; every attachment of the list is marked deleted once the server has said so.
void DeleteAllMessageAttachments(StatusBar* bar);
}  // namespace TMain_Menu

namespace TMain {
// True when the file may be opened: off the data-type list, the user is asked.
bool ConfirmOpen(const std::string& name);
// mode from the starter: a menu entry's tag, else 4. host_id: the server
// that holds the file (a room or group on another host), 0 the main server.
void DownloadAndOpen5(const std::string& name, StatusBar* bar, const std::string& request, QObject* starter,
                      bool encrypted, const std::string& signer, int host_id = 0);
// 0 save, 1 open, 2 open with, 3 open as text, 4 view, 5 view as text.
void DownloadAndOpen4(const std::string& name, StatusBar* bar, const std::string& request, int mode, bool encrypted,
                      const std::string& signer, int host_id = 0);
void DownloadAndSave(const std::string& name, StatusBar* bar, const std::string& request, bool encrypted,
                     const std::string& signer, int host_id = 0);
// Saved as a new file in folder (never over one): " (2)" ... when the name is taken.
void DownloadAndSaveInFolder(const std::string& name, StatusBar* bar, const std::string& request, bool encrypted,
                             const std::string& signer, const std::string& folder, int host_id = 0);
// An answer that carries no file: none came (text: the transport's), the
// server's not-found mark, or a refusal as a reply page; text is its message.
bool DownloadFailed(const std::string& header, const std::string& body, std::string& text);
// Into the private hand-off folder, then the desktop's program for it; false
// when declined, not written or not started.
bool OpenData(const std::string& name, const std::string& data, bool confirm, bool open_with);
// After a finished message-attachment download: keep it on the server or delete it.
void DownloadCompleted(const std::string& request, const std::string& name, long long size);
}  // namespace TMain

}  // namespace cl
