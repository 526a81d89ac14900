#include "forms/lang_forms.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/trace.h"
#include "forms/form.h"
#include "forms/layout.h"
#include "forms/qtext.h"
#include "forms/pictures.h"
#include "forms/window_kit.h"
#include "forms/statusbar.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTextEdit>
#include <QToolTip>
#include <cstdio>
#include <cstring>

namespace cl {

void lang_fix_font(QWidget* form) {
    CL_FN_HERE();
    LogDebug("lang_fix_font(%s)", StdStr(form->objectName()).c_str());
    ApplyTransparencyAndBackgroundImage(form);
    RecursiveComponentInvalidateAndUpdate(form);
    FontFixForm(form);
    ApplyColors(form);
    QPalette hints = QToolTip::palette();
    hints.setColor(QPalette::ToolTipBase, LookupQColor(clInfoBk));
    QToolTip::setPalette(hints);
}

int lang_font_size() { return GetFontSize(); }

// ---- Development mode.

namespace {

std::string name_of(const QObject* o) { return StdStr(o->objectName()); }

// The control's font is its own, not its parent's.
bool own_font(const QWidget* w) { return w->parentWidget() && w->font() != w->parentWidget()->font(); }

void font_rule(const QWidget* w) {
    if (!own_font(w)) return;
    const std::string n = name_of(w);
    if (w->palette().color(w->foregroundRole()) == QColor(Qt::blue)) {
        LangAdd3(n + "->ParentFont=true");
        LangAdd3(n + "->Font->Color=clBlue");
        LangAdd3(n + "->Font->Style=" + n + "->Font->Style << fsUnderline");
    } else {
        LangWarning(w);
    }
}

// The symbolic name of a system colour, empty for any other colour.
std::string colour_name(const QColor& c) {
    const QPalette p = QApplication::palette();
    struct Named {
        QPalette::ColorRole role;
        const char* name;
    };
    for (const Named& n : {Named{QPalette::Base, "clWindow"}, Named{QPalette::Window, "clBtnFace"},
                           Named{QPalette::Highlight, "clHighlight"}, Named{QPalette::ToolTipBase, "clInfoBk"},
                           Named{QPalette::WindowText, "clWindowText"}})
        if (p.color(n.role) == c) return n.name;
    return "";
}

void colour_line(const std::string& name, const QColor& c) {
    std::string symbol = colour_name(c);
    if (!symbol.empty()) LangAdd3(name + "->Color=ColorLookup(" + symbol + ")");
}

void caption_rule(const QWidget* w) {
    LangAdd(w, "Caption", Caption(w));
    font_rule(w);
}

}  // namespace

void LangAdd(const QObject* control, const std::string& property, const std::string& text) {
    LangAdd2(name_of(control), property, text);
}

void LangWarning(const QObject* control) { LangAdd3("/*Fix ParentFont of [" + name_of(control) + "]*/"); }

void LangDo(const QObject* component) {
    for (const QObject* child : component->children()) LangDo(child);
    const std::string n = name_of(component);
    // Qt's own parts of a control carry no name (or a "qt_" one): only their children count.
    if (n.empty() || n.rfind("qt_", 0) == 0) return;
    const auto* w = qobject_cast<const QWidget*>(component);
    if (w) LangAdd(w, "Hint", StdStr(w->toolTip()));
    if (qobject_cast<const IButton*>(component) || qobject_cast<const IGroupBox*>(component) ||
        qobject_cast<const ILabel*>(component) || qobject_cast<const IStaticText*>(component))
        caption_rule(w);
    if (auto* item = qobject_cast<const QAction*>(component))
        LangAdd2("if (" + n + ") " + n, "Caption", StdStr(item->text()));
    if (qobject_cast<const ICheckBox*>(component) || qobject_cast<const ITabSheet*>(component) ||
        qobject_cast<const IRadioButton*>(component))
        caption_rule(w);
    if (qobject_cast<const IEdit*>(component) || qobject_cast<const IPanel*>(component)) font_rule(w);
    auto* rich = qobject_cast<const QTextEdit*>(component);
    if (rich && rich->testAttribute(Qt::WA_SetPalette)) colour_line(n, rich->palette().color(QPalette::Base));
    if (auto* form = qobject_cast<const TForm*>(component)) {
        QColor c = form->palette().color(QPalette::Window);
        if (c != QApplication::palette().color(QPalette::Window)) colour_line(n, c);
    }
    if (auto* panel = qobject_cast<const IPanel*>(component); panel && !StdStr(panel->windowTitle()).empty())
        LangAdd3("/*Fix Caption of [" + n + "]*/");
    if (qobject_cast<const QMenuBar*>(component) || qobject_cast<const QMenu*>(component))
        LangAdd3("menu_fix_font(" + n + ")");
    if (qobject_cast<const StatusBar*>(component)) LangAdd3("status_fix_font(" + n + ")");
    if (rich) LangAdd3("FontsFixRichEdit(" + n + ")");
    if (qobject_cast<const IMemo*>(component)) LangAdd3("FontsFixMemo(" + n + ")");
    // Every list and combo box of the seam is in a style whose item height is fixed.
    if (qobject_cast<const IListBox*>(component) || qobject_cast<const IComboBox*>(component))
        LangAdd3("FixItemHeight(" + n + ")");
}

namespace {

// Equal sizes and equal lines (each read up to 9998 characters).
bool same_lines(const std::string& a, const std::string& b) {
    std::FILE* fa = std::fopen(a.c_str(), "r");
    std::FILE* fb = std::fopen(b.c_str(), "r");
    bool same = fa && fb && lib_file_size(a.c_str()) == lib_file_size(b.c_str());
    char la[9999], lb[9999];
    while (same) {
        char* ra = std::fgets(la, sizeof la, fa);
        char* rb = std::fgets(lb, sizeof lb, fb);
        if (!ra || !rb) {
            same = !ra && !rb;
            break;
        }
        same = std::strcmp(la, lb) == 0;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

}  // namespace

void FormLangDo(QWidget* form, const std::string& base) {
    CL_FN_HERE();
    LangList().clear();
    const std::string n = name_of(form);
    if (form->width() > 640 && n != "Alerter" && n != "MessageFrom")
        LangAdd3("Width of(" + n + ") is " + std::to_string(form->width()) + ". Max should be 640");
    if (form->height() > 440 && n != "Alerter" && n != "MessageFrom" && n != "CreateGroup" && n != "Preferences" &&
        n != "UserSearch")
        LangAdd3("Height of(" + n + ") is " + std::to_string(form->height()) + ". Max should be 440");
    LangDo(form);
    const std::string file = PathFile("Lang" + base + ".cpp"), temp = PathFile("TLang" + base + ".cpp");
    if (!lang_done_adding(temp)) return;
    // An unchanged file keeps its time stamp.
    if (!same_lines(temp, file) && std::rename(temp.c_str(), file.c_str()) == 0) return;
    RemoveFile(temp);
}

}  // namespace cl
