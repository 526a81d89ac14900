// The column header over an owner-drawn list in a tab of the main window: a
// panel holding the header control and its pager, placed with the list below
// the tab's row of buttons. The Groups and User Groups tabs share it.
#pragma once

#include "DComponents/DHeader.h"
#include "DComponents/IContainers.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace cl::ui {

struct header_column {
    const char* text;  // English; shown translated
    int width, min, max;
};

struct tab_header_list {
    IPanel* panel;
    IHeaderControl* control;
    TUpDown* arrows;
    IListBox* list;
};

// The buttons at the top of a tab, in this order: the visible ones from the
// tab's left margin, 5 pixels apart at their widths, all as high as the
// tallest caption needs (23 at the forms' own font); one that would pass the
// tab's right edge starts a line below (only while the tab is shown: a
// hidden one may not have its page's size yet). Gives the bottom of the last
// line. The tab lays them out again when it is shown or resized.
int LayoutTabButtons(QWidget* tab, std::initializer_list<QWidget*> buttons);

// <prefix>HeaderPanel, <prefix>HeaderControl (these sections, no full drag),
// <prefix>HeaderArrows and the list named list_name (rows of height 16), made on tab.
tab_header_list MakeTabHeaderList(QWidget* tab, const std::string& prefix, const char* list_name,
                                  const std::vector<header_column>& columns);
// The header across the tab from top (as high as its font needs, 17 at the
// forms' own), the list under it to the bottom.
void LayoutTabHeaderList(QWidget* tab, const tab_header_list& parts, int top);

}  // namespace cl::ui
