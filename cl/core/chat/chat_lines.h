// A chat room's conversation as rows: an item's sender prefix, notice and
// private-mark texts, and the item wrapped to the list's width into display
// rows (full copies of the item with their line position and piece of text).
// Widths come from a text measurer, so the rules are tested without a display.
#pragma once

#include "core/colors.h"
#include "core/records.h"
#include "core/text.h"

#include <string>
#include <vector>

namespace cl {

// Pixel widths in the list's font; a picture that does not load is 0 wide.
class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual int TextWidth(const std::string& text) const = 0;
    virtual int PictureWidth(const std::string& file) const = 0;
};

// Cuts the text at its line breaks (empty lines dropped unless keep_empty)
// and fills lines word by word while they fit: first_width for the first
// line (0: width), width after it. A word wider than a line stays whole on
// its own line; with first_word, a first word that does not fit leaves the
// first line empty. out is cleared first.
void SplitDataToLines(const std::string& text, int width, const TextMeasurer& measure, StringArray& out,
                      bool keep_empty, int first_width, bool first_word);

// The sender's display name, with the full user name in brackets when
// full_names is set and the preference asks for it, then " : ".
std::string GetChatFromText(const message& m, bool full_names);
// "%s has entered the chat room" (enters 1) or "%s has left the chat room".
std::string GetChatEntersText(const message& m, bool full_names);
// "(to %s) " or "(Private message) ", translated.
std::string PrivateMessage(const message& m);
// The picture file of a signature mark: 1 "signature.gif", 2 "cross.gif", else none.
const char* ImageIndexToPictureName(int mark);
constexpr const char* kEncryptedPicture = "encrypted.gif";
// "(Not Yet Accepted) ", translated.
std::string NotYetAcceptedText();

// Appends the item's rows to lines (grown 100 records past the count when
// full) and raises count; list_width is the list's width in pixels. Hidden
// items (switched-off notices, ignored senders) get none. The rows added.
int AddChatDisplayMessage(message item, bool full_names, std::vector<message>& lines, int& count, int list_width,
                          const TextMeasurer& measure);

// One piece of a drawn row, left to right: a picture (its file) or a text
// in its colour, at x pixels from the row's left edge.
struct chat_piece {
    int x = 0;
    std::string picture, text;
    TColor colour = 0;
};
// The pieces of one row as drawn from x 2: pictures, signature note, time
// and prefix on a first row only (their widths count on every row, cut to
// the continuation indent of 10 after them), markers, the body with its
// first link coloured, the attachment name on a last or only row. A
// selected row changes the colours that follow the selection.
std::vector<chat_piece> ChatRowPieces(const message& row, bool selected, const TextMeasurer& measure);

}  // namespace cl
