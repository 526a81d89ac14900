#include "forms/icons.h"

#include "core/attachments.h"
#include "core/files.h"
#include "core/lang.h"
#include "core/text.h"
#include "core/log.h"
#include "core/sizes.h"
#include "core/main_calls.h"
#include "forms/window_kit.h"
#include "core/textconv.h"
#include "core/trace.h"
#include "forms/dialogs.h"
#include "forms/qtext.h"
#include "core/folders.h"
#include "core/install.h"
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QDir>
#include <filesystem>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStyle>

namespace cl {

namespace {
QIcon& large_icon() {
    static QIcon i;
    return i;
}
QIcon& small_icon() {
    static QIcon i;
    return i;
}
}  // namespace

const QIcon& AppIconLarge() { return large_icon(); }
const QIcon& AppIconSmall() { return small_icon(); }

std::unique_ptr<QIcon> LoadIcon(const std::string& path) {
    CL_FN_HERE();
    if (!lib_exists(path.c_str())) return nullptr;
    auto icon = std::make_unique<QIcon>();
    QImageReader reader(QStr(path));
    // Every image of the file: an icon file holds one per size.
    do {
        QImage img = reader.read();
        if (img.isNull()) break;
        icon->addPixmap(QPixmap::fromImage(img));
    } while (reader.jumpToNextImage());
    if (icon->isNull() || icon->availableSizes().isEmpty()) return nullptr;
    return icon;
}

namespace {
// The program's icon in the user's icon theme: each size of the theme drawn
// from the icon file's nearest picture, and the drawn SVG as its scalable one.
bool WriteThemeIcon(const std::string& icon_file, const std::string& theme, const std::string& name) {
    CL_FN_HERE();
    // Pictures only (no pixmaps): the start-up entry is written before the application exists.
    std::vector<QImage> images;
    QImageReader reader(QStr(icon_file));
    do {
        QImage img = reader.read();
        if (img.isNull()) break;
        images.push_back(img);
    } while (reader.jumpToNextImage());
    if (images.empty()) return false;
    // The smallest picture at least that size, else the largest.
    auto nearest = [&images](int size) {
        const QImage* best = nullptr;
        for (const QImage& i : images)
            if (i.width() >= size && (!best || i.width() < best->width())) best = &i;
        if (!best)
            for (const QImage& i : images)
                if (!best || i.width() > best->width()) best = &i;
        return *best;
    };
    auto put = [](const std::string& folder, const std::string& file, const QByteArray& bytes) {
        if (!QDir().mkpath(QStr(folder))) return false;
        const std::string path = folder + file;
        return SaveFile(path, std::string(bytes.constData(), static_cast<size_t>(bytes.size()))) &&
               ::chmod(path.c_str(), 0644) == 0;
    };
    for (int size : kThemeIconSizes) {
        QImage image = nearest(size);
        if (image.size() != QSize(size, size))
            image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        const std::string folder = theme + std::to_string(size) + "x" + std::to_string(size) + "/apps/";
        if (image.isNull() || !image.save(&out, "PNG") || !put(folder, name + ".png", png)) {
            LogError("The icon of %d pixels could not be written to %s", size, folder.c_str());
            return false;
        }
    }
    QFile svg(":/icons/main.svg");
    if (!svg.open(QIODevice::ReadOnly) || !put(theme + "scalable/apps/", name + ".svg", svg.readAll())) {
        LogError("The scalable icon could not be written to %s", theme.c_str());
        return false;
    }
    return true;
}
const bool theme_icon_writer_set = (SetThemeIconWriter(&WriteThemeIcon), true);
}  // namespace

void LoadAppIcon(const std::string& path) {
    CL_FN_HERE();
    int system_width = qApp ? qApp->style()->pixelMetric(QStyle::PM_LargeIconSize) : 32;
    LogDebug("width=%d", large_icon().isNull() ? 0 : large_icon().actualSize(QSize(system_width, system_width)).width());
    LogDebug("iw=%d", system_width);
    large_icon() = QIcon();
    small_icon() = QIcon();
    if (!lib_exists(path.c_str())) return;
    auto icon = LoadIcon(path);
    if (!icon) return;
    large_icon() = QIcon(icon->pixmap(QSize(32, 32)));
    small_icon() = QIcon(icon->pixmap(QSize(16, 16)));
    LogError("large=%p small=%p", reinterpret_cast<void*>(large_icon().cacheKey()),
             reinterpret_cast<void*>(small_icon().cacheKey()));
    QApplication::setWindowIcon(small_icon());
}

void SetWindowIcon(QWidget* window) {
    CL_FN_HERE();
    if (!window || (large_icon().isNull() && small_icon().isNull())) return;
    QIcon both;
    for (const QIcon* i : {&large_icon(), &small_icon()})
        if (!i->isNull())
            for (const QSize& s : i->availableSizes()) both.addPixmap(i->pixmap(s));
    window->setWindowIcon(both);
}

std::string ShippedFile(const std::string& name) {
    CL_FN_HERE();
    std::string in_data = PathFile(name);
    if (lib_exists(in_data.c_str())) return in_data;
    return platform::folders().program() + name;
}

void LoadIcons(bool tray) {
    CL_FN_HERE();
    if (!tray) {
        LoadAppIcon(ShippedFile("main.ico"));
        return;
    }
    std::vector<QIcon>& images = TrayImages();
    for (size_t n = 0; n < images.size(); n++) {
        auto icon = LoadIcon(ShippedFile("icon" + std::to_string(n) + ".ico"));
        if (icon) images[n] = *icon;
    }
}

void SaveData(QWidget* owner, const std::string& suggested, const std::string& data) {
    CL_FN_HERE();
    LogDebug("SaveData ");
    // The suggestion is a name from outside (a title): its last component only.
    std::string path = MySaveDialog(owner, SafeAttachmentName(RemoveChars(suggested, ":\\")), "");
    if (path.empty()) {
        LogDebug("SaveData canceled");
        return;
    }
    LogDebug("Opened save dialog");
    // A new file in the chosen folder, " (2)" ... when the name is taken: never over one.
    const std::filesystem::path chosen(path);
    lib_mkdir(path.c_str());  // the folder the dialog was told to create
    std::string made;
    if (!SaveNewFile(chosen.parent_path().string(), chosen.filename().string(), data, made)) {
        LogError("Failed to save file (%s)", path.c_str());
        TMain_Menu::AddOKMessage(alang_get("Failed to Save File"), LangAnsiStringf("Can not write to %s", path.c_str()),
                                 false, true);
        return;
    }
    LogStep("Success save file (%s)", made.c_str());
    LogDebug("Done Save Data");
}

namespace {
constexpr int kTrayImageCount = 12;

std::vector<QIcon> BuiltInTrayImages() {
    std::vector<QIcon> images;
    for (int n = 0; n < kTrayImageCount; n++) images.push_back(BuiltInIcon("tray" + std::to_string(n)));
    return images;
}
}  // namespace

QIcon BuiltInIcon(const std::string& name) {
    QIcon icon;
    const QString prefix = QStr(name) + "-";
    for (const QString& file : QDir(":/icons").entryList({prefix + "*.png"}, QDir::Files))
        icon.addFile(":/icons/" + file);
    return icon;
}

QImage BuiltInPicture(const std::string& name, const std::string& size) {
    return QImage(QStr(":/icons/" + name + "-" + size + ".png")).convertToFormat(QImage::Format_ARGB32);
}

QColor TrayBuiltInColour(int n) {
    CL_FN_HERE();
    // The face of each tray picture (cl/icons/svg/trayN.svg): 0 online, 1
    // connection lost, 2 nobody logged in, 3 and 4 logging in, 5 and 8 the
    // new-message frames, 9 away, 10 appearing offline, 11 not available for
    // support; 6 and 7 serve no state.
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

}  // namespace cl
