// The base form of the group-related windows: the four standard menus,
// rebuilt at every activation, a debug log line that names the window's
// class, and the hooks the controller calls when it registers or closes one.
#pragma once

#include "DComponents/TIForm.h"

#include <QMenu>
#include <QMenuBar>
#include <string>

namespace cl::ui {

class TMivraForm : public TIForm {
    Q_OBJECT
public:
    explicit TMivraForm(QWidget* parent = nullptr);

    QMenuBar* MainMenu1;
    QMenu *File1, *Edit1, *Windows1, *Help1;

    // A debug line "Class:text", the class without its namespace.
    void log(const std::string& text);
    void FormActivate();
    // The menu bar's font and the four menus' translated captions.
    void MenuLang();

    // The controller's once-only call at registration, before the window shows.
    virtual void OpenStuff();
    // Before every close the controller performs; allow = 0 keeps the window open.
    virtual void CloseStuff(int& allow);
    // Extension points that nothing calls.
    virtual void InitStuff();
    virtual void DeleteStuff();

    // The system menu's close goes through the controller; a refusal keeps the window open.
    void reject() override;
};

}  // namespace cl::ui
