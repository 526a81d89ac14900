// The line state of a private talk window, kept apart from its widgets: each
// side's finished lines and typing text, the grey items that show the typing
// text at the end of a list, the line numbers that keep a second fetch from
// showing a line twice, and the texts the window saves and proposes.
#pragma once

#include <string>
#include <vector>

namespace cl {

// One list's items and the index of its first row shown.
struct talk_list_items {
    std::vector<std::string> items;
    int top = 0;
};

// The last typing_count items always show that side's typing text. The
// wrapped lines of a text (none counts as one " ") take their place: a
// finished line leaves no grey block (typing_count 0), typing text leaves
// one as long as its lines. Appended items scroll the top on, deleted ones
// back.
void SetFinalLines(talk_list_items& list, std::vector<std::string> wrapped, int& typing_count, bool finished);

// The server's "[%s is probably no longer here (they haven't requested an
// update for %d seconds)]".
bool IsAbsenceNotice(const std::string& text);

// One side of a talk.
struct talk_side {
    int last_line = -1;
    std::vector<std::string> lines;
    std::string typing;
    int typing_count = 0;
};
// A line numbered above the side's last is kept (the side's typing text
// then ends); any other is a repeat: false.
bool TakeTalkLine(talk_side& side, int line, const std::string& text);
// Both sides and the transcript back to nothing (the clear event).
void ClearTalkSides(talk_side& me, talk_side& him, std::vector<std::string>& transcript);

// The saved text after its heading line: the transcript lines, then each
// typing text still shown, each line ended by CR LF.
std::string TranscriptBody(const std::vector<std::string>& transcript, const std::string& his_name,
                           const std::string& his_typing, const std::string& my_name, const std::string& my_typing);
// A display name made fit for a proposed file name: separators and control
// characters become "_", and so do leading dots.
std::string SafeFileNamePart(const std::string& name);

}  // namespace cl
