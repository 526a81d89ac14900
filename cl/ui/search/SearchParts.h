// Pieces the search windows share: controls made by name (buttons that never
// take Enter for themselves), translated captions, the form's column with
// its menu bar and status bar, header sections and the menus' titles.
#pragma once

#include "DComponents/IHeaderControl.h"
#include "DComponents/IStatusBar.h"
#include "core/lang.h"
#include "forms/control.h"
#include "forms/qtext.h"
#include "forms/wutil.h"
#include "ui/common/MivraBaseForm.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace cl::search {

// Enter in a search box searches; no button of these windows takes it.
template <class W>
W* Made(QWidget* parent, const char* name, int x = 0, int y = 0, int w = 0, int h = 0) {
    W* c = MakeControl<W>(parent, name, x, y, w, h);
    if constexpr (std::is_base_of_v<QPushButton, W>) NoDefaultButtons({c});
    return c;
}

inline void Caption(QWidget* w, const char* english) { SetCaption(w, alang_get(english)); }

// The form's controls top to bottom, under its menu bar.
inline QVBoxLayout* FormColumn(ui::TMivraForm* form) {
    auto* v = new QVBoxLayout(form);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->setMenuBar(form->MainMenu1);
    return v;
}

// The status bar at the bottom of the column.
inline IStatusBar* StatusAtBottom(QWidget* form, QVBoxLayout* column) {
    auto* status = Made<IStatusBar>(form, "status");
    status->setFixedHeight(19);
    column->addWidget(status);
    return status;
}

// Sections of (width, minimum width).
inline void AddSections(IHeaderControl* header, std::initializer_list<std::pair<int, int>> widths) {
    for (auto [width, min] : widths) {
        THeaderControl::Section s;
        s.width = width;
        s.MinWidth = min;
        header->Sections.push_back(s);
    }
}

// Host lines of a reply from the main server, which alone tells where the
// other hosts are, go to the connection manager.
void AddHostStrings(const std::vector<std::string>& host_data);

inline void MenuTitles(ui::TMivraForm* form) {
    form->File1->setTitle(QStr(alang_get("&File")));
    form->Edit1->setTitle(QStr(alang_get("&Edit")));
    form->Windows1->setTitle(QStr(alang_get("&Windows")));
    form->Help1->setTitle(QStr(alang_get("&Help")));
}

}  // namespace cl::search
