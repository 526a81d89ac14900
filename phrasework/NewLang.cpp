#include "NewLang.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNewLangForm::TNewLangForm(QWidget* parent) : cl::TForm(parent) {
    setObjectName("NewLangForm");
    setWindowTitle("Create New Language");
    Position = poDesktopCenter;
    SetClientSize(509, 133);
    auto* label = new QLabel("Enter new language name:", this);
    LangName = new QLineEdit(this);
    LangName->setObjectName("LangName");
    auto* hint = new QLabel("(Use the name as it would appear in the new language (e.g. UPPERCASE)", this);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("OK");
    ok->setDefault(true);  // Enter in the name field answers OK
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("Cancel");
    connect(ok, &QPushButton::clicked, this, [this] { SetModalResult(cl::mrOk); });
    connect(cancel, &QPushButton::clicked, this, [this] { SetModalResult(cl::mrCancel); });

    auto* rows = new QVBoxLayout(this);
    auto* name_row = new QHBoxLayout;
    name_row->addWidget(label);
    name_row->addWidget(LangName, 1);
    rows->addLayout(name_row);
    rows->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    rows->addLayout(buttons);
}
