// The client's own icons (the application icon from "main.ico", tray icons
// "icon<n>.ico" replacing built-in images) and saving data through the save
// dialog. Shipped files are looked for in the data folder first, then in the
// program folder.
#pragma once

#include <QColor>
#include <QIcon>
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
// The login window's tray image list, twelve built-in images of one colour
// each (icon files may replace them).
std::vector<QIcon>& TrayImages();
// The colour of built-in tray image n (tests tell a replaced image by it).
QColor TrayBuiltInColour(int n);
// Puts the built-in images back (tests).
void TrayImagesReset();
// The start-up order of the icons: program start loads the application
// icon, the login window's creation the tray icons.
void StartUpIcons();
// Asks for a path (the suggestion without ':' and '\') and saves the data there.
void SaveData(QWidget* owner, const std::string& suggested, const std::string& data);

}  // namespace cl
