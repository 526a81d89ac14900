// The notification area through QSystemTrayIcon (the freedesktop tray or a
// status-notifier host). One QSystemTrayIcon per icon id; its activations
// become the click types of core/tray.h.
#include "core/log.h"
#include "platform/qtext.h"
#include "platform/tray_pictures.h"
#include "platform/x11/x11.h"

#include <QSystemTrayIcon>
#include <map>
#include <memory>

namespace cl::platform {

namespace {

std::function<QIcon(int)>& pictures() {
    static std::function<QIcon(int)> f;
    return f;
}

class X11Tray : public Tray {
public:
    bool create(std::function<void(int)> on_event) override {
        on_event_ = std::move(on_event);
        return true;
    }
    bool add(int id, int image, const std::string& tip) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
        auto& icon = icons_[id];
        if (!icon) {
            icon = std::make_unique<QSystemTrayIcon>();
            QObject::connect(icon.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason r) {
                activated(r);
            });
        }
        fill(*icon, image, tip);
        icon->show();
        return true;
    }
    bool modify(int id, int image, const std::string& tip) override {
        auto it = icons_.find(id);
        if (it == icons_.end() || !it->second->isVisible()) return false;
        fill(*it->second, image, tip);
        return true;
    }
    bool remove(int id) override { return icons_.erase(id) > 0; }
    void destroy() override {
        icons_.clear();
        on_event_ = nullptr;
    }

private:
    static void fill(QSystemTrayIcon& icon, int image, const std::string& tip) {
        if (pictures()) icon.setIcon(pictures()(image));
        icon.setToolTip(QStr(tip));
    }
    void activated(QSystemTrayIcon::ActivationReason r) {
        if (!on_event_) return;
        // Qt reports no right double click; a left click comes as Trigger.
        switch (r) {
            case QSystemTrayIcon::Trigger: on_event_(kTrayLeftDown); break;
            case QSystemTrayIcon::Context: on_event_(kTrayRightDown); break;
            case QSystemTrayIcon::DoubleClick: on_event_(kTrayLeftDouble); break;
            default: break;
        }
    }
    std::function<void(int)> on_event_;
    std::map<int, std::unique_ptr<QSystemTrayIcon>> icons_;
};

}  // namespace

void set_tray_pictures(std::function<QIcon(int)> f) { pictures() = std::move(f); }

Tray& x11_tray() {
    static X11Tray system;
    return system;
}

}  // namespace cl::platform
