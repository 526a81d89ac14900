#include "forms/layout.h"

#include "core/log.h"
#include "core/trace.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVariant>
#include <algorithm>
#include <cstdlib>

namespace cl {

namespace {

int Advance(const QFontMetrics& m, const std::string& text) { return m.horizontalAdvance(QStr(text)); }

// The format with each "%s" replaced by the next given text (none left: an
// empty text) and "%%" by '%'; any other '%' stays as it is. The format is a
// translated caption, so it is never handed to printf.
std::string FillPlaces(const std::string& format, std::initializer_list<const std::string*> texts) {
    std::string out;
    auto next = texts.begin();
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next != texts.end()) out += **next++;
            i++;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i++;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

int MyTextWidth(const QWidget* control, const std::string& text) {
    CL_FN_HERE();
    if (!control) return 0;
    int w = Advance(QFontMetrics(control->font(), control), text);
    LogDebug("widthxxx=%d", w);
    return w;
}

int TextWidth(const QWidget* control, const QFont& font, const std::string& text) {
    CL_FN_HERE();
    // Without a window the font's own metrics serve.
    if (!control) {
        LogError("TextWidth dc=NULL");
        return Advance(QFontMetrics(font), text);
    }
    return Advance(QFontMetrics(font, control), text);
}

int TextWidth(const QWidget* control, const QFont& font, const std::string& text, bool bold) {
    CL_FN_HERE();
    LogDebug("TextWidth(%s,%s,%d)", control ? StdStr(control->objectName()).c_str() : "", text.c_str(), bold ? 1 : 0);
    QFont copy(font);
    LogDebug("Before set style");
    copy.setBold(bold);
    LogDebug("after set style");
    return TextWidth(control, copy, text);
}

std::string MakeTextWidth(const QFontMetrics& canvas, const std::string& text, int max_width) {
    CL_FN_HERE();
    if (max_width <= 0) return "";
    if (Advance(canvas, text) <= max_width) return text;
    std::string s = text;
    // A whole character off the end, never a byte of one.
    auto pop = [](std::string& t) {
        while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
        if (!t.empty()) t.pop_back();
    };
    int dots = Advance(canvas, "...");
    while (!s.empty() && Advance(canvas, s) > max_width - dots) pop(s);
    s += "...";
    while (!s.empty() && Advance(canvas, s) > max_width) pop(s);
    return s;
}

namespace {
// The caption in the control's own font.
int CaptionWidth(const QWidget* c) { return TextWidth(c, c->font(), Caption(c)); }
}  // namespace

int ButtonWidth(const QWidget* button) {
    CL_FN_HERE();
    return std::max(30, CaptionWidth(button) + 15);
}

// The box and its caption, and no less than the style draws them in: its
// box and spacing grow with a larger font, and a caption given less is cut.
int CheckBoxWidth(const QWidget* box) {
    CL_FN_HERE();
    return std::max(CaptionWidth(box) + 19, box->sizeHint().width());
}

int RadioButtonWidth(const QWidget* button) {
    CL_FN_HERE();
    return std::max(CaptionWidth(button) + 19, button->sizeHint().width());
}

int LabelWidth(const QWidget* label) {
    CL_FN_HERE();
    const QWidget* window = label->parentWidget() ? label->parentWidget() : label;
    return TextWidth(window, label->font(), Caption(label)) + 5;
}

int StaticTextWidth(const QWidget* text) {
    CL_FN_HERE();
    return CaptionWidth(text) + 5;
}

int ComboBoxWidth(const QWidget* control) {
    CL_FN_HERE();
    int widest = 10;
    if (auto combo = qobject_cast<const QComboBox*>(control))
        for (int i = 0; i < combo->count(); i++)
            widest = std::max(widest, TextWidth(combo, combo->font(), StdStr(combo->itemText(i))));
    return widest + 30;
}

int ControlFitWidth(const QWidget* c) {
    CL_FN_HERE();
    if (qobject_cast<const IButton*>(c)) return ButtonWidth(c);
    if (qobject_cast<const ICheckBox*>(c)) return CheckBoxWidth(c);
    if (qobject_cast<const IRadioButton*>(c)) return RadioButtonWidth(c);
    if (qobject_cast<const ILabel*>(c)) return LabelWidth(c);
    if (qobject_cast<const IStaticText*>(c)) return StaticTextWidth(c);
    if (qobject_cast<const IComboBox*>(c)) return ComboBoxWidth(c);
    return Width(c);
}

namespace {
// The box layout, anywhere under the given one, that manages the control.
QBoxLayout* BoxHolding(QLayout* layout, const QWidget* control) {
    if (!layout) return nullptr;
    if (auto* box = qobject_cast<QBoxLayout*>(layout); box && box->indexOf(control) >= 0) return box;
    for (int i = 0; i < layout->count(); i++)
        if (QBoxLayout* found = BoxHolding(layout->itemAt(i)->layout(), control)) return found;
    return nullptr;
}

QBoxLayout* RowOf(const QWidget* control) {
    const QWidget* parent = control->parentWidget();
    return parent ? BoxHolding(parent->layout(), control) : nullptr;
}

// Whether the control's width follows its caption or items; any other keeps
// its width, and in a laid-out row the room the row gives it.
bool FitsItsText(const QWidget* c) {
    return qobject_cast<const IButton*>(c) || qobject_cast<const ICheckBox*>(c) ||
           qobject_cast<const IRadioButton*>(c) || qobject_cast<const ILabel*>(c) ||
           qobject_cast<const IStaticText*>(c) || qobject_cast<const IComboBox*>(c);
}
}  // namespace

void CheckControlFix(QWidget* control) {
    CL_FN_HERE();
    int w = ControlFitWidth(control);
    if (RowOf(control)) {
        // A resize would be undone by the layout at its next pass: the fitted
        // width is held as the control's fixed one.
        if (FitsItsText(control)) control->setFixedWidth(w);
        return;
    }
    int anchors = Anchors(control);
    if ((anchors & akRight) && !(anchors & akLeft)) SetLeft(control, Left(control) + Width(control) - w);
    SetWidth(control, w);
}

int FontRowHeight(const QWidget* control, int designed) {
    // The forms' own font at the height forms take by default.
    QFont base = DefaultFormFont();
    base.setPixelSize(std::max(base.pixelSize(), std::abs(SystemFontHeight())));  // a class-library height: negative
    return designed + std::max(0, control->fontMetrics().height() - QFontMetrics(base).height());
}

void LabelControlAlign(const QWidget* label, QWidget* control) {
    CL_FN_HERE();
    int d = Left(label) + Width(label) + 5 - Left(control);
    if (d > Width(control) - 20) d = Width(control) - 20;
    control->setGeometry(Left(control) + d, control->y(), Width(control) - d, control->height());
}

void ControlControlAlign(QWidget* first, QWidget* second) {
    CL_FN_HERE();
    CheckControlFix(first);
    LabelControlAlign(first, second);
}

void EdiIButtonAlign(QWidget* edit, QWidget* button) {
    CL_FN_HERE();
    QBoxLayout* row = RowOf(button);
    if (row && row->indexOf(edit) >= 0 && row->indexOf(button) == row->indexOf(edit) + 1) {
        // A laid-out row keeps the places: the button at its caption's width,
        // the edit taking the rest up to 5 pixels before it.
        button->setFixedWidth(qobject_cast<QPushButton*>(button) ? ButtonWidth(button) : ControlFitWidth(button));
        row->setSpacing(5);
        return;
    }
    CheckControlFix(button);
    SetWidth(edit, Left(button) - Left(edit) - 5);
}

void PanelFixWidth(QWidget* panel, bool same_width) {
    CL_FN_HERE();
    int widest = 0;
    const auto children = panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        CheckControlFix(child);
        widest = std::max(widest, ControlFitWidth(child));
    }
    LogDebug("max width=%d\n", widest);
    if (same_width)
        for (QWidget* child : children) {
            if (RowOf(child)) child->setFixedWidth(widest);
            else SetWidth(child, widest);
        }
    if (widest <= 0) return;
    if (RowOf(panel)) panel->setFixedWidth(widest + 10);
    else SetWidth(panel, widest + 10);
}

namespace {
int AlignRow(std::initializer_list<QWidget*> controls) {
    int x = controls.size() && *controls.begin() ? Left(*controls.begin()) : 0;
    for (QWidget* c : controls) {
        if (!c) break;
        if (!Visible(c)) continue;
        // In a laid-out row the row places them: each fitted, 5 pixels apart.
        if (QBoxLayout* row = RowOf(c)) {
            CheckControlFix(c);
            row->setSpacing(5);
            continue;
        }
        SetLeft(c, x);
        CheckControlFix(c);
        x += Width(c) + 5;
    }
    return x;
}
}  // namespace

void ControlsAlign(std::initializer_list<QWidget*> controls) {
    CL_FN_HERE();
    AlignRow(controls);
}

void PanelControlsAlign(QWidget* panel, std::initializer_list<QWidget*> controls) {
    CL_FN_HERE();
    const int x = AlignRow(controls);
    // A laid-out row's panel takes the width its layout asks.
    if (!panel->layout()) SetWidth(panel, x);
}

int DropDownCountFor(int item_height, int box_height, int top, int screen_height) {
    CL_FN_HERE();
    int h = std::max(item_height, 10);
    int below = screen_height - box_height - top;
    int room = std::max(below, top);
    return std::clamp((room - 2) / h, 10, 100);
}

void ComboFixDropDownCount(IComboBox* combo) {
    CL_FN_HERE();
    int item = combo->ItemHeight > 0 ? combo->ItemHeight : combo->fontMetrics().height();
    int top = combo->mapToGlobal(QPoint(0, 0)).y();
    QScreen* screen = combo->screen() ? combo->screen() : QGuiApplication::primaryScreen();
    int screen_height = screen ? screen->geometry().height() : 0;
    combo->setMaxVisibleItems(DropDownCountFor(item, combo->height(), top, screen_height));
}

void ComponentInvalidateAndUpdate(QWidget* control) {
    CL_FN_HERE();
    if (!control || !control->isVisible() || qobject_cast<QTextEdit*>(control)) return;
    control->repaint(0, 0, control->width(), control->height());
}

void RecursiveComponentInvalidateAndUpdate(QWidget* control) {
    CL_FN_HERE();
    ComponentInvalidateAndUpdate(control);
    if (!control || !control->isVisible()) return;
    for (QWidget* child : control->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        RecursiveComponentInvalidateAndUpdate(child);
}

std::string MakeSpacesFor(const QWidget* measure, const QFont& font, const QWidget* other) {
    CL_FN_HERE();
    std::string blanks = " ";
    for (int i = 0; i < 100; i++) {
        if (TextWidth(measure, font, blanks) >= Width(other) + 5) break;
        blanks += ' ';
    }
    return blanks;
}

std::string RemoveAmpersand(const std::string& text) {
    CL_FN_HERE();
    std::string out = text;
    size_t amp = out.find('&');
    if (amp != std::string::npos) out.erase(amp, 1);
    return out;
}

std::string RemoveDoublePercents(const std::string& text) {
    CL_FN_HERE();
    std::string out;
    for (char c : text)
        if (c != '%' || out.empty() || out.back() != '%') out += c;
    return out;
}

std::string ControlSubEditAlign(const QWidget* m, int x, const QFont& f, QWidget* c1, QWidget* c2, QWidget* c3,
                                const std::string& format) {
    CL_FN_HERE();
    std::string s1 = MakeSpacesFor(m, f, c1);
    std::string s2 = c2 ? MakeSpacesFor(m, f, c2) : "";
    std::string s3 = c3 ? MakeSpacesFor(m, f, c3) : "";
    std::string plain = RemoveDoublePercents(RemoveAmpersand(format));
    size_t p1 = plain.find("%s");
    if (p1 != std::string::npos) {
        SetLeft(c1, x + TextWidth(m, f, plain.substr(0, p1)));
        size_t p2 = plain.find("%s", p1 + 2);
        if (c2 && p2 != std::string::npos) {
            SetLeft(c2, Left(c1) + TextWidth(m, f, s1 + plain.substr(p1 + 2, p2 - p1 - 2)));
            size_t p3 = plain.find("%s", p2 + 2);
            if (c3 && p3 != std::string::npos)
                SetLeft(c3, Left(c2) + TextWidth(m, f, s2 + plain.substr(p2 + 2, p3 - p2 - 2)));
        }
    }
    if (c3) return FillPlaces(format, {&s1, &s2, &s3});
    if (c2) return FillPlaces(format, {&s1, &s2});
    return FillPlaces(format, {&s1});
}

void CheckboxSubEditAlign(QWidget* box, QWidget* c1, QWidget* c2, QWidget* c3, const std::string& format) {
    CL_FN_HERE();
    // They stand over the blanks of the box's caption.
    for (QWidget* c : {c1, c2, c3}) SetLiesOver(c, box);
    SetCaption(box, ControlSubEditAlign(box, Left(box) + 20, box->font(), c1, c2, c3, format));
}

void BreakCaption(QAbstractButton* button, int room) {
    CL_FN_HERE();
    const QString whole = button->text().replace('\n', ' ');
    button->setText(whole);
    if (button->sizeHint().width() <= room) return;
    // What the style draws beside the caption.
    const QFontMetrics m = button->fontMetrics();
    const int text_room = std::max(1, room - (button->sizeHint().width() - m.horizontalAdvance(whole)));
    QString lines, line;
    for (const QString& word : whole.split(' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && m.horizontalAdvance(longer) > text_room) {
            lines += line + '\n';
            line = word;
        } else {
            line = longer;
        }
    }
    button->setText(lines + line);
}

namespace {
const char* const kWholeTitle = "cl_whole_title";
const char* const kLayoutTop = "cl_layout_top";

// A box whose layout places what it holds takes its title in lines anew as
// its width changes.
class TitleLinesFollow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize)
            if (auto* box = qobject_cast<QGroupBox*>(watched)) GroupTitleInLines(box);
        return false;
    }
};
}  // namespace

