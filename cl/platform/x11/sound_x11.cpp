// Sound files go to paplay (PulseAudio and PipeWire), else aplay (ALSA): the
// file one absolute argv element, never through a shell, so a name cannot
// pass for an option. Qt starts the player detached, so no child is left to
// reap. As the system's player did, only a wave file that opens is played;
// the beep is the X server's bell, over a connection of its own.
#include "core/sound.h"
#include "platform/x11/x11.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cstring>
#include <fstream>
#include <xcb/xcb.h>

namespace cl::platform {

namespace {

bool IsWaveFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12] = {};
    return in.read(head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

class X11Sound : public Sound {
public:
    ~X11Sound() override {
        if (c_) xcb_disconnect(c_);
    }

    bool play_file(const std::string& path) override {
        if (path.empty() || !IsWaveFile(path)) return false;
        const QString file =
            QFileInfo(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())))).absoluteFilePath();
        for (const char* player : {"paplay", "aplay"}) {
            // Program names of the system, ASCII.
            const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(player));
            if (exe.isEmpty()) continue;
            QStringList args;
            if (std::strcmp(player, "aplay") == 0) args << QStringLiteral("-q");
            args << file;
            return QProcess::startDetached(exe, args);
        }
        return false;
    }

    void beep() override {
        if (!tried_) {
            tried_ = true;
            c_ = xcb_connect(nullptr, nullptr);
            if (xcb_connection_has_error(c_)) {
                xcb_disconnect(c_);
                c_ = nullptr;
            }
        }
        if (!c_) return;
        xcb_bell(c_, 0);
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_ = nullptr;
    bool tried_ = false;
};

}  // namespace

Sound& x11_sound() {
    static X11Sound system;
    return system;
}

}  // namespace cl::platform
