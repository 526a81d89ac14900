// The freedesktop.org Trash through Qt: the file goes to the Trash of its
// file system (the home one, or the volume's own), with its restore record.
#include "core/trash.h"
#include "platform/x11/x11.h"

#include <QFile>
#include <QString>

namespace cl::platform {

namespace {

class SystemTrash : public Trash {
public:
    bool move_to_trash(const std::string& path) override {
        return QFile::moveToTrash(QString::fromLocal8Bit(path.data(), static_cast<qsizetype>(path.size())));
    }
};

}  // namespace

Trash& x11_trash() {
    static SystemTrash system;
    return system;
}

}  // namespace cl::platform
