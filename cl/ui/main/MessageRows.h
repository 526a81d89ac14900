// Drawing the rows of the Messages tab's list: the pictures of a message's
// state, its three columns in the widths of the column header, colours and
// a bold font for unread messages.
#pragma once

#include "DComponents/IListBox.h"

#include <QPixmap>
#include <functional>
#include <vector>

class QPainter;

namespace cl {

struct MessageRowSources {
    const std::vector<QPixmap>* message_images = nullptr;
    // The widths of the Date, From/To and Message sections.
    std::function<std::vector<int>()> column_widths;
    // The view shown in MessageListType.
    std::function<int()> list_type;
    // False until the main window has finished its creation.
    std::function<bool()> created;
};

// Paints the row of message_list: its background, the pictures, then the
// columns; a row that maps to no message keeps its background only.
void MessageDrawItem(const MessageRowSources& s, IListBox* list, QPainter& canvas, int row, const QRect& r,
                     bool selected);

}  // namespace cl
