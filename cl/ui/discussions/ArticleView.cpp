#include "ui/discussions/ArticleView.h"
#include "forms/control.h"
#include "forms/form.h"
#include "forms/layout.h"

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "core/article_item.h"
#include "core/lang.h"
#include "forms/popup.h"
#include "forms/qtext.h"
#include "forms/statusbar.h"
#include "forms/userwin.h"
#include "forms/wutil.h"
#include "forms/linkview.h"
#include "ui/discussions/MivraArticleItem.h"
#include "ui/discussions/Ratings.h"
#include "ui/login/MivraLogin.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextEdit>

namespace cl::ui {

namespace {

constexpr int kYourRatingWidth = 69;

// The closed box shows its current item through its item drawing too, as an
// owner-drawn drop-down list does, selected while it has the focus; the
// style draws the frame and the arrow around it.
void PaintComboFace(IComboBox* combo) {
    PaintPictureBehind(combo, combo->BImage, combo->FormAligned);
    QStylePainter p(combo);
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    option.subControls = QStyle::SC_All;
    if (combo->view()->isVisible()) option.state |= QStyle::State_On;
    p.drawComplexControl(QStyle::CC_ComboBox, option);
    const int index = combo->currentIndex();
    if (index < 0) return;
    const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    p.setClipRect(field);
    combo->OnDrawItem(p, index, field, combo->hasFocus(), !combo->isEnabled());
}

}  // namespace

ArticleTopPanels AddArticleTopPanels(QWidget* parent, QBoxLayout* top, bool group_first, int rating_width) {
    ArticleTopPanels p;
    p.reply = MakeControl<IPanel>(parent, "ReplyPanel");
    p.to_sender = MakeControl<IButton>(p.reply, "ReplyToSenderButton");
    p.to_group = MakeControl<IButton>(p.reply, "ReplyToGroupButton");
    NoDefaultButtons({p.to_sender, p.to_group});
    auto* replies = new QVBoxLayout(p.reply);
    replies->setContentsMargins(2, 0, 2, 0);
    replies->setSpacing(2);
    replies->addWidget(group_first ? p.to_group : p.to_sender);
    replies->addWidget(group_first ? p.to_sender : p.to_group);
    top->addWidget(p.reply);
    p.rating = MakeControl<IPanel>(parent, "RatingPanel");
    p.rating->setFixedWidth(rating_width);
    // Its sizes are the rating pictures', not the font's: the captions take
    // their room from the combo's left (AlignRatingPanel).
    KeepDesignPixels(p.rating);
    // The form's places; the captions' widths follow the language and font
    // (AlignRatingPanel), the combo keeping its right edge.
    p.average_caption = MakeControl<ILabel>(p.rating, "AverageRatingLabel1", 8, 4, 75, 13);
    p.paint = MakeControl<RatingPaintBox>(p.rating, "RatingPaintBox");
    p.paint->move(88, 5);
    p.average = MakeControl<ILabel>(p.rating, "AverageRatingLabel", 152, 4, 40, 13);
    p.yours = MakeControl<ILabel>(p.rating, "YourRatingLabel", 8, 27, kYourRatingWidth, 13);
    p.combo = MakeControl<IComboBox>(p.rating, "RatingCombo", 82, 22, 215, 22);
    SetAnchors(p.combo, akTop | akRight);
    p.combo->ItemHeight = 16;
    for (int i = 1; i <= 6; i++) p.combo->addItem(QString::number(i));
    // Each window gives the combo its article's item drawing (OnDrawItem).
    IComboBox* combo = p.combo;
    combo->installEventFilter(new EventHook(combo, [combo](QEvent* e) {
        if (e->type() != QEvent::Paint || !combo->OnDrawItem) return false;
        PaintComboFace(combo);
        return true;
    }));
    top->addWidget(p.rating);
    p.rating->hide();
    return p;
}

void AlignRatingPanel(ILabel* caption, RatingPaintBox* paint, ILabel* count, ILabel* yours, IComboBox* combo) {
    for (ILabel* label : {caption, count, yours})
        label->resize(label->width(), std::max(13, label->fontMetrics().height()));
    // The closed box as high as its items, its caption beside its middle.
    combo->resize(combo->width(), std::max(22, combo->ItemHeight + 6));
    // The caption keeps the form's width (the combo 5 pixels after it) unless its text needs more.
    yours->resize(std::max(kYourRatingWidth, TextWidth(yours, yours->font(), Caption(yours))), yours->height());
    yours->move(yours->x(), combo->y() + (combo->height() - yours->height() + 1) / 2);
    LabelControlAlign(yours, combo);
    ControlsAlign({caption, paint, count});
}

void SetupArticleText(ZRichEdit* text) {
    text->setReadOnly(true);
    text->setUndoRedoEnabled(false);
    text->setProperty("Tag", 2);  // the discussions' text kind
    if (TLoginForm* login = Login()) login->RichEditSetup(text);
}

void SetArticleWordWrap(QTextEdit* view, bool wrap) {
    view->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

void HeaderLineAction(IListBox* list, ArticleItem* article, int row, bool right_click, const QPoint& at,
                      StatusBar* bar) {
    if (!article || article->item_num == -1 || row < 0 || row >= list->count()) return;
    const std::string text = StdStr(list->item(row)->text());
    const std::string name = text.substr(0, text.find(':'));
    if (name == alang_get("From")) {
        if (!right_click) return UserWindow(article->from);
        const QPoint global = list->viewport()->mapToGlobal(at);
        UserPopup(article->from, bar, list, global.x(), global.y());
    } else if (name == alang_get("Attachment") || name == alang_get("Encrypted Attachment")) {
        int x = at.x(), y = at.y();
        if (!right_click) GetRelativeMousePos(list, x, y);
        ViewSavePopup(list, article, list->item(row)->data(Qt::UserRole).toInt(), x, y);
    }
}

}  // namespace cl::ui
