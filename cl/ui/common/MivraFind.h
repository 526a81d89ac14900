// The client's one find dialog: attached to a multi-line text field of
// another window, "Find Next" selects the next occurrence in that field.
// Made at start-up, kept until the program ends, shown and hidden through
// the controller's registry.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IStatusBar.h"
#include "DComponents/TIForm.h"
#include "core/find_text.h"

#include <QPointer>

namespace cl {

class TFindTextForm : public TIForm {
    Q_OBJECT
public:
    explicit TFindTextForm(QWidget* parent = nullptr);
    ~TFindTextForm() override;

    IPanel *Panel1, *ButtonPanel;
    ILabel* FindWhatLabel;
    IEdit* FindTextEdit;
    ICheckBox *MatchWhole, *MatchCase, *MatchAny;
    IButton *FindButton, *CancelButton;
    IStatusBar* status;

    QPointer<QWidget> search_field;  // a QTextEdit or QPlainTextEdit
    QPointer<QWidget> search_form;
    bool search_from_start = false;

    void SetSearchField(QWidget* field);
    void SearchRepeat(QWidget* field);
    void CloseIfSearchFormIs(QWidget* form);
    void DoFind();
    void SetShowing(bool showing);
    void DoLang(bool flag);
    void DoCaptions();
    // The dialog's settings as a search of the text typed.
    find_request Request() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    int lang_window_ = 0;  // its place in the language change
    // Hides it, as Cancel and Escape do; it stays attached.
    void Hide();
    // Steps 1 to 3 of attaching: false when the field's window is no client form.
    bool Attach(QWidget* field);
};

// The one dialog, made by CreateFindDialog at start-up (none before or after FreeFindDialog).
TFindTextForm* FindTextForm();
void CreateFindDialog();
void FreeFindDialog();

}  // namespace cl
