/*
 * Keeps the font choice last applied in one shared state and puts it on forms, controls, rich
 * text, status bars and the font pickers. FontChangeCheckNow compares that state with the choice
 * now in force and, on a difference, derives new fonts and calls lang_changed(). FontsInit must
 * come first, and FontFixForm runs it for the first form, because that form's font is the base the
 * others are derived from. Heights are negative pixels while chosen sizes are points, and 0 means
 * the default in both. The family lists are built on first use and then kept.
 */
#include "forms/fonts.h"
#include "forms/control.h"

#include "core/colors.h"
#include "core/config.h"
#include "core/fonts.h"
#include "core/main_calls.h"
#include "forms/window_kit.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/looks.h"
#include "core/trace.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/drawing.h"
#include "forms/appearance.h"
#include "forms/qtext.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QVariant>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace cl {

namespace {

struct FontState {
    bool explicit_size = false;
    // Negative pixels, so it is negated for setPixelSize. 0 means not worked out yet, and
    // GetFontSize then fills in the system's height.
    int height = 0;
    std::vector<std::string> installed, fixed;
    std::string default_fixed;
    bool lists_built = false;
    // The choice last applied.
    std::string current_name, current_name2;
    int current_size = 0, current_size2 = 0;
    // Set by the first form given to FontFixForm.
    std::optional<QFont> base, main, second, current;
};
FontState fonts;

int ScreenDpi() {
    QScreen* s = QGuiApplication::primaryScreen();
    // Adding 0.5 before the cast rounds to the nearest whole number; without a screen the usual 96
    // dpi stands in.
    return s ? static_cast<int>(s->logicalDotsPerInchY() + 0.5) : 96;
}

void InitFontList() {
    CL_FN_HERE();
    fonts.installed.clear();
    fonts.fixed.clear();
    for (const QString& family : QFontDatabase::families()) {
        bool fixed = QFontDatabase::isFixedPitch(family);
        LogDebug("Font ff=%d name=%s", fixed ? 1 : 0, StdStr(family).c_str());
        fonts.installed.push_back(StdStr(family));
        if (fixed) fonts.fixed.push_back(StdStr(family));
    }
    // The placeholder entry keeps both lists from being empty, which the front() call at the end
    // of this function relies on.
    if (fonts.installed.empty()) fonts.installed.emplace_back("Could not find any installed fonts");
    if (fonts.fixed.empty()) fonts.fixed = fonts.installed;
    fonts.default_fixed.clear();
    // The wanted names form the outer loop, so their order decides and not the system's. The
    // empty() test keeps the first match.
    for (const std::string& wanted : FixedFontPreference())
        for (const std::string& f : fonts.fixed)
            if (fonts.default_fixed.empty() && f == wanted) fonts.default_fixed = f;
    for (const std::string& f : fonts.fixed)
        if (fonts.default_fixed.empty() && f.find("Courier") != std::string::npos) fonts.default_fixed = f;
    if (fonts.default_fixed.empty()) fonts.default_fixed = fonts.fixed.front();
    fonts.lists_built = true;
}

void EnsureLists() {
    if (!fonts.lists_built) InitFontList();
}

bool RegisterFontFile(const std::string& path) {
    return QFontDatabase::addApplicationFont(QStr(path)) >= 0;
}

// The comma expression runs both registrations during static initialisation, so the core's hooks
// are set without a call from elsewhere; the variable exists just to carry it.
const bool font_hooks_registered = (SetFontRegistrar(&RegisterFontFile), SetFontChangeChecker(&FontChangeCheckNow), true);

// The font pickers' first entry, the system's font: "Default", or the name
// saved settings of older versions give it.
bool IsDefaultFontEntry(const std::string& name) {
    return name == alang_get("Default") || name == alang_get("Windows Default");
}

// The preferences' choice while a user is logged in.
const PreferencesFontsType* PreferencesChoice() {
    // A null result sends the callers on to the next source. A preferences entry with an empty
    // name or size 0 is still a choice and does not fall through.
    return TLogin::self().LoggedIn && PreferencesFormExists() ? &PreferencesFonts() : nullptr;
}

// The connection-settings dialog's boxes while it exists, the user's edits
// included; the dialog exists from the start on (its settings are read
// then), and while it is not shown its boxes hold its saved choice.
bool DialogChoice(std::string& name, int& size) {
    if (!Config.View()) {
        if (!Config.created) return false;
        name = Config.default_font_name;
        size = Config.default_font_size;
        return true;
    }
    // The boxes are read into a copy, so unsaved edits count for the choice without being written
    // to Config.controls.
    ConfigControls c = Config.controls;
    Config.View()->TakeControls(c);
    name = IsDefaultFontEntry(c.FontName) ? "" : c.FontName;
    // atoi gives 0 for text that does not begin with a number, which is how the "Default" entry
    // becomes size 0.
    size = std::atoi(c.FontSize.c_str());
    return true;
}

}  // namespace

