/*
 * Passes row changes from a ChatUsers object to three widgets: the users list, the recipient box
 * and the box caption. The list has one item per user, while the recipient box starts with an
 * extra "Everyone" entry, so user k is list row k but box index k + 1. A pick in the recipient box
 * goes the other way, into ChatUsers, and notices leave through the hooks. DrawUser takes the text
 * of a row from the user records, not from the list item.
 */
#include "ui/groups/ChatUsersPanel.h"

#include "DComponents/IListBox.h"
#include "core/colors.h"
#include "core/ignore_list.h"
#include "core/lang.h"
#include "core/prefs.h"
#include "core/times.h"
#include "forms/appearance.h"
#include "forms/qtext.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QSignalBlocker>
#include <algorithm>

namespace cl::ui {

ChatUsersPanel::ChatUsersPanel(IListBox* user_list, QComboBox* send_to, QGroupBox* users_box, Hooks hooks,
                               QObject* parent)
    : QObject(parent), user_list_(user_list), send_to_(send_to), users_box_(users_box), hooks_(std::move(hooks)) {
    user_list_->OnDrawItem = [this](QPainter& c, int row, const QRect& r, bool selected) {
        DrawUser(c, row, r, selected);
    };
    // Only the user's own pick changes the recipient; the rows moved by
    // arrivals and departures are set from the choice.
    connect(send_to_, &QComboBox::activated, this, [this](int row) { present_.SendToChosen(row); });
}

void ChatUsersPanel::UserRowsCleared() {
    user_list_->clear();
    QSignalBlocker block(send_to_);
    send_to_->clear();
    send_to_->addItem(QStr(alang_get("Everyone")));
}

void ChatUsersPanel::UserRowAdded(const std::string& display) {
    user_list_->addItem(QStr(display));
    QSignalBlocker block(send_to_);
    send_to_->addItem(QStr(display));
}

void ChatUsersPanel::UserRowRemoved(int k) {
    // takeItem gives up ownership, so the item is deleted here; for a row out of range it returns
    // null and the delete does nothing.
    delete user_list_->takeItem(k);
    QSignalBlocker block(send_to_);
    // Skips the "Everyone" entry: the user in list row 0 is entry 1 of the box.
    send_to_->removeItem(k + 1);
}

void ChatUsersPanel::UsersCaption(const std::string& caption) { users_box_->setTitle(QStr(caption)); }

void ChatUsersPanel::RedrawUserRow(int k) {
    if (QListWidgetItem* item = user_list_->item(k)) user_list_->viewport()->update(user_list_->visualItemRect(item));
}

// Takes an index of the recipient box, not of the users list, so 0 is "Everyone".
void ChatUsersPanel::SendToSelect(int row) {
    QSignalBlocker block(send_to_);
    send_to_->setCurrentIndex(row);
}

void ChatUsersPanel::PresentNotice(const user& u, int enters) {
    // The window may leave a hook unset, and calling an empty std::function would throw.
    if (hooks_.notice) hooks_.notice(u, enters);
}

void ChatUsersPanel::FirstUsersRead() {
    if (hooks_.first_users_read) hooks_.first_users_read();
}

void ChatUsersPanel::DrawUser(QPainter& canvas, int row, const QRect& r, bool selected) const {
    ListBoxColorFix(canvas, selected, user_list_, r);
    // A row with no user record behind it stops after the colour step; the test also comes before
    // the cast, where a negative row would turn into a huge index.
    if (row < 0 || row >= static_cast<int>(present_.users.size())) return;
    const chat_user& c = present_.users[static_cast<std::size_t>(row)];
    const QColor unimportant = LookupQColor(ColorUnimportantText());
    if (TMain_Menu::IsIgnoring(c.u) || c.idle_since > 0) canvas.setPen(unimportant);
    canvas.setFont(user_list_->font());
    const QFontMetrics metrics(user_list_->font());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    int x = r.left() + 2;
    auto out = [&](const std::string& text) {
        const QString t = QStr(text);
        // The width is held at zero once the text has run past the row: with left 0, width 100 and
        // x at 120 it would otherwise be -20.
        canvas.drawText(QRect(x, r.top(), std::max(0, r.left() + r.width() - x), r.height()), flags, t);
        // Moves x by the width of the drawn text, so the idle time and the full name follow
        // directly on the name before them.
        x += metrics.horizontalAdvance(t);
    };
    out(c.u.display);
    if (c.idle_since > 0) {
        canvas.setPen(unimportant);
        out(UserIdleText(ClientNow(), c.idle_since));
    }
    if (Prefs().chat_show_full_user_name_list) {
        // Set again because the name of an active user who is not ignored was drawn with the
        // normal pen.
        canvas.setPen(unimportant);
        out(" (" + c.u.global_user_name + ")");
    }
}

}  // namespace cl::ui
