#include "ui/prefs/PrefsPageGroup.h"

#include "core/lang.h"
#include "core/log.h"
#include "forms/control.h"
#include "forms/form.h"
#include "forms/layout.h"
#include "ui/main/MivraMainHelp.h"
#include "ui/prefs/MivraPreferences.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace cl::ui {

PrefsPageGroup::PrefsPageGroup(TPreferencesForm* form) : QObject(form), form_(form) {}

namespace {

bool InLayout(const QLayout* layout, const QWidget* w) {
    for (int i = 0; layout && i < layout->count(); i++) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || InLayout(item->layout(), w)) return true;
    }
    return false;
}

bool InFixedWidth(const QWidget* w, const QWidget* body) {
    for (const QWidget* p = w->parentWidget(); p && p != body; p = p->parentWidget())
        if (p->minimumWidth() == p->maximumWidth()) return true;
    return false;
}

// A page's body is as wide as its column needs (ColumnLeastWidth). Wider
// than the window, at a large font, the page scrolls sideways to it.
class BodyExtent : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            Fit(static_cast<QWidget*>(watched));
        return false;
    }

private:
    static void Fit(QWidget* body) {
        const int right = ColumnLeastWidth(body);
        if (body->minimumWidth() != right) body->setMinimumWidth(right);
        // The scroll area sizes its page again only when it is resized itself.
        if (body->width() < right) body->resize(right, body->height());
    }
};

// The labels of a column of labelled edits, each as wide as the design's
// width grown with the window's font, or as the widest caption where that
// is wider, so that the edits line up and every caption is read whole: a
// layout that is short of room otherwise takes it from a label's caption.
// Fitted whenever their parent lays its children out again, after a new
// caption or font.
class LabelColumn : public QObject {
public:
    LabelColumn(QWidget* parent, std::vector<QLabel*> labels, int design)
        : QObject(parent), labels_(std::move(labels)), design_(design) {
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show) Fit();
        return false;
    }

private:
    void Fit() {
        if (labels_.empty()) return;
        int width = FormScaleX(labels_.front(), design_);
        for (QLabel* l : labels_) width = std::max(width, l->sizeHint().width());
        for (QLabel* l : labels_)
            if (l->minimumWidth() != width) l->setMinimumWidth(width);
    }
    std::vector<QLabel*> labels_;
    int design_;
};

// Runs the action when the left button goes down on the label.
class ClickFilter : public QObject {
public:
    ClickFilter(QObject* parent, std::function<void()> action) : QObject(parent), action_(std::move(action)) {}
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

private:
    std::function<void()> action_;
};

ILabel* LinkStyle(QWidget* parent, const char* name, const char* caption, QLayout* into,
                  std::function<void()> action) {
    auto* l = Made<ILabel>(parent, name, into);
    SetCaption(l, caption);
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(pal);
    l->setCursor(Qt::PointingHandCursor);
    l->installEventFilter(new ClickFilter(l, std::move(action)));
    return l;
}

}  // namespace

ILabel* PageLink(TPreferencesForm* form, QWidget* parent, const char* name, const char* caption, const char* page,
                 QLayout* into) {
    const std::string target = page;
    return LinkStyle(parent, name, caption, into, [form, target] {
        if (ITabSheet* sheet = PrefsSheet(form, target.c_str())) form->SetPage(sheet);
    });
}

ILabel* HelpLink(QWidget* parent, const char* name, const char* caption, int context, QLayout* into) {
    return LinkStyle(parent, name, caption, into, [context] { TMain::ShowHelp(context); });
}

ITabSheet* PrefsSheet(TPreferencesForm* form, const char* name) {
    for (ITabSheet* p : form->pages)
        if (p->objectName() == QLatin1String(name)) return p;
    return nullptr;
}

int ColumnLeastWidth(QWidget* body) {
    // The controls its layout places, and those placed at their own spots
    // (the lines of a sentence with an edit in it), each with its caption
    // whole; a caption that wraps takes the width it is given.
    int right = body->layout() ? body->layout()->minimumSize().width() : 0;
    for (QWidget* w : body->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(body) || !w->parentWidget()) continue;
        // A caption asks its whole width wherever it stands (the check
        // boxes' least width is less); another control placed by a layout
        // asks what the layout's least size holds already.
        const bool captioned = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w);
        if (captioned && w->property("wordWrap").toBool()) continue;
        // Inside a box of a fixed width (the colour scheme group) the box
        // places its controls, and a wider body would give them nothing.
        if (InFixedWidth(w, body)) continue;
        if (!captioned && InLayout(w->parentWidget()->layout(), w)) continue;
        const int need = captioned ? w->sizeHint().width() : w->minimumSizeHint().width();
        right = std::max(right, w->mapTo(body, QPoint(0, 0)).x() + std::max(0, need));
    }
    return right;
}

