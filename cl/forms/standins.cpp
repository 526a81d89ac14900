// Stand-ins of the forms layer (see standins.h).
#include "forms/standins.h"

#include <QPointer>

#include <QAction>
#include <QKeySequence>
#include <QShortcut>

#include "core/standins.h"
#include "core/controller.h"
#include "core/prefs.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/icons.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "core/folders.h"
#include "core/lang.h"
#include "core/message_display.h"
#include "core/log.h"
#include "core/standins_looks.h"
#include "DComponents/TIForm.h"
#include "net/MivraConsManager.h"
#include "net/connection_state.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QApplication>
#include <memory>
#include <tuple>

namespace cl {

// ---- Until the login window lands.

namespace {
constexpr int kTrayImageCount = 12;

std::vector<QIcon> BuiltInTrayImages() {
    std::vector<QIcon> images;
    for (int n = 0; n < kTrayImageCount; n++) {
        QImage img(16, 16, QImage::Format_ARGB32);
        img.fill(TrayBuiltInColour(n));
        images.emplace_back(QPixmap::fromImage(img));
    }
    return images;
}
}  // namespace

QColor TrayBuiltInColour(int n) {
    CL_FN_HERE();
    // One colour per tray picture: 0 online, 1 connection lost, 2 nobody logged
    // in, 3 and 4 logging in, 5 and 8 the new-message frames, 9 away, 10
    // appearing offline, 11 not available for support.
    static const QColor colours[kTrayImageCount] = {Qt::green,   Qt::yellow,    Qt::gray,     Qt::blue,
                                                    Qt::darkBlue, Qt::cyan,     Qt::darkYellow, Qt::darkGray,
                                                    Qt::red,     Qt::darkGreen, Qt::darkCyan, Qt::magenta};
    return n >= 0 && n < kTrayImageCount ? colours[n] : QColor(Qt::black);
}

std::vector<QIcon>& TrayImages() {
    CL_FN_HERE();
    static std::vector<QIcon> images = BuiltInTrayImages();
    return images;
}

void TrayImagesReset() {
    CL_FN_HERE();
    TrayImages() = BuiltInTrayImages();
}

void StartUpIcons() {
    CL_FN_HERE();
    LoadIcons(false);
    LoadIcons(true);
}

// ---- Until the preferences window lands.

namespace {
bool preferences_form_exists = false;
}

bool PreferencesFormExists() { return preferences_form_exists; }
void SetPreferencesFormExists(bool exists) { preferences_form_exists = exists; }
PreferencesFontsType& PreferencesFonts() {
    static PreferencesFontsType fonts;
    return fonts;
}

// ---- Until the find dialog lands.

void SetDefaultsGeometryFrom(const QWidget* main, const QWidget* message_from) {
    CL_FN_HERE();
    TRect area = GetDesktopDimensions();
    prefs_geometry& g = DefaultsGeometry();
    g.left = area.Left;
    g.top = area.Top;
    g.right = area.Right;
    g.bottom = area.Bottom;
    g.main_width = main->width();
    g.main_height = main->height();
    g.message_from_height = message_from ? message_from->height() : 0;
}

// What the controller asks of windows that are still stand-ins.
std::vector<std::string>& WindowCalls() {
    static std::vector<std::string> calls;
    return calls;
}
// ==== end

}  // namespace cl

// ==== Stand-ins for the controller and the main window that the
// login window's sequence calls.

namespace cl {

namespace TMain {

void RestoreApplication() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isMinimized()) w->showNormal();
}
}  // namespace TMain


}  // namespace cl

// ==== Stand-ins for the main window and the message cache.
namespace cl {
namespace TMain_Menu {
bool signing_off = false;
}  // namespace TMain_Menu
}  // namespace cl
// ==== end of the block
// ==== Stand-ins (2).
namespace cl::TMain_Menu {
}  // namespace cl::TMain_Menu
namespace cl {
bool shown_transcript_message = false;
}  // namespace cl
// ==== end of the stand-ins (2)

