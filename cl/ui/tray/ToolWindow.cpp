// Stand-in until the quick-message window's frame, placement and docking
// land: the controls in a plain column, shown and hidden, the dock flag only
// recorded. The frame's own file replaces this one whole.
#include "ui/tray/ToolWindow.h"

#include "core/lang.h"
#include "core/prefs.h"
#include "forms/wutil.h"
#include "ui/main/MivraMainMenu.h"

#include <QVBoxLayout>

namespace cl::ui {

namespace {
TDToolWindow* the_window = nullptr;

template <class T>
T* Made(QWidget* parent, const char* name, const char* caption = nullptr) {
    T* c = new T(parent);
    c->setObjectName(name);
    if constexpr (std::is_base_of_v<QAbstractButton, T>)
        if (caption) c->setText(QString::fromStdString(alang_get(caption)));
    return c;
}
}  // namespace

TDToolWindow::TDToolWindow(QWidget* parent) : TIForm(parent) {
    setObjectName("DToolWindow");
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(297, 255);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    Panel1 = Made<IPanel>(this, "Panel1");
    auto* lists = new QVBoxLayout(Panel1);
    lists->setContentsMargins(0, 0, 0, 0);
    friends = Made<IListBox>(Panel1, "friends");
    CheckboxFriendsPanel = Made<IPanel>(Panel1, "CheckboxFriendsPanel");
    OnlineCheckbox = Made<ICheckBox>(CheckboxFriendsPanel, "OnlineCheckbox", "Online friends only");
    RecentCheckbox = Made<ICheckBox>(CheckboxFriendsPanel, "RecentCheckbox", "Recently contacted only");
    RecentCheckbox->move(0, 17);
    CheckboxFriendsPanel->setFixedHeight(34);
    CheckboxWindowPanel = Made<IPanel>(Panel1, "CheckboxWindowPanel");
    KeepOnTop = Made<ICheckBox>(CheckboxWindowPanel, "KeepOnTop", "Keep this window on top");
    DockToDesktop = Made<ICheckBox>(CheckboxWindowPanel, "DockToDesktop", "Dock to desktop");
    DockToDesktop->move(0, 17);
    CheckboxWindowPanel->setFixedHeight(34);
    for (QWidget* c : {static_cast<QWidget*>(friends), static_cast<QWidget*>(CheckboxFriendsPanel),
                       static_cast<QWidget*>(CheckboxWindowPanel)})
        lists->addWidget(c);
    ButtonPanel = Made<IPanel>(this, "ButtonPanel");
    ButtonPanel->setFixedHeight(21);
    Panel2 = Made<IPanel>(ButtonPanel, "Panel2");
    Panel2->setGeometry(0, 0, 277, 21);
    NewMessageButton = Made<IButton>(Panel2, "NewMessageButton", "New Message");
    NewMessageButton->setGeometry(0, 0, 97, 21);
    MenuButton = Made<IButton>(Panel2, "MenuButton", "Main");
    MenuButton->setGeometry(105, 0, 49, 21);
    PaintBoxPanel = Made<IPanel>(ButtonPanel, "PaintBoxPanel");
    PaintBoxPanel->setGeometry(277, 0, 12, 21);
    PaintBox1 = Made<QWidget>(PaintBoxPanel, "PaintBox1");
    PaintBox1->setGeometry(0, 0, 12, 10);
    PaintBox2 = Made<QWidget>(PaintBoxPanel, "PaintBox2");
    PaintBox2->setGeometry(0, 10, 12, 11);
    column->addWidget(Panel1);
    column->addWidget(ButtonPanel);
    BuildOptions();
    ConnectOptionControls();
}

TDToolWindow::~TDToolWindow() {
    if (the_window == this) the_window = nullptr;
}

void TDToolWindow::SetOn(bool value) {
    on = value;
    if (value) {
        CheckPrefsFetch();
        CheckPrefs();
    } else {
        DockCheck(false);
    }
    changing++;
    setVisible(value);
    changing--;
}

void TDToolWindow::MakeVisible() {
    if (!isVisible()) SetOn(true);
    raise();
}

void TDToolWindow::FlipShow() { IsShowing() ? SetOn(false) : MakeVisible(); }
bool TDToolWindow::IsShowing() { return isVisible(); }

void TDToolWindow::InitNow() {
    std::uint8_t& show = Main_Menu()->LocalPrefs.tool_show;
    if (show == 2) show = Prefs().default_show_quick_message_window ? 1 : 0;
    SetOn(show != 0);
}

void TDToolWindow::Logout() { SetOn(false); }
void TDToolWindow::EverySecond() {}
void TDToolWindow::SavePrefs() {}
void TDToolWindow::DoLang(int) {}
void TDToolWindow::DockCheck(bool dock) { docked = dock; }

TDToolWindow* DToolWindow() {
    if (!the_window) the_window = new TDToolWindow();
    return the_window;
}

bool DToolWindowExists() { return the_window != nullptr; }

}  // namespace cl::ui
