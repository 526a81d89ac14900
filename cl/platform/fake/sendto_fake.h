// Send-to entries a test sets: links while no other instance is said to be
// linked, and records every call and list.
#pragma once

#include "core/sendto.h"

#include <string>
#include <vector>

namespace cl::platform {

class FakeSendTo : public SendTo {
public:
    bool other_linked = false;  // another instance holds the entries
    bool linked = false;
    std::vector<std::string> calls;  // "link", "unlink", "list N"
    std::vector<SendToList> lists;
    bool link() override {
        calls.push_back("link");
        if (other_linked) return false;
        return linked = true;
    }
    void unlink() override {
        calls.push_back("unlink");
        linked = false;
    }
    void set_list(const SendToList& list) override {
        calls.push_back("list " + std::to_string(list.entries.size()));
        lists.push_back(list);
    }
    bool read_list(SendToList& list) override {
        if (!linked || lists.empty()) return false;
        list = lists.back();
        return true;
    }
};

}  // namespace cl::platform
