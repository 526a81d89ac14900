// The dialog that asks for the name of a new language.
#pragma once

#include "forms/form.h"

class QLineEdit;

class TNewLangForm : public cl::TForm {
    Q_OBJECT
public:
    explicit TNewLangForm(QWidget* parent = nullptr);
    QLineEdit* LangName;
};
