/*
 * Turns a friend's record into text and paints it as a list row, and prepares the sender and
 * recipient values drawn in a message's header rows. Both uses share the rule for when a
 * last-online time is shown and the way its age is worked out. Painting moves from left to right:
 * background, icons, name, then the tail, with each part starting where the one before ended. The
 * row lists, lookups and pictures come in through FriendRowSources, any of which may be unset.
 */
#include "ui/main/FriendRows.h"

#include "core/colors.h"
#include "core/address.h"
#include "core/lang.h"
#include "core/message_view.h"
#include "core/log.h"
#include "core/replies.h"
#include "core/main_calls.h"
#include "core/prefs.h"
#include "core/text.h"
#include "core/times.h"
#include "core/trace.h"
#include "forms/appearance.h"
#include "forms/headerlist.h"
#include "forms/icons.h"
#include "forms/layout.h"
#include "forms/ownerdraw.h"
#include "forms/qtext.h"
#include "forms/states.h"

namespace cl {

namespace {

// Seconds since the friend was last online: the reported age plus the time
// since the report came.
long long OfflineSeconds(const user& u) { return u.online_ago + (ClientNow() - u.received_time); }

// An online_ago of 0 counts as no reported time, and a friend in state 2 is online now, so neither
// has an age to show.
bool ShowsAgo(const user& u) { return u.online_ago > 0 && u.state != 2; }

}  // namespace

std::string StateName(int state) {
    if (state == 2) return alang_get("Online");
    if (state == 3) return alang_get("Idle");
    return alang_get("Offline");
}

std::string LastOnlineText(const user& u, int& seconds) {
    // Cleared first, so the caller gets a defined value on the early return too.
    seconds = 0;
    if (!ShowsAgo(u)) return "";
    seconds = static_cast<int>(OfflineSeconds(u));
    return " (" + LangAnsiStringf("last online %s ago", lib_time_approx3(seconds)) + ")";
}

// Each part brings its own separator, so any mix reads well: a status of "lunch" and a hot key,
// with no time, gives " (lunch) - Ctrl+F".
std::string FriendRowTail(const user& u) {
    std::string tail;
    if (Prefs().GetCheckByName("show_status_messages") && !u.state_message.empty())
        tail += " (" + u.state_message + ")";
    if (Prefs().GetCheckByName("show_friends_online_ago") && ShowsAgo(u))
        tail += " - " + LangAnsiStringf("%s ago", lib_time_approx3(OfflineSeconds(u)));
    if (u.hot_key) tail += " - " + ShortCutToText(u.hot_key);
    return tail;
}

bool GetFriendHeaders(const std::function<user(const user&)>& find_friend, const user& u, FriendHeaders& out) {
    // Resetting first means a false return leaves no values of an earlier user behind.
    out = FriendHeaders{};
    // Without a lookup function the blank user stands in and fails the next test as any unknown
    // user would.
    const user f = find_friend ? find_friend(u) : user{};
    if (f.uid < 1 && !IsTransportUser(f)) return false;
    out.name = MessageUserDisplay(f);
    out.state = f.state;
    out.state_text = StateName(f.state);
    if (!f.state_message.empty()) out.state_text += " (" + f.state_message + ")";
    out.last_online = LastOnlineText(f, out.seconds);
    // The dash goes on last, so the text can follow the name directly: state 3 with the status
    // "lunch" gives " - Idle (lunch)".
    if (!out.state_text.empty()) out.state_text = " - " + out.state_text;
    return true;
}

// Clears the texts of both parties, then fills at most one, so the other draws blank. The state
// and seconds of the party not looked up keep what the caller had in them.
void GetMessageDrawHeaders(const std::function<user(const user&)>& find_friend, const message* m,
                           FriendHeaders& from, FriendHeaders& to) {
    from.name = from.state_text = from.last_online = "";
    to.name = to.state_text = to.last_online = "";
    if (!m) return;
    if (IsSentMessage(*m)) {
        const std::vector<user> recipients = TMain::GetRecipients(*m, true, false);
        if (recipients.size() == 1) GetFriendHeaders(find_friend, recipients.front(), to);
    } else {
        GetFriendHeaders(find_friend, m->from, from);
    }
}

void HeadersListBoxDrawItemForMessage(const std::function<user(const user&)>& find_friend, const message* m,
                                      QListWidget* list, QPainter& canvas, int index, const QRect& r, bool selected) {
    FriendHeaders from, to;
    GetMessageDrawHeaders(find_friend, m, from, to);
    LogDebug("fr text=[%s] [%s]", from.name.c_str(), from.state_text.c_str());
    const HeaderParty sender{from.name, from.state_text + from.last_online, StateToColor(from.state)};
    // Both texts start with their own space, so joining them needs no separator.
    const HeaderParty recipient{to.name, to.state_text + to.last_online, StateToColor(to.state)};
    HeadersListBoxDrawItem2(list, canvas, index, r, selected, sender, recipient);
}

std::vector<QPixmap> MessageImages() {
    std::vector<QPixmap> images;
    for (int i = 0; i < 9; i++) images.push_back(QPixmap::fromImage(BuiltInPicture("msg" + std::to_string(i), "16x13")));
    QPixmap empty(16, 13);
    empty.fill(Qt::transparent);
    // Keeps index 9 usable as a picture that draws nothing.
    images.push_back(empty);
    return images;
}

void FriendDrawItem(const FriendRowSources& s, IListBox* list, QPainter& canvas, int index, const QRect& r,
                    bool selected, bool online, bool quick) {
    ListBoxColorFix(canvas, selected, list, r);
    // Read before the pen is changed below, because a selected row draws its text in this colour.
    const QColor font_colour = canvas.pen().color();
    // quick wins over online, so online has no effect for the quick message window.
    const std::vector<user>* rows = quick ? s.tool_rows : online ? s.online_rows : s.offline_rows;
    if (!rows || index < 0 || index >= static_cast<int>(rows->size())) return;
    // A copy, so the row stays intact even if a callback below changes the list.
    const user row = (*rows)[size_t(index)];

    const QPixmap* any_image = s.message_images && !s.message_images->empty() ? &s.message_images->front() : nullptr;
    const int image_height = any_image ? any_image->height() : 16;
    const int bottom = r.top() + r.height();
    // A row 20 high at 0 with a picture 13 high gives 10 - 6 = 4. A row 10 high gives 5 - 6 = -1,
    // above its top, and so turns the squeezing on.
    int icon_top = (r.top() + bottom) / 2 - image_height / 2;
    // A row lower than an icon gets its icons squeezed to row-high squares.
    const bool stretch = icon_top < r.top();
    int left = r.left();
    auto icon = [&](size_t n) {
        if (s.message_images && n < s.message_images->size()) {
            const QPixmap& image = (*s.message_images)[n];
            if (stretch)
                canvas.drawPixmap(QRect(left, r.top(), r.height(), r.height()), image);
            else
                canvas.drawPixmap(left, icon_top, image);
        }
        // The place is used up even when the picture is missing, so the name starts at the same
        // spot either way.
        left += 16;
    };
    const user found = s.FindFriend ? s.FindFriend(row) : user{};
    if (s.IsIgnoring && s.IsIgnoring(row)) icon(8);
    if (found.tell_online || found.tell_offline) icon(0);

    const bool drawn_selected = DrawSelected(selected, list);
    canvas.setFont(list->font());
    const QFontMetrics metrics(list->font());
    canvas.setPen(drawn_selected ? font_colour : LookupQColor(StateToColor(row.state)));
    const int start = left + 2, end = r.left() + r.width();
    int x = start;
    // A row narrower than its text shows it shortened with "...": the name
    // first, the tail in what the name leaves.
    const QString name = QStr(MakeTextWidth(metrics, row.display, end - x));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;  // text out at the row top
    // Icons can push x past the right edge in a narrow row; the width is then held at 0 instead of
    // going negative.
    canvas.drawText(QRect(x, r.top(), std::max(0, end - x), r.height()), flags, name);
    x += metrics.horizontalAdvance(name);

    std::string tail = FriendRowTail(row);
    // A name that differs from the full one was shortened and has used up the row, so no tail
    // follows it.
    if (name != QStr(row.display)) tail.clear();
    tail = MakeTextWidth(metrics, tail, end - x);
    if (!tail.empty()) {
        if (!drawn_selected) canvas.setPen(LookupQColor(ColorUnimportantText()));
        canvas.drawText(QRect(x, r.top(), std::max(0, end - x), r.height()), flags, QStr(tail));
        x += metrics.horizontalAdvance(QStr(tail));
    }
    // Records the text as drawn, shortened or not, with the span from start to x that it covers.
    NoteDrawnText(list, index, name + QStr(tail), start, x);
}

}  // namespace cl
