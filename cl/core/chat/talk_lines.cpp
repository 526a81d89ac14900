/*
 * Edits the state behind a two-sided talk: list rows whose tail shows typing text, the numbered
 * lines of each side, and the texts built from them. SetFinalLines swaps that tail for new rows
 * and keeps typing_count equal to its length. ClearTalkSides resets the sides and the transcript
 * but no list.
 */
#include "core/talk_lines.h"

namespace cl {

void SetFinalLines(talk_list_items& list, std::vector<std::string> wrapped, int& typing_count, bool finished) {
    if (wrapped.empty()) wrapped.push_back(" ");
    const int old = typing_count;
    if (finished) typing_count = 0;
    const int n = static_cast<int>(wrapped.size());
    const int total = static_cast<int>(list.items.size());
    // The tail starts here, so the list must hold at least typing_count items. With 10 items, 3 of
    // them typing, and 1 new line, start is 7: item 7 is overwritten, 8 and 9 are erased, and top
    // goes back by 2 but not below 0.
    const int start = total - old;
    int top = list.top;
    const int replaced = n < old ? n : old;
    for (int i = 0; i < replaced; i++) list.items[static_cast<size_t>(start + i)] = wrapped[static_cast<size_t>(i)];
    for (int i = old; i < n; i++) {
        list.items.push_back(wrapped[static_cast<size_t>(i)]);
        top++;
    }
    for (int i = n; i < old; i++) {
        // Erasing shifts the rest down, so the same index serves each round.
        list.items.erase(list.items.begin() + (start + n));
        if (top > 0) top--;
    }
    if (!finished) typing_count = n;
    list.top = top;
}

bool IsAbsenceNotice(const std::string& text) {
    return !text.empty() && text[0] == '[' &&
           text.find("is probably no longer here (they haven't requested an update for", 1) != std::string::npos;
}

bool TakeTalkLine(talk_side& side, int line, const std::string& text) {
    if (line <= side.last_line) return false;
    side.last_line = line;
    side.lines.push_back(text);
    side.typing.clear();
    return true;
}

void ClearTalkSides(talk_side& me, talk_side& him, std::vector<std::string>& transcript) {
    me = talk_side{};
    him = talk_side{};
    transcript.clear();
}

std::string TranscriptBody(const std::vector<std::string>& transcript, const std::string& his_name,
                           const std::string& his_typing, const std::string& my_name, const std::string& my_typing) {
    std::string text;
    for (const std::string& line : transcript) text += line + "\r\n";
    if (!his_typing.empty()) text += his_name + ": " + his_typing + "\r\n";
    if (!my_typing.empty()) text += my_name + ": " + my_typing + "\r\n";
    return text;
}

std::string SafeFileNamePart(const std::string& name) {
    std::string out = name;
    bool leading = true;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (leading && c == '.') {
            c = '_';
            continue;
        }
        // Only the unbroken run of dots at the front is replaced: "..a.b" becomes "__a.b".
        leading = false;
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\') c = '_';
    }
    return out;
}

}  // namespace cl
