#include "ui/prefs/PrefsPageGroup.h"

#include "ui/prefs/MivraPreferences.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>

namespace cl::ui {

PrefsPageGroup::PrefsPageGroup(TPreferencesForm* form) : QObject(form), form_(form) {}

ITabSheet* PrefsSheet(TPreferencesForm* form, const char* name) {
    for (ITabSheet* p : form->pages)
        if (p->objectName() == QLatin1String(name)) return p;
    return nullptr;
}

// A column at the top of a page, above the frame's stretch. It scrolls when the
// window is lower than the page, so the window fits a small screen.
QVBoxLayout* PageColumn(QWidget* page) {
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(page->objectName() + "Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    body->setObjectName(page->objectName() + "Body");
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setAlignment(Qt::AlignTop);
    scroll->setWidget(body);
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

}  // namespace cl::ui
