#include "ui/main/TabHeaderList.h"

#include "core/lang.h"

#include <algorithm>

namespace cl::ui {

namespace {

constexpr int kListTop = 31, kHeaderHeight = 17, kArrowsWidth = 29;

}  // namespace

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

void LayoutTabHeaderList(QWidget* tab, const tab_header_list& parts) {
    const int w = std::max(0, tab->width() - 8), h = tab->height();
    parts.panel->setGeometry(4, kListTop, w, kHeaderHeight);
    parts.control->setGeometry(0, 0, std::max(0, w - kArrowsWidth), kHeaderHeight);
    parts.arrows->setGeometry(std::max(0, w - kArrowsWidth), 0, kArrowsWidth, kHeaderHeight);
    parts.list->setGeometry(4, kListTop + kHeaderHeight, w, std::max(0, h - kListTop - kHeaderHeight - 4));
}

}  // namespace cl::ui