const std::vector<std::string>& FixedFontPreference() {
    static const std::vector<std::string> list = {"Courier New", "DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"};
    return list;
}

std::string GetCurrentFontName() {
    if (const PreferencesFontsType* p = PreferencesChoice()) return p->name;
    std::string name;
    int size;
    if (DialogChoice(name, size)) return name;
    return GetDefaultFont();
}

int GetCurrentFontSize() {
    if (const PreferencesFontsType* p = PreferencesChoice()) return p->size;
    std::string name;
    int size;
    if (DialogChoice(name, size)) return size;
    return GetDefaultFontSize();
}

std::string GetCurrentFont2Name() {
    if (const PreferencesFontsType* p = PreferencesChoice()) return p->name2;
    return GetCurrentFontName();
}

int GetCurrentFont2Size() {
    if (const PreferencesFontsType* p = PreferencesChoice()) return p->size2;
    return GetCurrentFontSize();
}

// Points into the shared state: a later font change alters the font behind it, and FontsReset
// leaves the pointer dangling, so copy the font rather than keep the pointer.
const QFont* GetCurrentFont() { return fonts.current ? &*fonts.current : nullptr; }

int SystemFontHeight() {
    QFont f = QApplication::font();
    // Qt reports a pixel size of -1 for a font set in points, so such a font is converted through
    // the screen's dpi instead.
    int h = f.pixelSize() > 0 ? -f.pixelSize()
                              : FontHeightForPoints(static_cast<int>(f.pointSizeF() + 0.5), ScreenDpi());
    return ClampMessageFontHeight(h);
}

void SetFontSize(int points) {
    fonts.explicit_size = points != 0;
    // 9 points at 96 dpi give -12. With 0 points the height becomes 0, and the next GetFontSize
    // replaces it with the system's.
    fonts.height = FontHeightForPoints(points, ScreenDpi());
    LogDebug("Set height=%d (size=%d)", fonts.height, points);
}

int GetFontSize() {
    if (fonts.height == 0) fonts.height = SystemFontHeight();
    return fonts.height;
}

bool ResetFontSize() {
    // A size the user gave outranks the system's, so a system change must not move it.
    if (fonts.explicit_size) return false;
    int h = SystemFontHeight();
    if (h == fonts.height) return false;
    fonts.height = h;
    return true;
}

bool CustomFontsEnabled() { return !fonts.current_name.empty() || fonts.explicit_size; }

void status_fix_font(QWidget* bar) {
    if (!bar) return;
    if (CustomFontsEnabled()) {
        QFont f = fonts.current ? *fonts.current : QApplication::font();
        if (!fonts.current_name.empty()) f.setFamily(QStr(fonts.current_name));
        f.setPixelSize(-GetFontSize());
        bar->setFont(f);
        // The height is negative, so subtracting it adds: -12 gives a bar of 22 pixels.
        bar->setFixedHeight(10 - GetFontSize());
    } else {
        bar->setFont(QApplication::font());
        bar->setFixedHeight(20);
    }
}