QString GroupTitle(const QGroupBox* box) {
    return box->title().isEmpty() ? box->property(kWholeTitle).toString() : box->title();
}

int GroupTitleInLines(QGroupBox* box) {
    CL_FN_HERE();
    // A title set anew since the last call is the whole one.
    if (!box->title().isEmpty()) box->setProperty(kWholeTitle, box->title());
    const QString whole = GroupTitle(box);
    auto* lines = box->findChild<QLabel*>(QStringLiteral("TitleLines"), Qt::FindDirectChildrenOnly);
    // The style starts the title 8 from the edge and leaves as much after it.
    const int margin = 8;
    const QFontMetrics metrics(box->font());
    QLayout* layout = box->layout();
    if (layout && !box->property(kLayoutTop).isValid()) box->setProperty(kLayoutTop, layout->contentsMargins().top());
    const auto layout_top = [box, layout](int extra) {
        if (!layout) return;
        QMargins m = layout->contentsMargins();
        m.setTop(box->property(kLayoutTop).toInt() + extra);
        if (m != layout->contentsMargins()) layout->setContentsMargins(m);
    };
    if (whole.isEmpty() || metrics.horizontalAdvance(whole) + 2 * margin <= box->width()) {
        if (lines) lines->hide();
        if (box->title() != whole) box->setTitle(whole);
        layout_top(0);
        return 0;
    }
    if (!lines) {
        if (layout) box->installEventFilter(new TitleLinesFollow(box));
        lines = new QLabel(box);
        lines->setObjectName(QStringLiteral("TitleLines"));
        lines->setWordWrap(true);
        lines->setTextFormat(Qt::PlainText);
        // Over the frame's top edge, as the title is.
        lines->setAutoFillBackground(true);
    }
    QString text = whole;
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove('&').replace('\x01', '&');
    lines->setText(text);
    const int width = std::max(1, box->width() - 2 * margin);
    const int height = lines->heightForWidth(width);
    lines->setGeometry(margin, 0, width, height);
    lines->show();
    lines->raise();
    box->setTitle(QString());
    // Without its title the box leaves no room above what its layout holds.
    layout_top(height + 2);
    return std::max(0, height - metrics.height());
}

