// The usage tips: the shipped source of English lines ("TipsSource.txt"),
// each translated through the language table, and the tips file of the
// data folder, a numbered copy in the user's language that a tip can name
// through "||tips_file||". The tips file is rewritten (through a temporary
// file) when the source is newer, when it is missing or empty, or when its
// first line is no longer the first numbered tip.
#pragma once

#include <string>
#include <vector>

namespace cl {

// The shipped source: the data folder's copy when there is one, else the
// one beside the program.
std::string TipsSourcePath();
// The translation of "Tips" + ".txt" in the data folder (separators in the
// translation become '_', so it stays one name there).
std::string TipsFilePath();

// The tips in source order, each ending with "\n"; a source that cannot be
// read gives the one error text and leaves the tips file alone.
std::vector<std::string> LoadTips(const std::string& source, const std::string& tips_file);
// The tips file's entry of the tip numbered from 1: "%d) %s\n\n", at most 9998 characters.
std::string TipsFileEntry(int number, const std::string& tip);

// The index shown for a wanted one: past the end 0, below 0 the last.
int TipIndexWrap(int index, int count);
// "Tip #%d (out of %d)", two line feeds and the tip; "" without tips.
std::string TipShownText(const std::vector<std::string>& tips, int index);
// The tips option as a list index: within 0 .. entries - 1.
int TipsOptionIndex(int option, int entries);

}  // namespace cl
