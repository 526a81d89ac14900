// MivraListeningGroup: one chat room or private talk that a window follows.
// It remembers the newest item ids seen so that each items request asks only
// for newer ones, carries the callbacks that get the answers, and owns the
// timer that paces the next poll when the host cannot push. The connection
// manager owns every one (its listening_groups). Loop thread only.
#pragma once

#include "net/MivraConsManager.h"
#include "net/loop.h"

#include <memory>
#include <string>

namespace cl {

// Talk line kinds, shared by the server events and the items replies.
enum : int {
    kTalkHimSaid = 0,
    kTalkMeSaid = 1,
    kTalkFailed = 3,
    kTalkHimSaying = 4,
    kTalkMeSaying = 5,
    kTalkConnected = 6,
};

// (context, hid, id, is_group, header, body or failure text).
using GroupReplyFn = void (*)(void* context, int hid, int id, int is_group, const std::string& header,
                              const std::string& text);
using GroupTimerFn = void (*)(void* context, int hid, int id, int is_group);

class MivraListeningGroup {
public:
    MivraListeningGroup();
    ~MivraListeningGroup();
    MivraListeningGroup(const MivraListeningGroup&) = delete;
    MivraListeningGroup& operator=(const MivraListeningGroup&) = delete;

    int hid = 0;
    int id = 0;
    int is_group = 0;
    int last_me_mid = -1;
    int last_him_mid = -1;
    int last_group_mid = -1;
    bool joined = false;
    StatusBar* status_bar = nullptr;
    std::unique_ptr<net::LoopTimer> timer;
    ConsCallback<TalkLineFn> talk_callback;
    ConsCallback<GroupReplyFn> success_callback;
    ConsCallback<GroupReplyFn> failure_callback;
    ConsCallback<GroupTimerFn> timer_callback;

    void MeGotMid(int mid);
    void HimGotMid(int mid);
    void GroupGotMid(int mid);
    void CallMeInX(int milliseconds, GroupTimerFn fn, void* context);
    void TimerCall();
    // The request callback of every items request (context = the group).
    static void package(void* self, const std::string& header, const std::string& body);
};

}  // namespace cl
