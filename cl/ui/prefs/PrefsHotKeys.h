// The preferences window's page "System Wide Hot Keys": one list row per
// offered client action with its key, a field that takes a new combination
// for the selected row, and the rule that one combination belongs to at most
// one action. The edits stay in each entry's pending key until the window is
// applied (ReadHotKeys).
#pragma once

#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IHotKey.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"

#include <QObject>
#include <string>

namespace cl {
class ZRichEdit;
}

namespace cl::ui {

class HotKeyPage : public QObject {
    Q_OBJECT
public:
    // Builds the controls into the sheet; form is the window whose key releases are checked.
    HotKeyPage(ITabSheet* sheet, QWidget* form);

    ZRichEdit* HotKeyHelp;
    IListBox* HotKeyList;
    IGroupBox* HotKeyBox;
    ILabel* HotKeyLabel;
    IHotKey* HotKeyField;

    // Whether the entry is offered under the features in use.
    bool HotKeyShow(int index) const;
    // The first entry on that row; -1 when none.
    int HotKeyListToIndex(int row) const;
    int HotKeyIndexToList(int index) const;
    // The key's text, a blank and the caption; the caption alone without a key.
    std::string HotKeyListText(int index) const;

    // Every entry's pending key from its stored value, then the list.
    void FillFromValues();
    void FillHotKey();
    void SelectHotKey();
    void RecordHotKey();
    void HotKeyFieldKeyPressCheck();
    // The field's value recorded once more after the field has handled a key.
    void RecordSoon(int);
    // The read-back on apply: pending keys become the values and are
    // registered; true when one changed.
    bool ReadHotKeys();
    void DoLang();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void HotKeyListKeyPress();
    void HotKeyListDrawItem(QPainter& canvas, int row, const QRect& r, bool selected);
    void UpdateRowText(int index);
    void RepaintRows(int a, int b);
    QWidget* form_;
};

// The preferences window at this page, filled from the current values (the
// "Hot Keys >>" button's "Preferences" entry).
HotKeyPage* OpenHotKeyPreferences();

}  // namespace cl::ui