int CheckboxSubEditWrap(QWidget* box, QWidget* c1, QWidget* c2, const std::string& format, int room) {
    CL_FN_HERE();
    CheckboxSubEditAlign(box, c1, c2, nullptr, format);
    const int whole = CheckBoxWidth(box);
    if (whole <= room) return 1;
    const QFont f = box->font();
    // What the box draws beside its caption.
    const int text_room = std::max(1, room - (whole - TextWidth(box, f, Caption(box))));
    const std::string s1 = MakeSpacesFor(box, f, c1), s2 = c2 ? MakeSpacesFor(box, f, c2) : "";
    // The sentence's words, each as it shows: a place is the blanks its control covers.
    struct Word {
        std::string shown;
        QWidget* control = nullptr;
        std::string before;  // of the word, what shows before the control
    };
    std::vector<Word> words;
    size_t start = 0;
    int places = 0;
    while (start <= format.size()) {
        size_t end = format.find(' ', start);
        if (end == std::string::npos) end = format.size();
        const std::string part = format.substr(start, end - start);
        Word w;
        if (const size_t at = part.find("%s"); at != std::string::npos && places < (c2 ? 2 : 1)) {
            const std::string* blanks = places == 0 ? &s1 : &s2;
            w.control = places == 0 ? c1 : c2;
            w.before = FillPlaces(part.substr(0, at), {});
            w.shown = FillPlaces(part, {blanks});
            places++;
        } else {
            w.shown = FillPlaces(part, {});
        }
        if (!part.empty()) words.push_back(w);
        start = end + 1;
    }
    // Lines filled word by word; a word alone wider than the room has a line of its own.
    std::vector<std::vector<const Word*>> lines(1);
    std::string line;
    for (const Word& w : words) {
        const std::string longer = line.empty() ? w.shown : line + " " + w.shown;
        if (!line.empty() && TextWidth(box, f, RemoveAmpersand(longer)) > text_room) {
            lines.emplace_back();
            line = w.shown;
        } else {
            line = longer;
        }
        lines.back().push_back(&w);
    }
    // A blank line between two of the sentence's leaves each row room for its controls.
    std::string caption;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i) caption += "\n\n";
        for (size_t j = 0; j < lines[i].size(); j++) caption += (j ? " " : "") + lines[i][j]->shown;
    }
    SetCaption(box, caption);
    const int rows = static_cast<int>(lines.size());
    const int pitch = box->fontMetrics().lineSpacing();
    int tall = 0;
    for (QWidget* c : {c1, c2})
        if (c) tall = std::max(tall, c->height());
    const int text = (2 * rows - 1) * pitch;
    const int height = std::max(box->sizeHint().height(), text + std::max(0, tall - pitch));
    box->resize(box->width(), height);
    const int top = box->y() + (height - text) / 2;
    for (int i = 0; i < rows; i++) {
        std::string before;
        for (const Word* w : lines[static_cast<size_t>(i)]) {
            if (w->control) {
                const int x = box->x() + 20 + TextWidth(box, f, RemoveAmpersand(before + w->before));
                w->control->move(x, top + 2 * i * pitch + (pitch - w->control->height()) / 2);
            }
            before += w->shown + " ";
        }
    }
    return rows;
}

void CheckboxSubEditAlign(QWidget* box, QWidget* c1, const std::string& format) {
    CL_FN_HERE();
    CheckboxSubEditAlign(box, c1, nullptr, nullptr, format);
}

void LabelSubEditAlign(const QWidget* measure, QWidget* label, QWidget* c1, QWidget* c2, const std::string& format) {
    CL_FN_HERE();
    for (QWidget* c : {c1, c2}) SetLiesOver(c, label);
    SetCaption(label, ControlSubEditAlign(measure, Left(label) + 5, label->font(), c1, c2, nullptr, format));
}

void LabelSubEditAlign(const QWidget* measure, QWidget* label, QWidget* c1, const std::string& format) {
    CL_FN_HERE();
    LabelSubEditAlign(measure, label, c1, nullptr, format);
}

}  // namespace cl
