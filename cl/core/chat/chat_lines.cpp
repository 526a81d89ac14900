/*
 * Turns one chat item into display rows and one row into positioned, coloured pieces.
 * AddChatDisplayMessage builds the prefix texts, measures them, wraps the text through
 * SplitDataToLines and stores a copy of the item per row; ChatRowPieces later lays out such a copy
 * for drawing. The two are tied by line_position and by the widths they count ahead of the body,
 * so a prefix part added to one must be added to the other, or text would no longer fit its row.
 * Preferences and the own user are read afresh on each call.
 */
#include "core/chat_lines.h"

#include "core/controller.h"
#include "core/ignore_list.h"
#include "core/lang.h"
#include "core/links.h"
#include "core/log.h"
#include "core/prefs.h"
#include "core/trace.h"

#include <algorithm>

namespace cl {

void SplitDataToLines(const std::string& text, int width, const TextMeasurer& measure, StringArray& out,
                      bool keep_empty, int first_width, bool first_word) {
    CL_FN_HERE();
    out.clear();
    // Lengths only: the text is a message's.
    LogInfo("data=[%d bytes]", static_cast<int>(text.size()));
    LogDebug("SplitDataToLines(%d)", keep_empty ? 1 : 0);
    StringArray source;
    if (keep_empty)
        TokenizeLines(text, source);
    else
        Tokenize(text, "\r\n", source);
    int limit = first_width != 0 ? first_width : width;
    for (const std::string& line : source) {
        LogInfo("sub-line [%d bytes]", static_cast<int>(line.size()));
        StringArray words;
        TokenizeWithSpaces(line, " \t", words);
        std::string current;
        // The empty row pushed here leaves the sender prefix alone on its line. It is kept even
        // when keep_empty is false.
        if (first_word && out.empty() && !words.empty() && measure.TextWidth(words[0]) > limit) {
            out.push_back("");
            limit = width;
        }
        for (const std::string& word : words) {
            LogDebug("Got word [%d bytes]", static_cast<int>(word.size()));
            // Words are joined with nothing between them, so their spacing has to come inside the
            // tokens. The empty test lets an overwide word take a line of its own instead of
            // pushing a blank one first.
            if (!current.empty() && measure.TextWidth(current + word) > limit) {
                out.push_back(current);
                limit = width;
                current = word;
                continue;
            }
            current += word;
        }
        // What is left is flushed at each source line's end, so a line break in the text always
        // ends a row.
        if (!current.empty() || keep_empty) out.push_back(current);
    }
}

namespace {

// Both hid and uid must match; one alone does not identify the own user.
bool FromMe(const message& m) {
    const user& me = OwnUser();
    return m.from.hid == me.hid && m.from.uid == me.uid;
}

}  // namespace

std::string GetChatFromText(const message& m, bool full_names) {
    CL_FN_HERE();
    std::string s = m.from.display;
    if (full_names && Prefs().chat_show_full_user_name_messages) s += " (" + m.from.global_user_name + ")";
    return s + " : ";
}

// Either preference is enough for the full name here, while GetChatFromText looks only at the one
// for messages.
std::string GetChatEntersText(const message& m, bool full_names) {
    CL_FN_HERE();
    std::string name = m.from.display;
    if (full_names && (Prefs().chat_show_full_user_name_messages || Prefs().chat_show_full_user_name_list))
        name += " (" + m.from.global_user_name + ")";
    if (m.enters == 1) return LangAnsiStringf("%s has entered the chat room", name.c_str());
    return LangAnsiStringf("%s has left the chat room", name.c_str());
}

std::string PrivateMessage(const message& m) {
    CL_FN_HERE();
    // The own user's line names whom it went to; a line from someone else names the own user as
    // its target. An empty name falls back to the general wording.
    std::string target = FromMe(m) ? m.to_display : OwnUser().display;
    std::string inner = target.empty() ? alang_get("Private message") : LangAnsiStringf("to %s", target.c_str());
    return "(" + inner + ") ";
}

const char* ImageIndexToPictureName(int mark) {
    if (mark == 1) return "signature.gif";
    if (mark == 2) return "cross.gif";
    return nullptr;
}

std::string NotYetAcceptedText() { return alang_get("(Not Yet Accepted)") + " "; }

// Takes the item by value because its from_text, body and line_position are rewritten for the
// rows.
int AddChatDisplayMessage(message item, bool full_names, std::vector<message>& lines, int& count, int list_width,
                          const TextMeasurer& measure) {
    CL_FN_HERE();
    // Item ids and lengths, never the texts.
    LogDebug("AddDisplayMessage(%d,%d bytes,%d:%d bytes)", item.mid, static_cast<int>(item.body.size()),
             item.file_id, static_cast<int>(item.file_name.size()));
    LogDebug("is_intro=%d enters=%d", item.is_intro, item.enters);
    bool ordinary = item.is_intro == 0 && item.enters == 0;
    if (ordinary) item.from_text = GetChatFromText(item, full_names);
    if (item.enters != 0) {
        item.from_text.clear();
        item.body = GetChatEntersText(item, full_names);
    }
    if (item.enters > 0 && !Prefs().chat_show_present_messages) return 0;
    // An introduction is shown even if its sender is ignored.
    if (item.is_intro == 0 && TMain_Menu::IsIgnoring(item.from)) return 0;

    int available = list_width - 25;
    int prefix = measure.TextWidth(item.from_text);
    if (item.verify_mark > 0) {
        if (const char* picture = ImageIndexToPictureName(item.verify_mark)) prefix += measure.PictureWidth(picture);
        if (!item.signature_note.empty()) prefix += measure.TextWidth(item.signature_note);
    }
    if (item.is_encrypted) prefix += measure.PictureWidth(kEncryptedPicture);
    if (Prefs().chat_show_times && !item.send_time.empty()) prefix += measure.TextWidth(" " + item.send_time + " ");
    // Raised before the widths below are derived, so a very narrow list still wraps at a usable
    // width: list_width 110 gives 85, which becomes 100.
    if (available < 100) available = 100;
    if (ordinary) {
        if (item.not_accepted) prefix += measure.TextWidth(NotYetAcceptedText());
        if (item.is_private) prefix += measure.TextWidth(PrivateMessage(item));
    }
    // This refers into item, so the text must be split before the loop below overwrites item.body
    // with a piece.
    const std::string& text = item.is_encrypted && item.is_intro == 0 ? item.decrypted_body : item.body;
    LogDebug("adding txt=[%d bytes]", static_cast<int>(text.size()));
    // With list_width 425 and a prefix of 120, available is 400, first is 280 and further is 390.
    // A prefix wider than the list makes first negative; no word fits then, and the text starts on
    // the second row.
    int first = available - prefix;
    int indent = std::min(prefix, 10);
    int further = available - indent;
    StringArray pieces;
    // A first line of exactly 0 pixels is no line at all, not "the whole width".
    SplitDataToLines(text, further, measure, pieces, false, first == 0 ? -1 : first, true);
    bool attached = ordinary && item.file_id > 0;
    // A file without text still gets its row for the attachment name.
    if (attached && pieces.empty()) pieces.push_back("");
    if (attached && !pieces.empty()) {
        // A single piece shares its row with the prefix and has only first pixels; a last piece
        // further down has further. With 280 pixels of room, a piece of 250 and a name of 60, the
        // name moves to a row of its own.
        int room = pieces.size() == 1 ? first : further;
        if (measure.TextWidth(pieces.back() + "  " + item.file_name) > room) pieces.push_back("");
    }
    int n = static_cast<int>(pieces.size());
    for (int i = 0; i < n; i++) {
        // One row gets 0, two get 1 and 3, and four get 1, 2, 2, 3. Copying and drawing use this
        // to put the prefix on 0 or 1 and the file name on 0 or 3.
        item.line_position = n == 1 ? 0 : i == 0 ? 1 : i == n - 1 ? 3 : 2;
        item.body = pieces[static_cast<size_t>(i)];
        count++;
        // count, not lines.size(), tells how many rows are in use; records past it are spare.
        if (static_cast<int>(lines.size()) < count) lines.resize(static_cast<size_t>(count) + 100);
        lines[static_cast<size_t>(count) - 1] = item;
    }
    return n;
}

std::vector<chat_piece> ChatRowPieces(const message& row, bool selected, const TextMeasurer& measure) {
    CL_FN_HERE();
    TColor important = ColorImportantText(), important2 = ColorImportantText(), link = ColorHyperlinks(),
           text = ColorTextAreaText();
    if (selected) important = important2 = link = text = ColorLookup(clHighlightText);
    std::vector<chat_piece> pieces;
    int x = 2;
    bool first_row = row.line_position == 0 || row.line_position == 1;
    // Both helpers move x even when nothing is put out, so x follows the prefix width on every
    // row.
    auto picture = [&](const std::string& file) {
        int w = measure.PictureWidth(file);
        if (first_row && w > 0) pieces.push_back({x, file, "", 0});
        x += w;
    };
    auto put = [&](const std::string& s, TColor colour, bool counts_here) {
        if (s.empty()) return;
        if (counts_here) pieces.push_back({x, "", s, colour});
        x += measure.TextWidth(s);
    };
    if (const char* file = ImageIndexToPictureName(row.verify_mark)) picture(file);
    if (row.is_encrypted) picture(kEncryptedPicture);
    put(row.signature_note, ColorImportantText(), first_row);
    if (Prefs().chat_show_times && !row.send_time.empty())
        put(" " + row.send_time + " ", ColorUnimportantText(), first_row);
    bool notice = row.is_intro != 0;
    TColor from = notice ? important : ColorUnimportantText();
    if (!notice && FromMe(row)) from = text;
    put(row.from_text, from, first_row);
    TColor body = text;
    if (!notice && (row.is_private || FromMe(row))) body = important;
    // Comes last so that it overrides the colour for the own user's or private lines.
    if (row.enters != 0) body = ColorUnimportantText();
    // A prefix ending at x 122 gives a continuation row x 10, while one ending at 7 keeps 7.
    if (!first_row) x = std::min(x, 10);
    bool ordinary = !notice && row.enters == 0;
    if (ordinary && first_row) {
        if (row.not_accepted) put(NotYetAcceptedText(), important2, true);
        if (row.is_private) put(PrivateMessage(row), important2, true);
    }
    std::string before = row.body, found, after;
    if (row.enters == 0 && SplitAtFirstLink(before, found, after)) {
        put(before, body, true);
        put(found, ColorHyperlinks(), true);
        put(after, body, true);
    } else {
        // Draws row.body, not before, since before was handed to the split.
        put(row.body, body, true);
    }
    if (ordinary && (row.line_position == 0 || row.line_position == 3) && row.file_id > 0)
        put("  " + row.file_name, link, true);
    return pieces;
}

}  // namespace cl
