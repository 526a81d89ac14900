// The header lines of a message or article in an owner-drawn list: the
// field name in bold, the signature and encryption pictures, the value and
// a second text, coloured for attachments, introductions, high priority,
// signature problems and the sender and recipient; and the sentence a
// signature check's state gives.
#pragma once

#include "core/colors.h"

#include <QRect>
#include <string>
#include <vector>

class QPainter;
class QListWidget;

namespace cl {

// The sentence for a signature state and the name (level 1 good, 2 wrong,
// 3 no certificate of the signer stored).
std::string VerifyResultMessage(int state, const std::string& name, int* level = nullptr);

// The sender's and recipient's replacements on From and To lines (empty
// text: the line's own value).
struct HeaderParty {
    std::string text, second;
    TColor colour = 0;
};

// What one header line shows, in drawing order.
struct HeaderLine {
    std::string label;   // the field name and ":" (a blank for a continuation line)
    std::string value, second;
    std::vector<std::string> pictures;  // "signature.gif", "cross.gif", "encrypted.gif"
    bool important = false;             // the value in the important colour
    bool party = false;                 // a From or To replacement: its colour, the second text unimportant
    TColor party_colour = 0;
};
HeaderLine HeaderLineFor(const std::string& item, const HeaderParty& sender, const HeaderParty& recipient);

void HeadersListBoxDrawItem2(QListWidget* list, QPainter& canvas, int index, const QRect& r, bool selected,
                             const HeaderParty& sender, const HeaderParty& recipient);
void HeadersListBoxDrawItem(QListWidget* list, QPainter& canvas, int index, const QRect& r, bool selected);

}  // namespace cl
