// The message-from strip's notice queue: short notices in three queues by
// priority (low, normal, high), each with its count of one-second turns; the
// strip shows the next notice with turns left once a second, highest
// priority first and in turn within a priority, and hides itself when none
// has turns left. The window (ui/tray/MivraMessageFrom) draws what this
// module chooses through the hooks; without a window the queues still work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cl::TMessageFrom {

struct MsgFrom {
    std::string text;
    int turns = 0;  // negative: unlimited; 0: spent (kept, never shown again)
    bool highlight = false;  // a high-priority notice, in the "Important Text" colour
};

// kind below 0 low, 0 normal, above 0 high priority. The text is queued in
// its short form (150 characters); a priority whose turns are 0 queues nothing.
void AddMessage(int kind, const std::string& text);
// The first notice of that kind with the text (or its shortened form).
void RemoveMessage(int kind, const std::string& text);
// Empties the queues and hides the strip.
void ClearAll();
void ReDraw();
// Hides the window; the queues and flags stay.
void HideMessageFrom();
// The timer's and ReDraw's work: the notice to show (a new one at most once
// a second), then the window shown or hidden.
void ShowMessageFrom();

// The turns a notice of that kind gets now: the preferences when logged in,
// else low 3, normal 5, high 600; a time of 999 is unlimited (-1).
int TurnsFor(int kind);
// One turn off a notice: false for a spent one, true for an unlimited one.
bool TestMsg(MsgFrom& notice);
// The next notice with turns left after the last one chosen (its turn is
// taken), an empty one when none.
MsgFrom GetNextMessage();
// True once 1000 ms have passed since the last change of notice (the tick
// count then stored); ClearNewSecond makes the next call true.
bool IsNewSecond();
void ClearNewSecond();

// State, for the window and tests.
const std::vector<MsgFrom>& Queue(int kind);
// The notices of all three queues.
std::size_t QueuedCount();
const MsgFrom& Current();
bool Showing();
int LastIndex();
// The label's caption of the current notice: a blank, the text and a blank.
std::string Caption();

struct window_hooks {
    // Shows the strip with the caption, in the important colour when highlighted.
    std::function<void(const std::string& caption, bool highlight)> show;
    std::function<void()> hide;
    std::function<void(bool on)> set_timer;
    // The main window's display of the next notice, after a notice was added.
    std::function<void()> display_new_message;
};
window_hooks& WindowHooks();

// Milliseconds since an arbitrary start, 32 bits as the tick count wraps;
// an empty source puts the system's monotonic clock back.
void SetTickSource(std::function<std::uint32_t()> source);
std::uint32_t TickCount();

// Back to the start state (queues empty, tick 0); hooks stay.
void Reset();

}  // namespace cl::TMessageFrom
