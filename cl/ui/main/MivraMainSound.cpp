// The controller's alert sounds, through the desktop's player.
#include "ui/main/MivraMain.h"

#include "core/idle.h"
#include "core/files.h"
#include "core/local_prefs.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/sound.h"
#include "core/main_calls.h"
#include "core/trace.h"
#include "forms/window_kit.h"

namespace cl::TMain {

namespace {

// Returns a copy, with the default choices when no preferences block exists, so callers need no
// null test.
local_prefs SoundChoices() {
    const local_prefs* block = TMain_Menu::LocalPrefsBlock();
    return block ? *block : local_prefs{};
}

// A bare name is a file of the data folder, else one shipped beside the program.
std::string SoundPath(const std::string& file) {
    // "a/b.wav" is used as it stands. When a bare name is found in neither place the data folder's
    // path is returned, and playing it fails into the beep.
    if (file.find('/') != std::string::npos) return file;
    std::string own = FilePath(file);
    if (lib_exists(own.c_str())) return own;
    std::string shipped = AddPath(file);
    return lib_exists(shipped.c_str()) ? shipped : own;
}

}  // namespace

void MyPlaySound(const std::string& file) {
    CL_FN("TMain::MyPlaySound");
    LogInfo("*** BEEP ***");
    platform::Sound& sound = platform::sound();
    if (file.empty() || !sound.play_file(SoundPath(file))) sound.beep();
}

void MyBeep() {
    CL_FN("TMain::MyBeep");
    LogInfo("MyBeep()");
    const local_prefs p = SoundChoices();
    // An empty name makes MyPlaySound beep without trying a file.
    MyPlaySound(p.beep_speaker ? std::string() : p.sound_file);
}

// forced skips only the idle test: with play_sound off, even a forced call stays silent.
void TryPlaySound(bool forced) {
    CL_FN("TMain::TryPlaySound");
    const local_prefs p = SoundChoices();
    if (!p.play_sound) return;
    if (!forced && TMain_Menu::IsIdle() && !p.sound_when_idle) return;
    MyBeep();
}

}  // namespace cl::TMain
