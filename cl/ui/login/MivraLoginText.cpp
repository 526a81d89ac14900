// Filling the client's text views: whole, appended and label texts with
// their links in the scheme's colours, the shared menu and callbacks, find.
#include "ui/login/MivraLogin.h"

#include "core/colors.h"
#include "core/controller.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/trace.h"
#include "forms/fonts.h"
#include "forms/linkopen.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "forms/wutil.h"


namespace cl::ui {

namespace {
// Read anew for each text, so a changed preference shows from the next text on.
bool UseColor() { return Prefs().use_color != 0; }

// A transparent view that never painted since its window was made gets a
// new one, so its picture is drawn behind the new text.
void PrepareView(ZRichEdit* view) {
    // PaintedOnce is reset below on every call. Two texts set with no painting in between
    // therefore make a transparent view's window twice.
    if (view->Transparent() && !view->PaintedOnce) view->RecreateWindow();
    view->PaintedOnce = false;
    view->PaintReady = true;
}
}  // namespace

// Replaces the whole text. While lang_do_change() is false the text is dropped, not kept for
// later, so the caller has to set it again; the other text methods here do the same.
void TLoginForm::ZRichEditSetText(ZRichEdit* view, const std::string& text) {
    if (!lang_do_change()) return;
    std::string name = StdStr(view->objectName());
    LogDebug("en=%d\n", view->isEnabled() ? 1 : 0);
    LogDebug("name=[%s]\n", name.c_str());
    LogDebug("fname=[%s]\n", StdStr(view->font().family()).c_str());
    LogDebug("Cur font for %s=%s", name.c_str(), StdStr(view->font().family()).c_str());
    // No native window is made to be logged: whether one exists stands for its handle.
    LogDebug("Handle=%d", view->testAttribute(Qt::WA_WState_Created) ? 1 : 0);
    // Held off while the fonts change; PrepareView turns it on again just before the text goes in.
    view->PaintReady = false;
    FontsFixRichEdit(view);
    LogDebug("SetText(%s,[%d bytes])", name.c_str(), static_cast<int>(text.size()));
    PrepareView(view);
    view->LinksSetText(text, UseColor(), UseColor(), false, ColorTextAreaText(), ColorUnimportantText(),
                       ColorHyperlinks());
    LogDebug("After SetText()");
    WireRichPop(view, true);
    LogDebug("SetOnClick3()\n");
}

// Adds to what is there without touching the fonts, the window or the painting flags. It does not
// wire the menu and callbacks either, so it relies on an earlier ZRichEditSetText for those.
void TLoginForm::ZRichEditAppendText(ZRichEdit* view, const std::string& text) {
    if (!lang_do_change()) return;
    view->LinksAppendText(text, UseColor(), UseColor(), false, ColorTextAreaText(), ColorUnimportantText(),
                          ColorHyperlinks());
}

// Like appending, this leaves fonts, window and wiring alone. The position is handed on unchecked,
// so keeping it within the text is up to the caller.
void TLoginForm::ZRichEditReplaceTextFrom(ZRichEdit* view, int position, const std::string& text) {
    if (!lang_do_change()) return;
    view->LinksSetTextFrom(position, text, UseColor(), UseColor(), false, ColorTextAreaText(),
                           ColorUnimportantText(), ColorHyperlinks());
}

void TLoginForm::ZRichEditSetLabelText(ZRichEdit* view, const std::string& text) {
    ZRichEditSetLabelText(view, text, ColorLookup(clWindowText));
}

// Follows the same order as ZRichEditSetText, but with a text colour chosen by the caller and with
// WireRichPop called with false.
void TLoginForm::ZRichEditSetLabelText(ZRichEdit* view, const std::string& text, TColor colour) {
    if (!lang_do_change()) return;
    view->PaintReady = false;
    FontsFixRichEdit(view);
    TColor link = ColorHyperlinks();
    // A disabled label shows its text and links in one muted colour, whatever the caller asked
    // for. The enabled state is read only here, so after enabling or disabling the view the text
    // must be set again to change colour.
    if (!view->isEnabled()) colour = link = ColorUnimportantText();
    PrepareView(view);
    view->LinksSetText(text, UseColor(), false, true, colour, ColorUnimportantText(), link);
    WireRichPop(view, false);
}

// Does nothing while a modal window is open, so the find dialog is not opened on top of one.
// Repeating a search follows the same rule.
void TLoginForm::RichEditFindText(ZRichEdit* view) {
    LogDebug("Find Text()");
    if (showing_modal) return;
    MyFindDialog(view);
}

void TLoginForm::RichEditFindTextRepeat(ZRichEdit* view) {
    if (showing_modal) return;
    SearchRepeat(view);
}

// The qualified name picks the function in the TLogin namespace, not this method, so the call does
// not recurse. The next two forward in the same way.
void TLoginForm::LinkClicked(const std::string& link) { TLogin::LinkClicked(link); }

void TLoginForm::LinkExistingWindow(const std::string& link) { TLogin::LinkExistingWindow(link); }

void TLoginForm::LinkNewWindow(const std::string& link) { TLogin::LinkNewWindow(link); }

void TLoginForm::LinkCopy(const std::string& link) {
    LogDebug("LinkCopy(%s)", link.c_str());
    SetClipboardText(link);
}

}  // namespace cl::ui
