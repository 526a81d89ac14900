/*
 * Builds a fixed question with three buttons, each of which hands its own result to
 * SetModalResult, so that the form's user can tell saving, dropping and cancelling apart.
 */
#include "PromptSave.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPromptSaveForm::TPromptSaveForm(QWidget* parent) : cl::TForm(parent) {
    setObjectName("PromptSaveForm");
    setWindowTitle("Save Changes?");
    Position = poDesktopCenter;
    SetClientSize(367, 91);
    auto* rows = new QVBoxLayout(this);
    auto* text = new QLabel("Changes have not been saved. Do you want to save them?", this);
    text->setAlignment(Qt::AlignCenter);
    rows->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto [caption, result] : {std::pair{"Yes", mrYes}, std::pair{"No", mrNo}, std::pair{"Cancel", cl::mrCancel}}) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(caption);
        // A structured binding cannot be captured by its plain name in C++17, so the init-capture
        // copies result into each lambda.
        connect(b, &QPushButton::clicked, this, [this, result = result] { SetModalResult(result); });
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    rows->addLayout(buttons);
}
