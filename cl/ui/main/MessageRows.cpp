// The rows of the Messages tab's list.
#include "ui/main/MessageRows.h"

#include "core/colors.h"
#include "core/log.h"
#include "core/login_items.h"
#include "core/message_list.h"
#include "core/message_rows.h"
#include "core/message_view.h"
#include "core/prefs.h"
#include "forms/appearance.h"
#include "forms/layout.h"
#include "forms/ownerdraw.h"
#include "forms/qtext.h"

#include <QPainter>
#include <algorithm>

namespace cl {

using TMain_Menu::MessageListState;

void MessageDrawItem(const MessageRowSources& s, IListBox* list, QPainter& canvas, int row, const QRect& r,
                     bool selected) {
    if (s.created && !s.created()) return;
    const auto& state = MessageListState();
    const int rows = state.message_row_count;
    LogDebug("message_list draw, index=%d (%d)", row, rows);
    ListBoxColorFix(canvas, selected, list, r);
    if (row < 0 || row >= rows || row >= static_cast<int>(state.message_rows.size())) {
        LogDebug("message_list draw, index=%d (%d)", row, rows);
        return;
    }
    const int index = state.message_rows[static_cast<size_t>(row)];
    if (index < 0 || index >= messages_len) {
        LogDebug("message_list draw, index2=%d (%d,%d,%d)", index, messages_len, row, rows);
        return;
    }
    const message& m = *messages[index];
    canvas.save();
    const QColor font_colour = canvas.pen().color();

    const std::vector<QPixmap>* images = s.message_images;
    const int image_height = images && !images->empty() ? images->front().height() : 13;
    const int icon_top = r.top() + (r.height() - image_height) / 2;
    const bool stretch = image_height > r.height();
    int left = r.left();
    for (int n : TMain_Menu::MessageRowPictures(m)) {
        if (images && n < static_cast<int>(images->size())) {
            const QPixmap& image = (*images)[static_cast<size_t>(n)];
            if (stretch)
                canvas.drawPixmap(QRect(left, r.top(), r.height(), r.height()), image);
            else
                canvas.drawPixmap(left, icon_top, image);
        }
        left += 16;
    }

    const int list_type = s.list_type ? s.list_type() : 0;
    QColor text_colour = font_colour;
    if (!DrawSelected(selected, list)) {
        if (m.msg_type == 1) {
            if (list_type != TMain_Menu::kViewReceived) text_colour = LookupQColor(ColorUnimportantText());
        } else if (m.priority > 0) {
            text_colour = LookupQColor(ColorImportantText());
        }
    }
    QFont font = list->font();
    font.setBold(!m.is_read);
    canvas.setFont(font);
    canvas.setPen(text_colour);
    const QFontMetrics metrics(font);

    const TMain_Menu::message_row_texts t =
        TMain_Menu::MessageRowTexts(m, list_type, TMain_Menu::LoginItemsState().folders, Prefs().show_message_ids);
    std::vector<int> widths = s.column_widths ? s.column_widths() : std::vector<int>{160, 100, 9999};
    widths.resize(3, 9999);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    auto text_at = [&](int x, int end, const std::string& text) {
        if (end > x) canvas.drawText(QRect(x, r.top(), end - x, r.height()), flags, QStr(text));
    };
    int end = r.left();
    const int start = left + 2;
    const std::string short_texts[2] = {t.date, t.from_to};
    for (int c = 0; c < 2; c++) {
        const int x = std::max(end, start);
        end += widths[static_cast<size_t>(c)];
        text_at(x, end, MakeTextWidth(metrics, short_texts[c], end - x - 10));
    }
    int x = std::max(end, start);
    end += widths[2];
    const int right = std::min(end, r.right() + 1);
    if (!t.names.empty()) {
        text_at(x, right, t.lead);
        x += metrics.horizontalAdvance(QStr(t.lead));
        if (!DrawSelected(selected, list)) canvas.setPen(LookupQColor(ColorImportantText()));
        text_at(x, right, t.names);
        x += metrics.horizontalAdvance(QStr(t.names));
        canvas.setPen(text_colour);
        text_at(x, right, t.rest);
    } else {
        text_at(x, right, t.lead + t.rest);
    }
    canvas.restore();
}

}  // namespace cl
