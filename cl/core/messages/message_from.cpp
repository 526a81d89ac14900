/*
 * Keeps short notices in three queues and chooses which one the strip window shows. AddMessage and
 * RemoveMessage change a queue and go through ReDraw to ShowMessageFrom, which lets
 * GetCurrentMessage choose and passes the outcome to the hooks. GetNextMessage does the picking
 * and uses up a turn each time, so calling it has a cost even if nothing is drawn. The queues,
 * current notice and flags share one state object; the hooks and tick source live outside it.
 */
#include "core/message_from.h"

#include "core/log.h"
#include "core/login_state.h"
#include "core/notices.h"
#include "core/prefs.h"
#include "core/textconv.h"

#include <chrono>

namespace cl::TMessageFrom {

namespace {

constexpr int kShortForm = 150;
constexpr int kUnlimitedTime = 999;

struct strip_state {
    std::vector<MsgFrom> low, normal, high;
    MsgFrom current;
    // Asks for a new choice before the second is over; RemoveMessage and ClearAll set it, since
    // the notice on show may be gone, and GetNextMessage clears it.
    bool invalidate = true;
    int last_index = 0;
    bool showing = false;
    std::uint32_t last_tick = 0;  // the last change of notice
};

strip_state& S() {
    static strip_state s;
    return s;
}

std::function<std::uint32_t()>& tick_source() {
    static std::function<std::uint32_t()> source;
    return source;
}

std::vector<MsgFrom>& QueueOf(int kind) {
    strip_state& s = S();
    return kind < 0 ? s.low : (kind == 0 ? s.normal : s.high);
}

void ClearMsgFrom(MsgFrom& n) {
    n.text.clear();
    n.turns = 0;
    n.highlight = false;
}

// A preference time: 0 when its check is off, 999 unlimited.
int PrefTurns(bool check, int seconds) {
    if (!check) return 0;
    return seconds == kUnlimitedTime ? -1 : seconds;
}

// Chooses the notice to show and sets the caption's state.
void GetCurrentMessage() {
    strip_state& s = S();
    // Putting the last change back to tick 0 lets a removal or a hidden strip choose at once,
    // given a tick count of at least 1000. A notice added while another is showing waits for its
    // second to end.
    if (s.invalidate || !s.showing) ClearNewSecond();
    if (IsNewSecond()) {
        LogDebug("new_second || invalidate_cur_msg=%d || %d", s.invalidate ? 1 : 0, s.showing ? 1 : 0);
        s.current = GetNextMessage();
        if (s.current.text.empty()) {
            LogDebug("blank message");
            s.showing = false;
            return;
        }
    }
    s.showing = true;
}

}  // namespace

window_hooks& WindowHooks() {
    static window_hooks hooks;
    return hooks;
}

void SetTickSource(std::function<std::uint32_t()> source) { tick_source() = std::move(source); }

std::uint32_t TickCount() {
    if (tick_source()) return tick_source()();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

int TurnsFor(int kind) {
    if (!TLogin::self().LoggedIn) return kind < 0 ? 3 : (kind == 0 ? 5 : 600);
    const TPreferences& p = Prefs();
    if (kind < 0) return PrefTurns(p.low_priority_info_check, p.low_priority_info_time);
    if (kind == 0) return PrefTurns(p.normal_priority_info_check, p.normal_priority_info_time);
    return PrefTurns(p.high_priority_info_check, p.high_priority_info_time);
}

void AddMessage(int kind, const std::string& text) {
    const std::string shown = MessageShortForm(text, kShortForm);
    LogDebug("AddMessage(%d,%s)", kind, shown.c_str());
    const int turns = TurnsFor(kind);
    // Leaves before the redraw and the hook, so a priority that is switched off does not prompt
    // the main window from here either.
    if (turns == 0) return;
    QueueOf(kind).push_back({shown, turns, kind > 0});
    ReDraw();
    LogDebug("add finished");
    LogDebug("MessageFrom Pre DisplayNewMessage()");
    if (WindowHooks().display_new_message) WindowHooks().display_new_message();
    LogDebug("MessageFrom Post DisplayNewMessage()");
}

void RemoveMessage(int kind, const std::string& text) {
    // Cut the same way as in AddMessage, otherwise a text longer than the limit would never match
    // its queued form.
    std::string wanted = MessageShortForm(text, kShortForm);
    LogDebug("RemoveMessage(%d,%s)", kind, wanted.c_str());
    S().invalidate = true;
    std::vector<MsgFrom>& q = QueueOf(kind);
    for (int pass = 0; pass < 2; pass++) {
        for (auto it = q.begin(); it != q.end(); ++it) {
            if (it->text != wanted) continue;
            q.erase(it);
            ReDraw();
            return;
        }
        // A long notice may have been queued in its form cut before its first ".".
        wanted = TMain_Menu::ShortenMessageFrom(wanted, false);
    }
    LogDebug("remove failed to find");
}

void ClearAll() {
    strip_state& s = S();
    // The current notice keeps its text, but with this flag off the next GetCurrentMessage chooses
    // afresh.
    s.showing = false;
    s.invalidate = true;
    s.low.clear();
    s.normal.clear();
    s.high.clear();
    if (WindowHooks().set_timer) WindowHooks().set_timer(false);
    HideMessageFrom();
    s.last_index = 0;
}

void ReDraw() {
    LogDebug("ReDraw()");
    ShowMessageFrom();
}

void HideMessageFrom() {
    LogDebug("HideMessageFrom()");
    if (WindowHooks().hide) WindowHooks().hide();
}

void ShowMessageFrom() {
    GetCurrentMessage();
    window_hooks& h = WindowHooks();
    if (S().showing) {
        // The timer runs while a notice shows, so turns go on being spent; once none is left it
        // stops, and the next AddMessage can start it again through ReDraw.
        if (h.set_timer) h.set_timer(true);
        if (h.show) h.show(Caption(), S().current.highlight);
        return;
    }
    if (h.set_timer) h.set_timer(false);
    HideMessageFrom();
    LogDebug("Hiding now1");
}

bool TestMsg(MsgFrom& n) {
    if (n.turns == 0) return false;
    // A notice with 3 turns is picked three times and refused the fourth; -1 is not counted down
    // and so never runs out.
    if (n.turns > 0) n.turns--;
    return true;
}

MsgFrom GetNextMessage() {
    strip_state& s = S();
    s.invalidate = false;
    int a = s.last_index;
    bool any_queue = false;
    // A lower queue is reached only when the higher ones have no turns left, so an unlimited high
    // notice holds back the others until it is removed.
    for (std::vector<MsgFrom>* q : {&s.high, &s.normal, &s.low}) {
        const int n = static_cast<int>(q->size());
        if (n == 0) continue;
        any_queue = true;
        // The index is shared by the three queues: a changed one serves the next too.
        if (a >= n) a = 0;
        // The search starts after the last pick and wraps round to it: with three notices and a =
        // 1 it tries 2, then 0, then 1, so a lone notice can be picked again.
        for (int i = a + 1; i < n; i++)
            if (TestMsg((*q)[i])) {
                s.last_index = i;
                return (*q)[i];
            }
        for (int i = 0; i <= a; i++)
            if (TestMsg((*q)[i])) {
                s.last_index = i;
                return (*q)[i];
            }
    }
    // Nothing had a turn left; an index that has grown too large is brought back to 0 by the a >=
    // n test next time.
    if (any_queue) s.last_index = a + 1;
    MsgFrom none;
    ClearMsgFrom(none);
    return none;
}

bool IsNewSecond() {
    strip_state& s = S();
    const std::uint32_t now = TickCount();
    // With a last change at 5000, tick 5999 is refused and 6000 accepted, which then becomes the
    // new start.
    if (now < static_cast<std::uint32_t>(s.last_tick + 1000u)) return false;
    s.last_tick = now;
    return true;
}

void ClearNewSecond() { S().last_tick = 0; }

const std::vector<MsgFrom>& Queue(int kind) { return QueueOf(kind); }
std::size_t QueuedCount() { return Queue(-1).size() + Queue(0).size() + Queue(1).size(); }
const MsgFrom& Current() { return S().current; }
bool Showing() { return S().showing; }
int LastIndex() { return S().last_index; }
std::string Caption() { return " " + S().current.text + " "; }

// Replacing the whole object also sets invalidate again; a tick source set earlier remains in use.
void Reset() { S() = strip_state{}; }

}  // namespace cl::TMessageFrom
