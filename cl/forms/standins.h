// Stand-ins in the forms layer for client modules that have not landed yet:
// each gives the least the foundation needs, and its comment names the
// module that replaces it.
#pragma once

#include "DComponents/DPicture.h"
#include "DComponents/IButton.h"
#include "DComponents/IContainers.h"
#include "DComponents/IControls.h"
#include "DComponents/IListBox.h"
#include "DComponents/IPageControl.h"
#include "DComponents/TIForm.h"
#include "forms/appearance.h"
#include "forms/colorpage.h"
#include "forms/control.h"
#include "forms/fonts.h"
#include "forms/wutil.h"
#include "forms/statusbar.h"
#include "core/local_prefs.h"
#include "core/standins.h"
#include "core/records.h"
#include "forms/find_hooks.h"
#include "forms/form.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <functional>
#include <string>
#include <vector>

namespace cl {

// ---- Until the login window lands: its tray image list, twelve built-in
// images of one colour each (icon files may replace them).
std::vector<QIcon>& TrayImages();
// The colour of built-in tray image n (tests tell a replaced image by it).
QColor TrayBuiltInColour(int n);
// Puts the built-in images back (tests).
void TrayImagesReset();
// The start-up order of the icons: program start loads the application
// icon, the login window's creation the tray icons.
void StartUpIcons();


// ---- Until the preferences window lands: whether its object exists, and
// the choice of its font boxes (FontName, FontSize, FontName2, FontSize2).
bool PreferencesFormExists();
void SetPreferencesFormExists(bool exists);
struct PreferencesFontsType {
    std::string name, name2;
    int size = 0, size2 = 0;
};
PreferencesFontsType& PreferencesFonts();


// ---- Until the main window lands: the default local preferences are
// computed from this window and its message_from panel, on the work area.
void SetDefaultsGeometryFrom(const QWidget* main, const QWidget* message_from);

// ==== Stand-ins for the controller and the main window that the
// login window's sequence calls, each until the module named lands.

// ---- Until the controller's restore lands: minimised windows come back,
// the question goes through the modal hook (else a box).
namespace TMain {
void RestoreApplication();
}  // namespace TMain

// ==== Stand-ins for the controller's windows: what is asked of windows
// still to come is recorded in WindowCalls() as "Name(arguments)", in order.
std::vector<std::string>& WindowCalls();
// ==== end

}  // namespace cl

// ==== Stand-ins for the main window and the message cache, until they land.
namespace cl {
namespace TMain_Menu {
// Until the main window lands: the signing-off flag is kept.
extern bool signing_off;
}  // namespace TMain_Menu
}  // namespace cl
// ==== end of the block
// ==== Stand-ins (2): until the chat windows' focus and the wrapped
// notices land, the controller's calls are recorded (TMain_Menu::Calls()).
namespace cl::TMain_Menu {
}  // namespace cl::TMain_Menu
namespace cl {
// Until the preferences window keeps it: the transcript notice was shown.
extern bool shown_transcript_message;
}  // namespace cl
// ==== end of the stand-ins (2)
