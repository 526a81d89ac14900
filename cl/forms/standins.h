// Stand-ins in the forms layer for client modules that have not landed yet:
// each gives the least the foundation needs, and its comment names the
// module that replaces it.
#pragma once

#include "forms/control.h"

#include <QCheckBox>
#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <string>
#include <vector>

namespace cl {

// ---- Until the control package lands: the client's own controls as thin
// subclasses of their Qt widgets, in the forms' default font; Caption, Font,
// Left, Width and Anchors are the seam's (forms/control.h).
template <class Base>
class SeamControl : public Base {
public:
    explicit SeamControl(QWidget* parent = nullptr) : Base(parent) { this->setFont(DefaultFormFont()); }
};

class IButton : public SeamControl<QPushButton> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
};
class ICheckBox : public SeamControl<QCheckBox> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
};
class IRadioButton : public SeamControl<QRadioButton> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
};
class ILabel : public SeamControl<QLabel> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
};
class IStaticText : public SeamControl<QLabel> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
};
class IComboBox : public SeamControl<QComboBox> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
    // The owner-drawn item height; 0 takes the font's line height.
    int ItemHeight = 0;
    bool MyOwnerDraw = false;
    void SetMyOwnerDraw(bool on) { MyOwnerDraw = on; }
};
class IMemo : public SeamControl<QPlainTextEdit> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
};
class IListBox : public SeamControl<QListWidget> {
    Q_OBJECT
public:
    using SeamControl::SeamControl;
    bool HideSelection = false;
};

// The control package's picture: an image, a flag (1 at creation; 0 keeps
// an owner-drawn list from drawing it behind selected rows) and an integer.
struct DPicture {
    QImage image;
    unsigned char flag = 1;
    int value = 0;
};

// ---- Until the login window lands: its tray image list, four built-in
// images (icon files may replace them).
std::vector<QIcon>& TrayImages();
// The colour of built-in tray image n (tests tell a replaced image by it).
QColor TrayBuiltInColour(int n);
// Puts the built-in images back (tests).
void TrayImagesReset();
// The start-up order of the icons: program start loads the application
// icon, the login window's creation the tray icons.
void StartUpIcons();

// ---- Until the foundation's dialogs land: the system save dialog with its
// overwrite prompt (or the test's modal hook); a missing folder is offered
// to be made. Empty when cancelled.
std::string MySaveDialog(QWidget* owner, const std::string& suggested, const std::string& extension);

}  // namespace cl
