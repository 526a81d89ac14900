// The client's tray icon and the address other programs reach it at. The
// icon goes through the tray service (core/tray.h); the records other
// programs of this uid send come from the instance service's socket
// (core/instance.h) to TrayWindowRecord, which answers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl {

struct finished_notice;

// Makes the receiver of the icon's clicks, with the callback for them
// (1 left, 2 right, 3 left double, 4 right double). 1 on success, 0 when the
// desktop offers no tray: the icon operations then do nothing.
int init_win_for_tray_events(std::function<void(int type)> callback);
bool TrayWindowCreated();
// The icon operations; each does nothing (false) before a successful
// init_win_for_tray_events. The tip is cut to 63 characters. A refused
// modify is answered by a fresh add.
bool AddThisIcon(int image, const std::string& tip, int id);
bool SetThisIcon(int image, const std::string& tip, int id);
bool DeleteThisIcon(int id);
// Drops the receiver; the created flag stays as it is.
void tray_delete();
std::string TrayTipText(const std::string& tip);
// No receiver and the created flag clear (tests).
void TrayWindowReset();

// ---- Records other programs send.
inline constexpr const char* kCheckUserRecord = "KestrumCheckUser";
inline constexpr const char* kCheckHostRecord = "KestrumCheckHost";
inline constexpr const char* kSendMessageRecord = "KestrumSendMessage";
inline constexpr std::size_t kSendRecordSize = 65224;
inline constexpr int kSendRecordMaxAttachments = 20;

// The send record's fields (integers little-endian, texts zero-terminated
// inside their slots).
struct send_record {
    std::string recipient, text;
    std::vector<std::string> attachments;
    bool send_now = false, show_window = false;
    std::int32_t reply_window = 0, encrypt = -1, sign = -1;
};
// False (refused) unless the data is exactly one record, its count 0..20
// and every used text zero-terminated inside its slot.
bool ParseSendRecord(const std::string& data, send_record& out);
// Builds the record (tests, senders); texts longer than their slots are cut.
std::string MakeSendRecord(const send_record& r);

// The answer to a record of the given type; 0 for an unknown type or a
// record that is refused (a text without its terminating zero).
int TrayWindowRecord(const std::string& type, const std::string& data);

namespace TLogin {
// 1 when a user is logged in under exactly this name, else 0.
int ExternalCheckUser(const std::string& name);
// 1 when a user is logged in and the address is the current server's
// ("https://" over SSL, else "http://", host, ":" and port), else 0.
int ExternalCheckHost(const std::string& address);
// 4 nobody logged in, 5 sending from outside programs off; otherwise what
// SendRecordOpener answers (2 a window was made, 3 its attachments were
// refused), 3 while none is set. A record with a reply window keeps its
// connection for the finished notice; that connection is the window's
// notify_window.
int ExternalSendMessage(const send_record& r);
// Opens the message window of a send record (the windows layer sets it);
// notify_window 0 when the record asks for no notice.
std::function<int(const send_record& r, long long notify_window)>& SendRecordOpener();
// The outcome of the send goes back on that connection, which then closes;
// false when the outside program is gone.
bool SendFinishedNotice(long long notify_window, const finished_notice& n);
// Closes it without a notice (the window went before it finished).
void DropNotifyWindow(long long notify_window);
// The path in a send_file.txt: its first line (at most 998 characters)
// without trailing carriage returns and line feeds.
std::string SendFileLine(const std::string& content);
// The current server's address as ExternalCheckHost compares it; set by
// the login window, which holds the connection.
std::function<std::string()>& CurrentServerAddress();
}  // namespace TLogin

}  // namespace cl
