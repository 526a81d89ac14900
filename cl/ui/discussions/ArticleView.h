// What the discussion window's pane and the article viewer share in showing
// an article: the reply and rating panels of its top row, its text's set-up
// and word wrap, the header lines' clicks, and a small event filter that
// hands a control's events to a function.
#pragma once

#include <QObject>
#include <QPoint>
#include <functional>

class QBoxLayout;
class QEvent;
class QTextEdit;
class QWidget;

namespace cl {

class ArticleItem;
class IButton;
class IComboBox;
class ILabel;
class IListBox;
class IPanel;
class StatusBar;
class ZRichEdit;

namespace ui {

class RatingPaintBox;

// The reply buttons and the rating panel of an article's top row, added to
// top; the rating panel stays hidden until an article with ratings shows.
struct ArticleTopPanels {
    IPanel* reply = nullptr;
    IButton* to_sender = nullptr;
    IButton* to_group = nullptr;
    IPanel* rating = nullptr;
    ILabel* average_caption = nullptr;
    RatingPaintBox* paint = nullptr;
    ILabel* average = nullptr;
    ILabel* yours = nullptr;
    IComboBox* combo = nullptr;
};
// group_first puts "Reply To Discussion" above "Reply To Sender".
ArticleTopPanels AddArticleTopPanels(QWidget* parent, QBoxLayout* top, bool group_first, int rating_width);
// The rating panel fitted to its captions and font: the combo as high as
// its items, starting 5 pixels after "Your Rating:" (the form's width, or
// its text's when wider) and keeping its right edge; the average row left
// to right at its texts' widths.
void AlignRatingPanel(ILabel* caption, RatingPaintBox* paint, ILabel* count, ILabel* yours, IComboBox* combo);
// An article's text box: read-only, no undo, the discussions' text kind and
// the login window's rich-text set-up.
void SetupArticleText(ZRichEdit* text);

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
