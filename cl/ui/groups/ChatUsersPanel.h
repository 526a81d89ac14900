// The users-present box of a chat-room window on its widgets: the owner-drawn
// users list, the recipient box and the box caption, kept by the window's
// ChatUsers, and the drawing of one user row.
#pragma once

#include "core/chat_users.h"

#include <QObject>
#include <QPainter>
#include <QRect>
#include <functional>

class QComboBox;
class QGroupBox;

namespace cl {

class IListBox;

namespace ui {

class ChatUsersPanel : public QObject, public ChatUsersView {
    Q_OBJECT
public:
    // The hooks the window gives: an entered (1) or left (2) notice for its
    // message list, and the end of its first refresh.
    struct Hooks {
        std::function<void(const user& u, int enters)> notice;
        std::function<void()> first_users_read;
    };
    ChatUsersPanel(IListBox* user_list, QComboBox* send_to, QGroupBox* users_box, Hooks hooks,
                   QObject* parent = nullptr);

    ChatUsers& present() { return present_; }
    const ChatUsers& present() const { return present_; }

    void UserRowsCleared() override;
    void UserRowAdded(const std::string& display) override;
    void UserRowRemoved(int k) override;
    void UsersCaption(const std::string& caption) override;
    void RedrawUserRow(int k) override;
    void SendToSelect(int row) override;
    void PresentNotice(const user& u, int enters) override;
    void FirstUsersRead() override;

    // user_listDrawItem: one row of the users list.
    void DrawUser(QPainter& canvas, int row, const QRect& r, bool selected) const;

private:
    IListBox* user_list_;
    QComboBox* send_to_;
    QGroupBox* users_box_;
    Hooks hooks_;
    ChatUsers present_{*this};
};

}  // namespace ui
}  // namespace cl