QScrollArea* PageColumnView(QWidget* page) {
    return page ? page->findChild<QScrollArea*>(page->objectName() + "Scroll", Qt::FindDirectChildrenOnly) : nullptr;
}

// A column at the top of a page, above the frame's stretch. It scrolls when the
// window is lower than the page, so the window fits a small screen, and
// sideways when a caption at a large font is wider than the window can be.
QVBoxLayout* PageColumn(QWidget* page) {
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(page->objectName() + "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* body = new QWidget;
    body->setObjectName(page->objectName() + "Body");
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setAlignment(Qt::AlignTop);
    scroll->setWidget(body);
    body->installEventFilter(new BodyExtent(body));
    if (auto* frame = qobject_cast<QBoxLayout*>(page->layout())) {
        // The scrolling column takes the page's height in place of the frame's stretch.
        for (int i = frame->count() - 1; i >= 0; i--)
            if (frame->itemAt(i)->spacerItem()) delete frame->takeAt(i);
        frame->insertWidget(0, scroll, 1);
    }
    return col;
}

QHBoxLayout* Row(QBoxLayout* into) {
    auto* r = new QHBoxLayout;
    r->setSpacing(5);
    into->addLayout(r);
    return r;
}

void LabelledEdits(QWidget* parent, QBoxLayout* into, std::initializer_list<LabelledEdit> edits, int label_width,
                   int edit_width) {
    std::vector<QLabel*> labels;
    for (const LabelledEdit& f : edits) {
        QHBoxLayout* row = Row(into);
        f.label = Captioned<ILabel>(parent, f.label_name, f.caption, row);
        f.label->setMinimumWidth(label_width);
        labels.push_back(f.label);
        f.edit = Made<IEdit>(parent, f.edit_name, row);
        f.edit->setMinimumWidth(edit_width);
        row->addStretch(1);
    }
    // The labels stand in the rows' parent once the rows are laid out in it.
    if (QWidget* holder = labels.empty() ? nullptr : labels.front()->parentWidget())
        new LabelColumn(holder, std::move(labels), label_width);
}

QWidget* SubEditLine(QWidget* parent, QLayout* into) {
    auto* line = new QWidget(parent);
    if (into) into->addWidget(line);
    return line;
}

void SubEditCaption(QWidget* caption, QWidget* e1, QWidget* e2, const char* format) {
    QWidget* line = caption->parentWidget();
    const int edit_height = std::max(e1->sizeHint().height(), e2 ? e2->sizeHint().height() : 0);
    for (QWidget* e : {e1, e2})
        if (e) e->resize(e->width(), edit_height);
    caption->move(0, 0);
    // The helpers take the caption's text to start 20 pixels (a check box) or
    // 5 pixels (a label) right of its left edge; the style says where it does.
    int assumed = 5, actual = 0;
    if (auto* box = qobject_cast<QCheckBox*>(caption)) {
        CheckboxSubEditAlign(caption, e1, e2, nullptr, lang_getf(format));
        QStyleOptionButton opt;
        opt.initFrom(box);
        assumed = 20;
        actual = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box).left();
    } else {
        LabelSubEditAlign(caption, caption, e1, e2, lang_getf(format));
        actual = caption->contentsRect().left();
    }
    const QSize text = caption->sizeHint();
    const int height = std::max(edit_height, text.height());
    caption->setGeometry(0, (height - text.height()) / 2, text.width(), text.height());
    int right = text.width();
    for (QWidget* e : {e1, e2}) {
        if (!e) continue;
        e->move(e->x() + actual - assumed, (height - edit_height) / 2);
        e->raise();
        right = std::max(right, e->x() + e->width());
    }
    if (!line) return;
    line->setFixedHeight(height);
    line->setMinimumWidth(right);
}

}  // namespace cl::ui
