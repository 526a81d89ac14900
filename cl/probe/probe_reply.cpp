// Probe commands of the reply reader, user records, sizes, control widths
// and picture adjustment.
#include "core/records.h"
#include "core/reply.h"
#include "core/sizes.h"
#include "core/main_calls.h"
#include "forms/layout.h"
#include "forms/picture.h"
#include "forms/qtext.h"
#include "forms/window_kit.h"
#include "probe/probe.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string ReadAll() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// The widgets want an application; headless unless the caller chose a platform.
QApplication& App() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "mivra-probe";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// success < REPLY: true, or false and the failure text.
int probe_success(int, char**) {
    std::string reply = ReadAll();
    bool ok = cl::Success(reply);
    std::printf("%s\n", ok ? "true" : "false");
    if (!ok) std::printf("%s\n", reply.c_str());
    return 0;
}
PROBE_COMMAND("success", "success < REPLY", probe_success);

// special < REPLY: whether it was a special reply, then the queued notices.
int probe_special(int, char**) {
    bool special = cl::IsSpecialMessage(ReadAll());
    std::printf("%s\n", special ? "true" : "false");
    for (const auto& n : cl::TMain_Menu::Notices()) std::printf("%s\n", n.text.c_str());
    const auto& login = cl::TLogin::self();
    if (login.UpgradeQuestionPending) std::printf("%s\n", login.UpgradeMessage.c_str());
    return 0;
}
PROBE_COMMAND("special", "special < REPLY", probe_special);

// parseuser HID:UID:DISPLAY: hid, uid and display.
int probe_parseuser(int argc, char** argv) {
    if (argc < 2) return 1;
    cl::user u = cl::ParseUser(argv[1]);
    std::printf("%d %d %s\n", u.hid, u.uid, u.display.c_str());
    return 0;
}
PROBE_COMMAND("parseuser", "parseuser HID:UID:DISPLAY", probe_parseuser);

int probe_bytes(int argc, char** argv) {
    if (argc < 2) return 1;
    std::printf("%s\n", cl::lib_bytes_string(std::atoll(argv[1])).c_str());
    return 0;
}
PROBE_COMMAND("bytes", "bytes COUNT", probe_bytes);

// buttonwidth CAPTION: the fitted width of a button in the forms' default font.
int probe_buttonwidth(int argc, char** argv) {
    if (argc < 2) return 1;
    App();
    cl::IButton button;
    cl::SetCaption(&button, argv[1]);
    std::printf("%d\n", cl::ButtonWidth(&button));
    return 0;
}
PROBE_COMMAND("buttonwidth", "buttonwidth CAPTION", probe_buttonwidth);

// combowidth [ITEM...]: the fitted width of a combo box holding the items.
int probe_combowidth(int argc, char** argv) {
    App();
    cl::IComboBox combo;
    for (int i = 1; i < argc; i++) combo.addItem(cl::QStr(argv[i]));
    std::printf("%d\n", cl::ComboBoxWidth(&combo));
    return 0;
}
PROBE_COMMAND("combowidth", "combowidth [ITEM...]", probe_combowidth);

// adjust VALUE PERCENT: a grey pixel of that value adjusted on every channel.
int probe_adjust(int argc, char** argv) {
    if (argc < 3) return 1;
    int v = std::atoi(argv[1]);
    int p = std::atoi(argv[2]);
    QImage img(1, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(v, v, v));
    cl::AdjustPicture(img, p, p, p);
    std::printf("%d\n", qRed(img.pixel(0, 0)));
    return 0;
}
PROBE_COMMAND("adjust", "adjust VALUE PERCENT", probe_adjust);

}  // namespace
