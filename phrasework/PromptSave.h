// The question whether to save changes before they are dropped.
#pragma once

#include "forms/form.h"

// The class library's modal results of the Yes and No buttons.
constexpr int mrYes = 6;
constexpr int mrNo = 7;

class TPromptSaveForm : public cl::TForm {
    Q_OBJECT
public:
    explicit TPromptSaveForm(QWidget* parent = nullptr);
};
