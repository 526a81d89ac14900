#include "forms/headerlist.h"

#include "core/address.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/message_view.h"
#include "core/text.h"
#include "core/trace.h"
#include "DComponents/drawing.h"
#include "forms/appearance.h"
#include "forms/icons.h"
#include "forms/picture_cache.h"
#include "forms/qtext.h"
#include "forms/user_action.h"

#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <cstdlib>
#include <map>

namespace cl {

std::string VerifyResultMessage(int state, const std::string& name, int* level) {
    CL_FN_HERE();
    std::string s;
    int l = 2;
    const char* n = name.c_str();
    switch (state) {
    case 1: s = LangAnsiStringf("Signed with invalid digital signature for %s", n); break;
    case 2:
        s = LangAnsiStringf("Signed with unknown digital signature for %s", n);
        l = 3;
        break;
    case 3: s = LangAnsiStringf("Signed with wrong digital signature for %s", n); break;
    case 4:
        s = LangAnsiStringf("Signed with recognized digital signature for %s", n);
        l = 1;
        break;
    case 5: s = LangAnsiStringf("Not signed - expected a signature for messages from %s", n); break;
    case 6: s = AnsiStringf("Signed by %s, but message not intended for this chat room", n); break;
    case 7: s = AnsiStringf("Signed by %s, but message not sent at this time", n); break;
    default: break;
    }
    if (level) *level = l;
    LogStep("ret=%s", s.c_str());
    return s;
}

namespace {

bool SameField(const std::string& name, const char* english) {
    return QStr(name).toLower() == QStr(alang_get(english)).toLower();
}

// A shipped picture through the picture cache, which keeps it for the run;
// none when it cannot be read.
const QImage* HeaderPicture(const std::string& name) {
    DPicture* p = LoadPictureAndCache(ShippedFile(name));
    return p && !p->image.isNull() ? &p->image : nullptr;
}

}  // namespace

HeaderLine HeaderLineFor(const std::string& item, const HeaderParty& sender, const HeaderParty& recipient) {
    CL_FN_HERE();
    HeaderLine line;
    std::string name = PairName(item), value = item.find(':') == std::string::npos ? "" : PairValue(item);
    if (!item.empty() && item[0] == ' ') {
        name = " ";
        value = item;
        line.label = " ";
    } else {
        line.label = name + ":";
    }
    bool attachment = SameField(name, "Attachment") || SameField(name, "Encrypted Attachment");
    if (SameField(name, "Security")) {
        const char* digits = value.c_str();
        while (*digits == ' ') digits++;
        int mid = std::atoi(digits);
        value = alang_get("None");
        const message* m = TMain_Menu::GetMessageByID(mid);
        if (!m) {
            value = alang_get("Message has been deleted");
        } else {
            std::string who = GetGlobalUserName(m->from);
            std::string state;
            if (m->is_encrypted) state = value = alang_get("Public key encrypted.");
            if (m->sig_state != 0) {
                if (!state.empty()) state += " ";
                int level = 2;
                std::string sentence = VerifyResultMessage(m->sig_state, who, &level);
                if (level == 1) line.pictures.push_back("signature.gif");
                if (level == 2) {
                    line.pictures.push_back("cross.gif");
                    line.important = true;
                    sentence += " (" + alang_get("right click for options") + ")";
                }
                state += sentence;
                value = state;
            }
            if (m->is_encrypted) line.pictures.push_back("encrypted.gif");
        }
    }
    if (attachment) {
        // A size in parentheses after the file name is shown apart.
        size_t open = value.find('(');
        size_t close = value.find(')');
        if (open != std::string::npos && open >= 1 && close != std::string::npos && close > open) {
            line.second = value.substr(open);
            value = value.substr(0, open);
        }
    }
    const HeaderParty* party = nullptr;
    if (SameField(name, "From")) party = &sender;
    if (SameField(name, "To")) party = &recipient;
    if (party && !party->text.empty()) {
        value = party->text;
        line.second = party->second;
        line.party = true;
        line.party_colour = party->colour;
    }
    if (attachment || QStr(name).toLower().contains(QStr(alang_get("Introduction")).toLower()))
        line.important = true;
    else if (SameField(name, "Priority") && value.find(alang_get("High")) != std::string::npos)
        line.important = true;
    line.value = value;
    return line;
}

void HeadersListBoxDrawItem2(QListWidget* list, QPainter& canvas, int index, const QRect& r, bool selected,
                             const HeaderParty& sender, const HeaderParty& recipient) {
    CL_FN_HERE();
    if (!list || index < 0 || index >= list->count()) return;
    HeaderLine line = HeaderLineFor(StdStr(list->item(index)->text()), sender, recipient);
    canvas.save();
    ListBoxColorFix(canvas, selected, list, r);
    const QColor normal = canvas.pen().color();
    QFont font = canvas.font();
    QFont bold = font;
    bold.setBold(true);
    canvas.setFont(bold);
    const QRect row(r.left(), r.top(), 100000, r.height());
    auto text_at = [&](int x, const std::string& s) {
        canvas.drawText(row.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStr(s));
    };
    text_at(2, line.label);
    int x = canvas.fontMetrics().horizontalAdvance(QStr(line.label));
    canvas.setFont(font);
    if (line.party) canvas.setPen(QColorOf(line.party_colour));
    if (line.important) canvas.setPen(QColorOf(ColorImportantText()));
    for (const std::string& name : line.pictures) {
        const QImage* pic = HeaderPicture(name);
        if (!pic) continue;
        int top = (r.top() + r.top() + r.height()) / 2 - pic->height() / 2;
        canvas.drawImage(r.left() + x + 4, top, *pic);
        x += pic->width() + 4;
    }
    text_at(x + 4, line.value);
    canvas.setPen(normal);
    if (!line.second.empty()) {
        if (line.party) canvas.setPen(QColorOf(ColorUnimportantText()));
        x += canvas.fontMetrics().horizontalAdvance(QStr(line.value)) + 4;
        text_at(x + 4, line.second);
        canvas.setPen(normal);
    }
    canvas.restore();
}

void HeadersListBoxDrawItem(QListWidget* list, QPainter& canvas, int index, const QRect& r, bool selected) {
    CL_FN_HERE();
    HeaderParty none{"", "", ColorTextAreaText()};
    HeadersListBoxDrawItem2(list, canvas, index, r, selected, none, none);
}

}  // namespace cl
