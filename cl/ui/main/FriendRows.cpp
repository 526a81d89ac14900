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
#include "forms/ownerdraw.h"
#include "forms/qtext.h"
#include "forms/states.h"

namespace cl {

namespace {

// Seconds since the friend was last online: the reported age plus the time
// since the report came.
long long OfflineSeconds(const user& u) { return u.online_ago + (ClientNow() - u.received_time); }

bool ShowsAgo(const user& u) { return u.online_ago > 0 && u.state != 2; }

}  // namespace

std::string StateName(int state) {
    if (state == 2) return alang_get("Online");
    if (state == 3) return alang_get("Idle");
    return alang_get("Offline");
}

std::string LastOnlineText(const user& u, int& seconds) {
    seconds = 0;
    if (!ShowsAgo(u)) return "";
    seconds = static_cast<int>(OfflineSeconds(u));
    return " (" + LangAnsiStringf("last online %s ago", lib_time_approx3(seconds)) + ")";
}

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
    out = FriendHeaders{};
    const user f = find_friend ? find_friend(u) : user{};
    if (f.uid < 1 && !IsTransportUser(f)) return false;
    out.name = MessageUserDisplay(f);
    out.state = f.state;
    out.state_text = StateName(f.state);
    if (!f.state_message.empty()) out.state_text += " (" + f.state_message + ")";
    out.last_online = LastOnlineText(f, out.seconds);
    if (!out.state_text.empty()) out.state_text = " - " + out.state_text;
    return true;
}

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
    const HeaderParty recipient{to.name, to.state_text + to.last_online, StateToColor(to.state)};
    HeadersListBoxDrawItem2(list, canvas, index, r, selected, sender, recipient);
}

std::vector<QPixmap> MessageImages() {
    std::vector<QPixmap> images;
    for (int i = 0; i < 10; i++) {
        QPixmap p(16, 13);
        p.fill(Qt::transparent);
        QPainter c(&p);
        c.setRenderHint(QPainter::Antialiasing);
        if (i == 0) {
            c.setPen(QColor(0, 100, 0));
            c.setBrush(QColor(0, 190, 0));
            c.drawEllipse(QRectF(3.5, 2.5, 8, 8));
        } else if (i == 1) {
            // A red cross: in the trash.
            c.setPen(QPen(QColor(210, 0, 0), 2));
            c.drawLine(QPointF(4, 2.5), QPointF(12, 10.5));
            c.drawLine(QPointF(12, 2.5), QPointF(4, 10.5));
        } else if (i == 2) {
            // A written page: a draft.
            c.setPen(QColor(90, 90, 90));
            c.setBrush(Qt::white);
            c.drawRect(QRectF(3.5, 0.5, 9, 12));
            for (double y = 3.5; y < 11; y += 2.5) c.drawLine(QPointF(5, y), QPointF(11, y));
        } else if (i >= 3 && i <= 7) {
            // An envelope, with what tells the state apart.
            const bool open = i == 7;
            c.setPen(QColor(70, 70, 110));
            c.setBrush(open ? QColor(250, 250, 235) : QColor(235, 225, 170));
            c.drawRect(QRectF(1.5, 3.5, 13, 8));
            if (open)
                c.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 0.5), QPointF(14.5, 3.5)}));
            c.drawPolyline(QPolygonF({QPointF(1.5, 3.5), QPointF(8, 8), QPointF(14.5, 3.5)}));
            if (i == 6) c.fillRect(QRectF(11, 4.5, 3, 3), QColor(200, 30, 30));  // the stamp
            if (i == 3) {
                // The alarm clock over it.
                c.setBrush(Qt::white);
                c.setPen(QColor(160, 0, 0));
                c.drawEllipse(QRectF(4.5, 0.5, 7, 7));
                c.drawLine(QPointF(8, 4), QPointF(8, 2));
                c.drawLine(QPointF(8, 4), QPointF(9.5, 4));
            } else if (i == 4 || i == 5) {
                // A curved reply arrow, or an arrow going out.
                c.setPen(QPen(QColor(0, 110, 0), 1.5));
                if (i == 4) {
                    c.drawArc(QRectF(4, 5, 8, 8), 0, 180 * 16);
                    c.drawLine(QPointF(4, 9), QPointF(3, 7));
                    c.drawLine(QPointF(4, 9), QPointF(6, 8));
                } else {
                    c.drawLine(QPointF(6, 9), QPointF(15, 9));
                    c.drawLine(QPointF(15, 9), QPointF(12.5, 7));
                    c.drawLine(QPointF(15, 9), QPointF(12.5, 11));
                }
            }
        } else if (i == 8) {
            // A red ring with a bar: no messages from this user.
            c.setPen(QPen(QColor(200, 0, 0), 2));
            c.drawEllipse(QRectF(3, 1.5, 10, 10));
            c.drawLine(QPointF(4.8, 3.3), QPointF(11.2, 9.7));
        }
        images.push_back(p);
    }
    return images;
}

void FriendDrawItem(const FriendRowSources& s, IListBox* list, QPainter& canvas, int index, const QRect& r,
                    bool selected, bool online, bool quick) {
    ListBoxColorFix(canvas, selected, list, r);
    const QColor font_colour = canvas.pen().color();
    const std::vector<user>* rows = quick ? s.tool_rows : online ? s.online_rows : s.offline_rows;
    if (!rows || index < 0 || index >= static_cast<int>(rows->size())) return;
    const user row = (*rows)[size_t(index)];

    const QPixmap* any_image = s.message_images && !s.message_images->empty() ? &s.message_images->front() : nullptr;
    const int image_height = any_image ? any_image->height() : 16;
    const int bottom = r.top() + r.height();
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
        left += 16;
    };
    const user found = s.FindFriend ? s.FindFriend(row) : user{};
    if (s.IsIgnoring && s.IsIgnoring(row)) icon(8);
    if (found.tell_online || found.tell_offline) icon(0);

    const bool drawn_selected = DrawSelected(selected, list);
    canvas.setFont(list->font());
    const QFontMetrics metrics(list->font());
    canvas.setPen(drawn_selected ? font_colour : LookupQColor(StateToColor(row.state)));
    int x = left + 2;
    const QString name = QStr(row.display);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;  // text out at the row top
    canvas.drawText(QRect(x, r.top(), std::max(0, r.left() + r.width() - x), r.height()), flags, name);
    x += metrics.horizontalAdvance(name);

    const std::string tail = FriendRowTail(row);
    if (tail.empty()) return;
    if (!drawn_selected) canvas.setPen(LookupQColor(ColorUnimportantText()));
    canvas.drawText(QRect(x, r.top(), std::max(0, r.left() + r.width() - x), r.height()), flags, QStr(tail));
}

}  // namespace cl
