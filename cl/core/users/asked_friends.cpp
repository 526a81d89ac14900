#include "core/asked_friends.h"

#include "core/controller.h"
#include "core/files.h"
#include "core/log.h"
#include "core/message_cache.h"
#include "core/paths.h"
#include "core/reply.h"
#include "core/trace.h"

#include <fstream>

namespace cl {

namespace {

std::vector<user> asked_add_friends;
bool asked_add_friends_loaded = false;

constexpr const char* kFileName = "asked_add_friends.txt";
constexpr size_t kLineRoom = 990;  // what a written line may take, its newline included
constexpr size_t kReadRoom = 998;  // what a read line may take

// "hid:uid:global:display:" and the newline within the line room; the
// escaped texts are shortened, never an escape cut in two.
std::string AskedLine(const user& u) {
    std::string line = std::to_string(u.hid) + ":" + std::to_string(u.uid) + ":";
    std::string global = TplEncode(u.global_user_name), display = TplEncode(u.display);
    auto cut = [](std::string& text, size_t room) {
        if (text.size() <= room) return;
        size_t end = room;
        // An escape is two characters: do not keep its backslash alone.
        size_t slashes = 0;
        while (slashes < end && text[end - 1 - slashes] == '\\') slashes++;
        if (slashes % 2 == 1) end--;
        text.resize(end);
    };
    size_t room = kLineRoom - line.size() - 3;  // two ':' and the newline
    cut(global, room);
    cut(display, room - global.size());
    return line + global + ":" + display + ":\n";
}

void LoadAskedAddFriends() {
    std::ifstream in(MessageCacheFile(kFileName), std::ios::binary);
    if (!in) return;
    for (std::string line; std::getline(in, line);) {
        if (line.size() > kReadRoom) line.resize(kReadRoom);
        if (size_t cr = line.find('\r'); cr != std::string::npos) line.resize(cr);
        user u;
        std::string rest = line;
        u.hid = NextIntValueFrom(rest);
        u.uid = NextIntValueFrom(rest);
        u.global_user_name = NextValueFrom(rest);
        u.display = NextValueFrom(rest);
        asked_add_friends.push_back(u);
    }
}

}  // namespace

bool HasAskedAddFriend(const user& u) {
    CL_FN_HERE();
    if (!asked_add_friends_loaded) {
        asked_add_friends_loaded = true;
        LoadAskedAddFriends();
    }
    for (const user& a : asked_add_friends)
        if (SameUser(a, u)) return true;
    return false;
}

void SetAskedAddFriend(const user& u) {
    CL_FN_HERE();
    asked_add_friends.push_back(u);
    std::string text;
    for (const user& a : asked_add_friends) text += AskedLine(a);
    if (!SaveFile(MessageCacheFile(kFileName), text)) LogDebug("asked_add_friends not saved");
}

void ClearAskedAddFriend() {
    asked_add_friends.clear();
    asked_add_friends_loaded = false;
}

const std::vector<user>& AskedAddFriends() { return asked_add_friends; }

}  // namespace cl