const std::vector<std::string>& InstalledFonts() {
    EnsureLists();
    return fonts.installed;
}
const std::vector<std::string>& FixedWidthFonts() {
    EnsureLists();
    return fonts.fixed;
}
std::string DefaultFixedWidthFont() {
    EnsureLists();
    return fonts.default_fixed;
}

bool CheckFixedWidthFontName(std::string& name) {
    EnsureLists();
    for (const std::string& f : fonts.fixed)
        if (f == name) return true;
    // The caller's string is overwritten just in this case; a name found in the list is left as it
    // was.
    name = fonts.default_fixed;
    return false;
}

void FontsInit(QWidget* form) {
    CL_FN_HERE();
    InitFontList();
    fonts.current = form->font();
    fonts.base = fonts.main = fonts.current;
    fonts.second = fonts.current;
    if (!GetDefaultFont().empty()) fonts.main->setFamily(QStr(GetDefaultFont()));
    SetFontSize(GetDefaultFontSize());
    // Set before AssignFonts, which reads current_name2 to derive the second font.
    fonts.current_name = fonts.current_name2 = GetDefaultFont();
    // The sizes are recorded as 0 even when the default size is not, so the first
    // FontChangeCheckNow finds a change if the size in force is nonzero.
    fonts.current_size = fonts.current_size2 = 0;
    AssignFonts(*fonts.current);
    fonts.current = fonts.main;
}

bool FontChangeCheckNow() {
    CL_FN_HERE();
    if (!fonts.main) return false;
    const std::string name = GetCurrentFontName(), name2 = GetCurrentFont2Name();
    const int size = GetCurrentFontSize(), size2 = GetCurrentFont2Size();
    LogDebug("changeCheck(%s,%d, was %s,%d)", name.c_str(), size, fonts.current_name.c_str(), fonts.current_size);
    if (size == fonts.current_size && name == fonts.current_name && size2 == fonts.current_size2 &&
        name2 == fonts.current_name2)
        return false;
    // The new choice is recorded before lang_changed() re-applies the windows, so a check made
    // from within that call finds nothing changed and does not recurse.
    fonts.current_name = name;
    fonts.current_name2 = name2;
    fonts.current_size = size;
    fonts.current_size2 = size2;
    // Starting from the base and not from the previous main font lets an empty name bring the
    // first form's family back.
    fonts.main = fonts.base;
    if (!name.empty()) fonts.main->setFamily(QStr(name));
    SetFontSize(size);
    fonts.current = fonts.main;
    AssignFonts(*fonts.main);
    lang_changed();
    return true;
}

void AssignFonts(const QFont& font) {
    CL_FN_HERE();
    // Rebuilt from the base each time, so a second name or size that was cleared leaves no trace
    // of the earlier choice.
    fonts.second = fonts.base ? *fonts.base : font;
    if (!fonts.current_name2.empty()) fonts.second->setFamily(QStr(fonts.current_name2));
    if (fonts.current_size2 != 0) fonts.second->setPointSize(fonts.current_size2);
    QToolTip::setFont(font);
}

QFont GetPrefFont(int kind) {
    const char* pref = kind == 1 ? "im_fixed_font" : kind == 2 ? "disc_fixed_font" : kind == 3 ? "data_fixed_font" : nullptr;
    if (pref && fonts.second && Prefs().GetCheckByName(pref)) return *fonts.second;
    QFont f = fonts.main ? *fonts.main : QApplication::font();
    // The main font carries the chosen family but not the size; text controls get it here in
    // points, while forms get it as pixels from GetFontSize.
    if (fonts.current_size != 0) f.setPointSize(fonts.current_size);
    return f;
}

QFont GetMessageFont() { return GetPrefFont(0); }

