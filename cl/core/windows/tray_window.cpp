#include "core/tray_window.h"

#include "core/controller.h"
#include "core/im_send.h"
#include "core/instance.h"
#include "core/log.h"
#include "core/login_state.h"
#include "core/prefs.h"
#include "core/sendto.h"
#include "core/tray.h"

#include <algorithm>
#include <cstring>

namespace cl {

namespace {

struct tray_window_state {
    bool created = false;
    std::function<void(int)> callback;
} tw;

constexpr std::size_t kTipMax = 63;
constexpr std::size_t kRecipientAt = 0, kTextAt = 30000, kTextSlot = 30000, kCountAt = 60000, kPathsAt = 60004,
                      kPathSlot = 260, kSendNowAt = 65204, kShowAt = 65208, kReplyAt = 65212, kEncryptAt = 65216,
                      kSignAt = 65220;
static_assert(kSignAt + 4 == kSendRecordSize);
static_assert(kPathsAt + kSendRecordMaxAttachments * kPathSlot == kSendNowAt);

// The text of a slot up to its zero; false when the slot holds none.
bool slot_text(const std::string& data, std::size_t at, std::size_t size, std::string& out) {
    const char* begin = data.data() + at;
    const void* zero = std::memchr(begin, 0, size);
    if (!zero) return false;
    out.assign(begin, static_cast<const char*>(zero));
    return true;
}

std::int32_t get32(const std::string& data, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return static_cast<std::int32_t>(v);
}

void put32(std::string& data, std::size_t at, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; i++) data[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

void put_text(std::string& data, std::size_t at, std::size_t size, const std::string& text) {
    std::memcpy(data.data() + at, text.data(), std::min(text.size(), size - 1));
}

// A zero-terminated text record: the text before its zero, false when none.
bool record_text(const std::string& data, std::string& out) {
    return !data.empty() && slot_text(data, 0, data.size(), out);
}

}  // namespace

std::string TrayTipText(const std::string& tip) { return tip.substr(0, kTipMax); }

int init_win_for_tray_events(std::function<void(int)> callback) {
    tw.callback = std::move(callback);
    if (!platform::tray().create([](int type) {
            if (tw.callback) tw.callback(type);
        })) {
        LogError("No tray on this desktop");
        return 0;
    }
    tw.created = true;
    return 1;
}

bool TrayWindowCreated() { return tw.created; }

bool AddThisIcon(int image, const std::string& tip, int id) {
    if (!tw.created) return false;
    return platform::tray().add(id, image, TrayTipText(tip));
}

bool SetThisIcon(int image, const std::string& tip, int id) {
    if (!tw.created) return false;
    if (platform::tray().modify(id, image, TrayTipText(tip))) return true;
    LogError("MODIFY FAILED - MUST RE_ADD");
    return platform::tray().add(id, image, TrayTipText(tip));
}

bool DeleteThisIcon(int id) {
    if (!tw.created) return false;
    return platform::tray().remove(id);
}

void tray_delete() {
    platform::tray().destroy();
    tw.callback = nullptr;
}

void TrayWindowReset() {
    tray_delete();
    tw.created = false;
}

bool ParseSendRecord(const std::string& data, send_record& out) {
    if (data.size() != kSendRecordSize) return false;
    send_record r;
    if (!slot_text(data, kRecipientAt, kTextAt - kRecipientAt, r.recipient)) return false;
    if (!slot_text(data, kTextAt, kTextSlot, r.text)) return false;
    std::int32_t count = get32(data, kCountAt);
    if (count < 0 || count > kSendRecordMaxAttachments) return false;
    for (std::int32_t i = 0; i < count; i++) {
        std::string path;
        if (!slot_text(data, kPathsAt + static_cast<std::size_t>(i) * kPathSlot, kPathSlot, path)) return false;
        r.attachments.push_back(path);
    }
    r.send_now = get32(data, kSendNowAt) != 0;
    r.show_window = get32(data, kShowAt) != 0;
    r.reply_window = get32(data, kReplyAt);
    r.encrypt = get32(data, kEncryptAt);
    r.sign = get32(data, kSignAt);
    out = std::move(r);
    return true;
}

std::string MakeSendRecord(const send_record& r) {
    std::string data(kSendRecordSize, '\0');
    put_text(data, kRecipientAt, kTextAt - kRecipientAt, r.recipient);
    put_text(data, kTextAt, kTextSlot, r.text);
    const auto count = std::min<std::size_t>(r.attachments.size(), kSendRecordMaxAttachments);
    put32(data, kCountAt, static_cast<std::int32_t>(count));
    for (std::size_t i = 0; i < count; i++) put_text(data, kPathsAt + i * kPathSlot, kPathSlot, r.attachments[i]);
    put32(data, kSendNowAt, r.send_now ? 1 : 0);
    put32(data, kShowAt, r.show_window ? 1 : 0);
    put32(data, kReplyAt, r.reply_window);
    put32(data, kEncryptAt, r.encrypt);
    put32(data, kSignAt, r.sign);
    return data;
}

int TrayWindowRecord(const std::string& type, const std::string& data) {
    std::string text;
    if (type == kCheckUserRecord) return record_text(data, text) ? TLogin::ExternalCheckUser(text) : 0;
    if (type == kCheckHostRecord) return record_text(data, text) ? TLogin::ExternalCheckHost(text) : 0;
    if (type == platform::kSendFile2Record) return TLogin::SendFile2(data);
    if (type == kSendMessageRecord) {
        send_record r;
        if (!ParseSendRecord(data, r)) {
            LogError("Send record refused (%d bytes)", static_cast<int>(data.size()));
            return 0;
        }
        return TLogin::ExternalSendMessage(r);
    }
    return 0;
}

namespace TLogin {

int ExternalCheckUser(const std::string& name) {
    LogDebug("ExternalCheckUser(%s)", name.c_str());
    if (!self().LoggedIn) return 0;
    return name == OwnUser().user_name ? 1 : 0;
}

int ExternalCheckHost(const std::string& address) {
    LogDebug("ExternalGetHost(%s)", address.c_str());
    if (!self().LoggedIn || !CurrentServerAddress()) return 0;
    return address == CurrentServerAddress()() ? 1 : 0;
}

int ExternalSendMessage(const send_record& r) {
    LogDebug("ExternalSendMessage()");
    if (!self().LoggedIn) return 4;
    if (!Prefs().command_line_sending_on) return 5;
    for (const std::string& path : r.attachments) LogDebug("adding att [%s]", path.c_str());
    // Kept before the window opens: a send at once may finish inside it.
    const int peer = r.reply_window != 0 ? platform::instance().record_peer() : 0;
    if (peer) platform::instance().keep_peer(peer);
    const int result = SendRecordOpener() ? SendRecordOpener()(r, peer) : 3;
    if (result != 2 && peer) platform::instance().drop_peer(peer);
    return result;
}

std::string SendFileLine(const std::string& content) {
    // One line as a 999-byte line buffer reads it: up to and with its line
    // feed.
    std::size_t end = content.find('\n');
    end = end == std::string::npos ? content.size() : end + 1;
    std::string line = content.substr(0, std::min(end, std::size_t{998}));
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

std::function<int(const send_record&, long long)>& SendRecordOpener() {
    static std::function<int(const send_record&, long long)> f;
    return f;
}

bool SendFinishedNotice(long long notify_window, const finished_notice& n) {
    if (notify_window <= 0 || notify_window > INT32_MAX) return false;
    return platform::instance().notify_peer(static_cast<int>(notify_window), n.name, n.data);
}

void DropNotifyWindow(long long notify_window) {
    if (notify_window <= 0 || notify_window > INT32_MAX) return;
    platform::instance().drop_peer(static_cast<int>(notify_window));
}

std::function<std::string()>& CurrentServerAddress() {
    static std::function<std::string()> f;
    return f;
}

}  // namespace TLogin

}  // namespace cl
