// The address goes to xdg-open as one argv element, never through a shell;
// Qt starts it detached, so no child is left to reap.
#include "core/shell_exec.h"
#include "platform/x11/x11.h"

#include <QProcess>
#include <QString>

namespace cl::platform {

namespace {

class SystemShell : public Shell {
public:
    bool open(const std::string& address) override {
        // Qt turns the argument back into the system's 8-bit form, so the same decoding keeps its bytes.
        return QProcess::startDetached(QStringLiteral("xdg-open"),
                                       {QString::fromLocal8Bit(address.data(), static_cast<qsizetype>(address.size()))});
    }
};

}  // namespace

Shell& x11_shell() {
    static SystemShell system;
    return system;
}

}  // namespace cl::platform
