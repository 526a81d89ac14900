// The conversation list of a chat-room window: a list view whose rows are
// drawn from the window's display-line records (the view holds no text),
// wrapped in the list's font, and the items behind them (core/chat_arrival.h).
#pragma once

#include "core/chat_arrival.h"
#include "core/chat_lines.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QObject>
#include <QStyledItemDelegate>

#include <string>
#include <vector>

class QListView;
class QPainter;

namespace cl::ui {

// Widths in the list's font; pictures from the program's folder, each
// loaded once (a missing one is 0 wide and tried again next time).
class ListMeasurer : public TextMeasurer {
public:
    explicit ListMeasurer(const QWidget* list);
    int TextWidth(const std::string& text) const override;
    int PictureWidth(const std::string& file) const override;

private:
    QFontMetrics metrics_;
};

// Draws row `row` of a chat list from its record: the background of the
// list, then the row's pieces. A row past the records draws only its background.
void ChatListDrawItem(QPainter& canvas, QWidget* list, int row, const QRect& r, bool selected,
                      const std::vector<message>& lines, int count);

// Rows are the display count; each row's text is the placeholder "x".
class ChatLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void Append(int first, int n);
    void RemoveRow(int row);
    void BeginReset();
    void EndReset(int n);

private:
    int rows_ = 0;
};

class ChatMessageList : public QObject {
    Q_OBJECT
public:
    // Sets the list's model and delegate; the list and its window own the rest.
    ChatMessageList(QListView* list, QObject* parent);

    ChatMessages state;
    QListView* list() const { return list_; }
    // 13 until the window's language step sets it from the list's font.
    int ItemHeight() const { return item_height_; }
    void FixItemHeight();

    // One item's rows, the list scrolled on by as many.
    void AddDisplayMessage(const message& m);
    // Every row again, inside one model reset.
    void ReAddMessages(const std::string& intro, bool is_encrypted);
    void ClearMessages();
    // The kept item and its rows go (core/chat_commands.h); the row to select.
    int DeleteMessage(int mid, int selected);

private:
    QListView* list_;
    ChatLinesModel* model_;
    int item_height_ = 13;
    bool rebuilding_ = false;
};

}  // namespace cl::ui
