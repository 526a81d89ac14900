// What the discussion window's pane and the article viewer share in showing
// an article: word wrap of the text, the header lines' clicks, and a small
// event filter that hands a control's events to a function.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QEvent;
class QTextEdit;

namespace cl {

class ArticleItem;
class IListBox;
class StatusBar;

namespace ui {

// Hands every event of the watched object to the function; true consumes it.
class EventHook : public QObject {
public:
    EventHook(QObject* parent, std::function<bool(QEvent*)> on) : QObject(parent), on_(std::move(on)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override { return on_(e); }

private:
    std::function<bool(QEvent*)> on_;
};

// Wrapped: a vertical scroll bar only; else both.
void SetArticleWordWrap(QTextEdit* view, bool wrap);
// Header line row of an article's list: the "From" line opens the message
// window to the author (a right click: the user popup at the mouse), an
// attachment line the attachment popup at the mouse (at: where a right
// click was, in the list's viewport). Nothing for other lines or rows.
void HeaderLineAction(IListBox* list, ArticleItem* article, int row, bool right_click, const QPoint& at,
                      StatusBar* bar);

}  // namespace ui
}  // namespace cl
