#include "core/controller.h"

#include "core/lang.h"
#include "core/reply.h"
#include "core/trace.h"

#include <cstdlib>
#include <vector>

namespace cl {

namespace {
controller_values& values() {
    static controller_values v;
    return v;
}

}  // namespace

std::vector<std::string> SplitColons(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find(':', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

controller_values& Controller() { return values(); }

bool showing_modal = false;

void ControllerReset() { values() = controller_values{}; }

void ControllerClearLogin() {
    controller_values& c = values();
    c.categories_from_server = false;
    c.groups_locked = false;
    c.ser.group_search = true;
    c.uf_start = false;
}

user& OwnUser() { return values().own_user; }
int MainHostId() { return values().main_hid; }
void SetMainHostId(int hid) { values().main_hid = hid; }
long long AttachmentSizeLimit() { return values().ser.max_attachment; }
void SetAttachmentSizeLimit(long long bytes) { values().ser.max_attachment = bytes; }

namespace TMain {
bool IsMe(const user& u) { return SameUser(values().own_user, u); }
FeatureCaps& Features() { return values().ser.features; }
std::string& language() { return values().language; }
std::function<void(bool show)>& TaskBarPrefChangedHook() {
    static std::function<void(bool)> hook;
    return hook;
}
void TaskBarPrefChanged(bool show) {
    if (TaskBarPrefChangedHook()) TaskBarPrefChangedHook()(show);
}
}  // namespace TMain

std::string& Strip(std::string& text, const std::string& chars) {
    size_t out = 0;
    for (char c : text)
        if (chars.find(c) == std::string::npos) text[out++] = c;
    text.resize(out);
    return text;
}

}  // namespace cl
