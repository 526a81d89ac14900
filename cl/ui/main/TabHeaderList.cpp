#include "ui/main/TabHeaderList.h"

#include "core/lang.h"
#include "forms/control.h"
#include "forms/layout.h"

#include <algorithm>

namespace cl::ui {

namespace {

constexpr int kMargin = 4, kButtonHeight = 23, kHeaderHeight = 17, kArrowsWidth = 29;

}  // namespace

int LayoutTabButtons(QWidget* tab, std::initializer_list<QWidget*> buttons) {
    int height = kButtonHeight;
    for (QWidget* b : buttons)
        if (Visible(b)) height = std::max(height, FontRowHeight(b, kButtonHeight));
    // A hidden tab's size is not yet its page's: it folds nothing until shown.
    const bool fold = tab->isVisible();
    const int right = tab->width() - kMargin;
    int x = kMargin, y = kMargin;
    for (QWidget* b : buttons) {
        if (!Visible(b)) continue;
        if (fold && x > kMargin && x + b->width() > right) {
            x = kMargin;
            y += height + kMargin;
        }
        b->setGeometry(x, y, b->width(), height);
        x += b->width() + 5;
    }
    return y + height;
}

tab_header_list MakeTabHeaderList(QWidget* tab, const std::string& prefix, const char* list_name,
                                  const std::vector<header_column>& columns) {
    tab_header_list parts{};
    parts.panel = new IPanel(tab);
    parts.panel->setObjectName(QString::fromStdString(prefix + "HeaderPanel"));
    parts.control = new IHeaderControl(parts.panel);
    parts.control->setObjectName(QString::fromStdString(prefix + "HeaderControl"));
    for (const header_column& c : columns) {
        THeaderControl::Section s;
        s.text = alang_get(c.text);
        s.width = c.width;
        s.MinWidth = c.min;
        s.MaxWidth = c.max;
        parts.control->Sections.push_back(s);
    }
    parts.control->FullDrag = false;
    parts.arrows = new TUpDown(parts.panel);
    parts.arrows->setObjectName(QString::fromStdString(prefix + "HeaderArrows"));
    parts.list = new IListBox(tab);
    parts.list->setObjectName(list_name);
    parts.list->ItemHeight = 16;
    return parts;
}

void LayoutTabHeaderList(QWidget* tab, const tab_header_list& parts, int top) {
    const int w = std::max(0, tab->width() - 2 * kMargin), h = tab->height();
    const int header = FontRowHeight(parts.control, kHeaderHeight);
    parts.panel->setGeometry(kMargin, top, w, header);
    parts.control->setGeometry(0, 0, std::max(0, w - kArrowsWidth), header);
    parts.arrows->setGeometry(std::max(0, w - kArrowsWidth), 0, kArrowsWidth, header);
    parts.list->setGeometry(kMargin, top + header, w, std::max(0, h - top - header - kMargin));
}

}  // namespace cl::ui
