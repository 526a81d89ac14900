// Stand-ins of the forms layer (see standins.h).
#include "forms/standins.h"

#include "core/standins.h"
#include "core/text.h"
#include "core/trace.h"
#include "forms/icons.h"
#include "forms/modal.h"
#include "forms/qtext.h"
#include "core/folders.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>

namespace cl {

// ---- Until the login window lands.

namespace {
constexpr int kTrayImageCount = 4;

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
    static const QColor colours[kTrayImageCount] = {Qt::green, Qt::yellow, Qt::gray, Qt::blue};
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

// ---- Until the foundation's dialogs land.

std::string MySaveDialog(QWidget* owner, const std::string& suggested, const std::string& extension) {
    CL_FN_HERE();
    std::string path;
    if (auto answer = AskModalHook(ModalQuestion{"save", "", suggested, extension})) {
        path = answer->text;
    } else {
        QString filter = extension.empty() ? QString() : QStr("*." + extension);
        path = StdStr(QFileDialog::getSaveFileName(owner, QString(), QStr(suggested), filter));
    }
    if (path.empty()) return path;
    QString folder = QFileInfo(QStr(path)).absolutePath();
    if (!QDir(folder).exists()) {
        std::string text = LangAnsiStringf("The folder (%s) does not exist. Do you want to create it?",
                                           StdStr(folder).c_str());
        bool yes;
        if (auto answer = AskModalHook(ModalQuestion{"question", ProgramName(), text, ""}))
            yes = answer->result == 1;
        else
            yes = QMessageBox::question(owner, QStr(ProgramName()), QStr(text)) == QMessageBox::Yes;
        if (yes) platform::make_private_folder(StdStr(folder));
    }
    return path;
}

}  // namespace cl
