// The advert panel of a window, the main window's or a chat room's: its
// label, its picture centred at the advert's size, and their heights.
#pragma once

#include <QLabel>
#include <QWidget>

namespace cl::ui {

struct advert_panel {
    QWidget* window;
    QWidget* panel;
    QWidget* splitter;  // opened with the panel; null: left as it is
    QLabel* text;
    QLabel* image;
    bool chat_room;  // which switch of the login items counts it as seen
};

// The current advert's picture in the panel (already loaded into the
// window's animator); the advert counts as seen when its window is in front.
void DoOneImage(const advert_panel& p);
// Centred in the panel, again whenever the window's width changes.
void AdImagePlace(const advert_panel& p);
void SetAdPanelHeight(const advert_panel& p, int height);

}  // namespace cl::ui