QFont GetFixedWidthFont() {
    QFont f = fonts.second ? *fonts.second : GetPrefFont(0);
    std::string family = StdStr(f.family());
    CheckFixedWidthFontName(family);  // a proportional family becomes the default fixed one
    if (!family.empty()) f.setFamily(QStr(family));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    return f;
}

void FontsFixRichEdit(QTextEdit* control) {
    // A control without a Tag property gives 0, which selects the main font.
    if (control) FontsFixRichEdit(control, GetPrefFont(control->property("Tag").toInt()));
}

void FontsFixRichEdit(QTextEdit* control, const QFont& f) {
    CL_FN_HERE();
    if (!control) return;
    control->setFont(f);
    QPalette p = control->palette();
    p.setColor(QPalette::Text, QColorOf(ColorTextAreaText()));
    control->setPalette(p);
    // The whole text takes the size and face, not only what is typed next.
    const int points = f.pointSize() > 0 ? f.pointSize() : qRound(f.pixelSize() * 72.0 / ScreenDpi());
    LogDebug("yHeight was %d, now %d", qRound(control->document()->defaultFont().pointSizeF() * 20), points);
    QTextCharFormat format;
    format.setFontPointSize(points);
    format.setFontFamilies({f.family().left(31)});
    control->document()->setDefaultFont(f);
    // Merging sets just size and family over the whole document, so bold, colours and links in the
    // existing text survive.
    QTextCursor all(control->document());
    all.select(QTextCursor::Document);
    all.mergeCharFormat(format);
}

void FontComboDrawItem(IComboBox* box, QPainter& canvas, int index, const QRect& r, bool selected, bool disabled) {
    if (!box) return;
    const QString text = box->itemText(index);
    canvas.save();
    ComboColorFix(canvas, selected, box, r);
    QFont f = canvas.font();
    f.setFamily(text);
    // setPixelSize needs a value above 0, hence the lower bound of 1.
    f.setPixelSize(std::max(1, box->ItemHeight > 0 ? box->ItemHeight : box->fontMetrics().height()));
    DrawItemText(canvas, f, disabled ? QColorOf(ColorUnimportantText()) : canvas.pen().color(), r, 2, text);
    canvas.restore();
}

// The controls of the form that show its font: those still in the font
// every control is made with, and those still in the form's font this gave
// them before. Their own style (bold, italic) stays; a control given a font
// of its own since (a message text's fixed-width font, a status bar's)
// keeps it.
void FollowFormFont(QWidget* control) {
    QWidget* form = control->window();
    if (!form || control == form) return;
    const QFont made = DefaultFormFont();
    QFont own = control->font();
    const bool as_made = own.family() == made.family() && own.pixelSize() == made.pixelSize();
    // Remembers the font handed out last time. If the form goes from 12 to 16 pixels, a control
    // still at the 12 it was given follows to 16, while one since set to 20 by its own code
    // matches neither test and is left alone.
    const QVariant given = control->property("formFontGiven");
    if (!as_made && !(given.isValid() && given.value<QFont>() == own)) return;
    own.setFamily(form->font().family());
    own.setPixelSize(form->font().pixelSize());
    if (control->font() != own) control->setFont(own);
    // Reads the font back from the control, since that is what the next comparison will see.
    control->setProperty("formFontGiven", QVariant::fromValue(control->font()));
}

namespace {
void FollowFormFontAll(QWidget* form) {
    for (QWidget* w : form->findChildren<QWidget*>())
        if (!w->isWindow() && w->window() == form) FollowFormFont(w);
}
}  // namespace

void FontFixForm(QWidget* form) {
    CL_FN_HERE();
    if (!form) return;
    if (!fonts.current) FontsInit(form);
    QFont f = *fonts.current;
    f.setPixelSize(-GetFontSize());
    // On a TForm setFont raises a FontChange event that rescales the layout, so it is skipped when
    // nothing differs. The form must have its font before the controls copy it from there.
    if (form->font() != f) form->setFont(f);
    FollowFormFontAll(form);
}

