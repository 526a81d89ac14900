// The administration window against a real server: what its tests share.
#pragma once

#include "controller_env.h"
#include "forms/modal.h"
#include "ui/admin/MivraMainConfig.h"

#include <functional>

namespace cltest {

class AdminOnServer : public ControllerOnServer {
protected:
    void TearDown() override {
        cl::ui::TMainConfig::RequestSeen() = nullptr;
        cl::SetModalHook(nullptr);
        cl::ui::FreeMainConfig();
        ControllerOnServer::TearDown();
    }
    // True once the window took the reply to what ask sent.
    bool Await(cl::ui::TMainConfig* w, const std::function<void()>& ask) {
        int before = w->replies;
        ask();
        return nettest::pump_until([&] { return w->replies > before; }, 20000);
    }
};

}  // namespace cltest
