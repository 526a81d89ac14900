#include "core/tips.h"

#include "core/files.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/startconfig.h"
#include "core/text.h"
#include "core/trace.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace cl {

namespace {
constexpr size_t kLineMax = 9998;
constexpr char kPlaceholder[] = "||tips_file||";

// The file's lines, cut at every CR or LF, long ones in pieces of kLineMax;
// empty ones left out. False when it cannot be opened.
bool ReadTipLines(const std::string& path, std::vector<std::string>& lines) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) return false;
    std::string line;
    auto end_line = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (int c; (c = std::fgetc(f.get())) != EOF;) {
        if (c == '\r' || c == '\n') {
            end_line();
            continue;
        }
        line += static_cast<char>(c);
        if (line.size() == kLineMax) end_line();
    }
    end_line();
    return true;
}

// The tips file's first line, cut at its first CR and LF; "" when it is missing or empty.
std::string FirstLine(const std::string& path) {
    std::string text;
    if (!LoadFile(path, text)) return "";
    return text.substr(0, text.find_first_of("\r\n"));
}
}  // namespace

std::string TipsSourcePath() {
    const std::string own = FilePath("TipsSource.txt");
    return lib_exists(own.c_str()) ? own : AddPath("TipsSource.txt");
}

std::string TipsFilePath() {
    std::string name = alang_get("Tips") + ".txt";
    std::replace_if(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\'; }, '_');
    return FilePath(name);
}

std::string TipsFileEntry(int number, const std::string& tip) {
    std::string entry = std::to_string(number) + ") " + tip + "\n\n";
    if (entry.size() > kLineMax) entry.resize(kLineMax);
    return entry;
}

std::vector<std::string> LoadTips(const std::string& source, const std::string& tips_file) {
    CL_FN_HERE();
    std::vector<std::string> tips, lines;
    if (!ReadTipLines(source, lines)) {
        tips.push_back(alang_get("Error") + ": " + std::string(stringf("Could not read file %s", source.c_str())));
        return tips;
    }
    bool rewrite = FileTime(tips_file) < FileTime(source);
    std::string written;
    for (std::string& line : lines) {
        std::string tip = ProgramNameReplace(alang_get(slash_decode(line.data())));
        tip = TextReplace(tip, kPlaceholder, tips_file);
        tips.push_back(tip + "\n");
        const std::string entry = TipsFileEntry(static_cast<int>(tips.size()), tip);
        if (tips.size() == 1) {
            const std::string first = FirstLine(tips_file);
            if (first.empty() || entry.compare(0, first.size(), first) != 0) rewrite = true;
        }
        if (rewrite) written += entry;
    }
    if (rewrite && !tips.empty()) {
        LogDebug("Tips: writing %s", tips_file.c_str());
        if (!SaveFile(tips_file, written)) LogInfo("Tips: could not write %s", tips_file.c_str());
    }
    return tips;
}

int TipIndexWrap(int index, int count) {
    if (index >= count) return 0;
    if (index < 0) return std::max(0, count - 1);
    return index;
}

std::string TipShownText(const std::vector<std::string>& tips, int index) {
    if (tips.empty()) return "";
    const int count = static_cast<int>(tips.size());
    index = TipIndexWrap(index, count);
    return LangAnsiStringf("Tip #%d (out of %d)", index + 1, count) + "\n\n" + tips[static_cast<size_t>(index)];
}

int TipsOptionIndex(int option, int entries) { return std::clamp(option, 0, std::max(0, entries - 1)); }

}  // namespace cl
