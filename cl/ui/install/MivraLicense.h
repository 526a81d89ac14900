// The licence agreement of a set-up run: the text of license.txt (the
// product's name replaced by the program name) and the question, Yes or No.
#pragma once

#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/TIForm.h"

#include <QPlainTextEdit>
#include <string>

namespace cl {

class TLicense : public TIForm {
    Q_OBJECT
public:
    explicit TLicense(QWidget* parent = nullptr);
    ~TLicense() override;
    IPanel *MainPanel, *BottomPanel, *ButtonPanel;
    QPlainTextEdit* text;
    ILabel* QuestionLabel;
    IButton *YesButton, *NoButton;

    void FormShow();
    void YesButtonClick();
    void CreateCaptions();
    void DoLang();

private:
    int lang_id_ = 0;
};

// Fills the window from the file and shows it modally when the file holds
// more than one byte; true when the installation may go on (Yes, or no
// agreement to show). The path is license.txt of the program folder.
bool LicenseShow(TLicense* license, const std::string& path);

}  // namespace cl
