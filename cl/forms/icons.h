// The client's own icons (the application icon from "main.ico", tray icons
// "icon<n>.ico" replacing built-in images) and saving data through the save
// dialog. Shipped files are looked for in the data folder first, then in the
// program folder.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

namespace cl {

// The icon of the file, or none when it is missing, damaged or empty.
std::unique_ptr<QIcon> LoadIcon(const std::string& path);
void LoadAppIcon(const std::string& path);
void SetWindowIcon(QWidget* window);
// false: the application icon; true: the tray icons.
void LoadIcons(bool tray);
// The shipped file's path: in the data folder when it is there, else in the program folder.
std::string ShippedFile(const std::string& name);
// The application icon's two sizes; null icons before LoadAppIcon found one.
const QIcon& AppIconLarge();
const QIcon& AppIconSmall();
// A picture built into the program, drawn from its SVG source at build time:
// every size of NAME in the resources (NAME-SIZE.png); a null icon when
// there is none.
QIcon BuiltInIcon(const std::string& name);
// One size of it ("16", "16x13"); a null image when there is none.
QImage BuiltInPicture(const std::string& name, const std::string& size);
// The login window's tray image list, twelve built-in pictures (icon files
// may replace them).
std::vector<QIcon>& TrayImages();
// The colour that built-in tray picture n shows the state by: its face, and
// so its middle pixel (tests tell a replaced image by it).
QColor TrayBuiltInColour(int n);
// Puts the built-in images back (tests).
void TrayImagesReset();
// The start-up order of the icons: program start loads the application
// icon, the login window's creation the tray icons.
void StartUpIcons();
// Asks for a path (the suggestion without ':' and '\') and saves the data there.
void SaveData(QWidget* owner, const std::string& suggested, const std::string& data);

}  // namespace cl
