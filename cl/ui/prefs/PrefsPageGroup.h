// A set of the preferences window's pages: it builds its controls into their
// sheets and takes its part when the form is filled, read and captioned.
// Controls that edit a registered value carry that entry's control name and
// are filled and read by the window itself; a group handles the controls
// with rules of their own.
#pragma once

#include "DComponents/IControls.h"
#include "DComponents/IPageControl.h"
#include "forms/control.h"

#include <QBoxLayout>
#include <QLayout>
#include <QObject>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <initializer_list>
#include <string>

namespace cl::ui {

class TPreferencesForm;

class PrefsPageGroup : public QObject {
public:
    explicit PrefsPageGroup(TPreferencesForm* form);
    // Its controls from the values, after the registered controls were filled.
    virtual void Fill() {}
    // Its controls into the values, before the registered controls are read.
    virtual void Read() {}
    // What it keeps on this computer or in the settings file, after the
    // values were sent to the server.
    virtual void ReadAfterSave() {}
    // Its built captions and layout for the current language, after every
    // fixed caption of the window was translated.
    virtual void CreateCaptions() {}

protected:
    TPreferencesForm* form_;
};

// The groups, each in a file of its own.
// "Status", "Getting Attention" with its three pages, "Private Conversations", "Chat Rooms".
PrefsPageGroup* MakeAttentionPages(TPreferencesForm* form);
// "Instant Messages" with its three pages, "Composing Messages", "Sending
// Messages", "Friends", "Miscellaneous", "Appearance".
PrefsPageGroup* MakeMessagePages(TPreferencesForm* form);
// "System", "Email" with its two pages, "Popup Menus" with "Tray Left Click" and "Miscellaneous".
PrefsPageGroup* MakeSystemPages(TPreferencesForm* form);
// "ICQ, MSN, etc."
PrefsPageGroup* MakeTransportPages(TPreferencesForm* form);

// The window's sheet of that name; null when none.
ITabSheet* PrefsSheet(TPreferencesForm* form, const char* name);
// A column at the top of a page that scrolls when the window is lower than
// the page; a page's controls go into it.
QVBoxLayout* PageColumn(QWidget* page);
// The page's column view; null for a page laid out otherwise.
QScrollArea* PageColumnView(QWidget* page);
// The least width of a column's body: its layout's, and every caption whole
// but those that wrap, wherever it stands.
int ColumnLeastWidth(QWidget* body);
// A link label of an overview page (blue, underlined, a hand cursor): a
// click makes that page the shown one, the tree following.
ILabel* PageLink(TPreferencesForm* form, QWidget* parent, const char* name, const char* caption, const char* page,
                 QLayout* into);
// A help label in the same style: a click opens the help page of that context.
ILabel* HelpLink(QWidget* parent, const char* name, const char* caption, int context, QLayout* into);
// A row of controls 5 pixels apart, added to the column.
QHBoxLayout* Row(QBoxLayout* into);
// A control of a page: its name in the form, added to the layout when one is given.
template <class W>
W* Made(QWidget* parent, const char* name, QLayout* into) {
    auto* w = new W(parent);
    // Object names are ASCII identifiers of the code, not shown text.
    w->setObjectName(QString::fromLatin1(name));
    if (into) into->addWidget(w);
    return w;
}

// A line of fixed geometry for a caption whose "%s" places hold edit boxes:
// the caption control and its edits are made with the line as parent, and
// SubEditCaption places them.
QWidget* SubEditLine(QWidget* parent, QLayout* into);
// The format translated, the edits (e2 may be null) placed over its "%s"
// places of the check box's or label's caption, the caption sized to its
// text and the line to hold both.
void SubEditCaption(QWidget* caption, QWidget* e1, QWidget* e2, const char* format);

// One captioned edit of a page: a row of the caption (at least label_width
// wide) and its edit (at least edit_width wide).
struct LabelledEdit {
    ILabel*& label;
    const char* label_name;
    const char* caption;
    IEdit*& edit;
    const char* edit_name;
};
void LabelledEdits(QWidget* parent, QBoxLayout* into, std::initializer_list<LabelledEdit> edits, int label_width,
                   int edit_width);

// A control of a page with its English caption.
template <class W>
W* Captioned(QWidget* parent, const char* name, const char* caption, QLayout* into) {
    auto* w = Made<W>(parent, name, into);
    SetCaption(w, caption);
    return w;
}

}  // namespace cl::ui