void ParentFontFix(QWidget* root) {
    if (!root) return;
    QWidget* parent = root->parentWidget();
    const bool follows = qobject_cast<ITabSheet*>(root) || qobject_cast<ICheckBox*>(root) ||
                         qobject_cast<IRadioButton*>(root) || qobject_cast<ILabel*>(root);
    if (follows && parent && !root->isWindow() && root->font() != parent->font()) root->setFont(parent->font());
    // Widgets that do not follow their parent are still descended into, but separate windows are
    // left out.
    for (QObject* o : root->children())
        if (auto* child = qobject_cast<QWidget*>(o); child && !child->isWindow()) ParentFontFix(child);
}

void FontsFixMemo(QWidget* memo) {
    CL_FN_HERE();
    if (!memo) return;
    memo->setFont(GetPrefFont(memo->property("Tag").toInt()));
    QPalette p = memo->palette();
    p.setColor(QPalette::Text, QColorOf(ColorTextAreaText()));
    memo->setPalette(p);
}

void FillFonts(QWidget*, IComboBox* name_box, IComboBox* size_box, const std::string& name, int size,
               bool fixed_only) {
    CL_FN_HERE();
    EnsureLists();
    {
        QSignalBlocker quiet(name_box);
        name_box->SetMyOwnerDraw(true);
        // The box owns this handler and the handler holds the box's pointer, so neither outlives
        // the other.
        name_box->OnDrawItem = [name_box](QPainter& canvas, int index, const QRect& r, bool selected, bool disabled) {
            FontComboDrawItem(name_box, canvas, index, r, selected, disabled);
        };
        name_box->clear();
        // A name that is not in the list leaves the first entry selected.
        int at = 0;
        if (fixed_only) {
            std::string wanted = name.empty() ? fonts.default_fixed : name;
            for (size_t i = 0; i < fonts.fixed.size(); i++) {
                name_box->addItem(QStr(fonts.fixed[i]));
                if (fonts.fixed[i] == wanted) at = static_cast<int>(i);
            }
        } else {
            // The system's font: this desktop's, which the first entry names plainly.
            name_box->addItem(QStr(alang_get("Default")));
            for (size_t i = 0; i < fonts.installed.size(); i++) {
                name_box->addItem(QStr(fonts.installed[i]));
                // One further on, as "Default" takes index 0.
                if (fonts.installed[i] == name) at = static_cast<int>(i) + 1;
            }
        }
        name_box->setCurrentIndex(at);
    }
    QSignalBlocker quiet(size_box);
    size_box->clear();
    size_box->addItem(QStr(alang_get("Default")));
    int at = 0;
    for (int points : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36}) {
        size_box->addItem(QString::number(points));
        // Size 12 lands at index 7, after "Default" and the six sizes from 6 to 11. A size not
        // offered, such as 13, leaves "Default" selected.
        if (points == size) at = size_box->count() - 1;
    }
    size_box->setCurrentIndex(at);
}

void ParseFonts(IComboBox* name_box, IComboBox* size_box, std::string& name, int& size) {
    CL_FN_HERE();
    name = StdStr(name_box->currentText());
    if (IsDefaultFontEntry(name)) name.clear();
    size = std::atoi(StdStr(size_box->currentText()).c_str());
}

// Drops the family lists and the base font too: the lists are rebuilt on next use, and the next
// form given to FontFixForm becomes the new base.
void FontsReset() { fonts = FontState{}; }

namespace {
bool preferences_form_exists = false;
}  // namespace

bool PreferencesFormExists() { return preferences_form_exists; }
void SetPreferencesFormExists(bool exists) { preferences_form_exists = exists; }
PreferencesFontsType& PreferencesFonts() {
    // Hides the FontState of the same name inside this function. It lives until the program ends,
    // and FontsReset does not clear it.
    static PreferencesFontsType fonts;
    return fonts;
}

}  // namespace cl
