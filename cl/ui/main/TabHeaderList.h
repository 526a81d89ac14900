// The column header over an owner-drawn list in a tab of the main window: a
// panel holding the header control and its pager, placed with the list below
// the tab's row of buttons. The Groups and User Groups tabs share it.
#pragma once

#include "DComponents/DHeader.h"
#include "DComponents/IContainers.h"
#include "DComponents/IHeaderControl.h"
#include "DComponents/IListBox.h"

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

// <prefix>HeaderPanel, <prefix>HeaderControl (these sections, no full drag),
// <prefix>HeaderArrows and the list named list_name (rows of height 16), made on tab.
tab_header_list MakeTabHeaderList(QWidget* tab, const std::string& prefix, const char* list_name,
                                  const std::vector<header_column>& columns);
// The header across the tab below its buttons, the list under it to the bottom.
void LayoutTabHeaderList(QWidget* tab, const tab_header_list& parts);

}  // namespace cl::ui
