// The captions of the shared popup's entries, as the popup tests compare them.
#pragma once

#include "forms/popup.h"

#include <string>
#include <vector>

namespace cltest {

// Captions of a menu level; a parent entry as "caption>" followed by its
// children and "<"; a checked entry ends in " [x]".
inline std::vector<std::string> Captions(const std::vector<cl::MMenuItem*>& items) {
    std::vector<std::string> out;
    for (cl::MMenuItem* m : items) {
        if (m->menu()) {
            out.push_back(m->Caption() + ">");
            auto sub = Captions(m->Items());
            out.insert(out.end(), sub.begin(), sub.end());
            out.push_back("<");
        } else {
            out.push_back(m->Caption() + (m->isChecked() ? " [x]" : ""));
        }
    }
    return out;
}
inline std::vector<std::string> Top() { return Captions(cl::MenuItems(cl::SharedPopupMenu())); }

}  // namespace cltest
