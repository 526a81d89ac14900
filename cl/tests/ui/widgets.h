// Helpers of the widget tests: children are found by their objectName (every
// child of a window has one), clicked and typed into through QTest, and
// dialogs are answered through the modal hook (forms/modal.h).
#pragma once

#include "forms/qtext.h"
#include "app.h"
#include "forms/modal.h"

#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace cltest {

// The child of root named name (any depth); nullptr, with a test failure,
// when there is none or more than one.
template <class T = QWidget>
T* Child(QWidget* root, const char* name) {
    // Object names are ASCII identifiers of the code.
    auto found = root->findChildren<T*>(QString::fromLatin1(name));
    if (found.size() != 1) {
        ADD_FAILURE() << found.size() << " children named " << name;
        return nullptr;
    }
    return found.front();
}

inline void Click(QWidget* root, const char* name) {
    if (QWidget* w = Child(root, name)) QTest::mouseClick(w, Qt::LeftButton);
}

inline void Type(QWidget* root, const char* name, const char* text) {
    if (QWidget* w = Child(root, name)) QTest::keyClicks(w, cl::QStr(text));
}

// Answers every modal dialog with answer while it lives, keeping the
// questions asked; the real dialogs come back at its end.
class ModalAnswers {
public:
    explicit ModalAnswers(cl::ModalAnswer answer) {
        cl::SetModalHook([this, answer](const cl::ModalQuestion& q) {
            asked.push_back(q);
            return answer;
        });
    }
    ~ModalAnswers() { cl::SetModalHook(nullptr); }
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;
    std::vector<cl::ModalQuestion> asked;
};

}  // namespace cltest
