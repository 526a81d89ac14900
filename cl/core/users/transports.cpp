/*
 * Reads and writes the "|"-separated transport settings, tracks each transport's connection
 * status, and imports contacts from saved list files. TransportTableBuild merges the server's list
 * with the user's stored value by suffix, and TransportValue writes the user's part back in the
 * form TransportRecords reads. The statuses are shared state, replaced or added line by line. An
 * import reads the file one line at a time, hands it to the parser for the chosen format, and
 * passes each contact found to the caller's add function.
 */
#include "core/transports.h"

#include "core/lang.h"
#include "core/log.h"
#include "core/records.h"
#include "core/reply.h"
#include "core/text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cl {

namespace {

// Fields split at "|", each line-decoded; none once the rest is empty.
std::vector<std::string> SplitFields(const std::string& value) {
    // A "|" at the end adds no empty field, but one in the middle does: "5||a|" gives "5", "" and
    // "a". Splitting comes before decoding, so a "|" produced by decoding stays inside its field.
    std::vector<std::string> fields;
    size_t at = 0;
    while (at < value.size()) {
        size_t bar = value.find('|', at);
        std::string field = value.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        TplUnencode2(field);
        fields.push_back(field);
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    return fields;
}

bool WholeNumber(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtol(text.c_str(), &end, 10);
    // Blanks or a sign before the digits pass, text after them does not. out is set even then:
    // "5x" returns false with out at 5.
    return end && *end == '\0';
}

// Domain, suffix and name: the fields both kinds of record share.
TransportType FromRecord(const std::vector<std::string>& r, bool from_server) {
    // The record must have at least three fields; TransportRecords delivers five in each.
    TransportType t;
    t.from_server = from_server;
    t.domain = r[0];
    t.suffix = r[1];
    t.name = r[2];
    return t;
}

}  // namespace

bool TransportRecords(const std::string& value, std::vector<std::vector<std::string>>& records) {
    records.clear();
    // Nothing stored is a complete value with no records, not a damaged one.
    if (value.empty()) return true;
    std::vector<std::string> fields = SplitFields(value);
    long n = 0;
    bool count_whole = WholeNumber(fields.empty() ? "" : fields[0], n);
    // The first field is the number of fields per record. Five are read from each, so a smaller
    // step would make records overlap, and zero would never advance.
    if (fields.empty() || n < 5) return false;
    size_t at = 1;
    // Fields beyond the fifth are skipped: in "6|a|b|c|d|e|x|" the record is a to e, at goes from
    // 1 to 7, and 7 fields make the value whole. "5|a|b|c|" has 4 fields, gives no record and is
    // not whole.
    while (at + 5 <= fields.size()) {
        records.emplace_back(fields.begin() + static_cast<long>(at), fields.begin() + static_cast<long>(at) + 5);
        at += static_cast<size_t>(n);
    }
    // Whole: every record had its N fields and the last field its "|".
    return count_whole && at == fields.size() && value.back() == '|';
}

bool TransportTableBuild(const std::string& server_list, const std::string& user_value, const std::string& no_name,
                         std::vector<TransportType>& table) {
    table.clear();
    std::vector<std::vector<std::string>> records;
    // The result is ignored on purpose of the return value: only the user's own value decides
    // whether the table was read whole.
    TransportRecords(server_list, records);
    for (const auto& r : records) {
        if (r[1].empty()) continue;
        TransportType t = FromRecord(r, true);
        t.user_label = r[3];
        t.password_label = r[4];
        table.push_back(t);
    }
    bool whole = TransportRecords(user_value, records);
    for (const auto& r : records) {
        // Points into the table, so it is used before any push_back, which could move the entries.
        TransportType* same = nullptr;
        for (TransportType& t : table)
            if (t.suffix == r[1]) {
                same = &t;
                break;
            }
        if (same) {
            // For a transport the server offers, only the login comes from the user's value;
            // domain, name and labels stay the server's.
            same->user_name = r[3];
            same->password = r[4];
        } else if (!r[1].empty()) {
            TransportType t = FromRecord(r, false);
            t.user_name = r[3];
            t.password = r[4];
            table.push_back(t);
        }
    }
    // Done last so that server entries and the user's own entries both get the substitute name.
    for (TransportType& t : table)
        if (t.name.empty()) t.name = no_name;
    return whole;
}

std::string LineEncode(const std::string& text) { return TplEncode(text) + "|"; }

std::string TransportValue(const std::vector<TransportType>& table) {
    std::string out;
    for (const TransportType& t : table) {
        if (t.user_name.empty()) continue;
        // The field count is written with the first record only, so a table without any user name
        // gives an empty value.
        if (out.empty()) out = "5|";
        // Domain and name of a server entry are left empty, because the next build takes them from
        // the server's list by suffix. Suffix x, user u and password p, if encoding leaves them as
        // they are, give "5||x||u|p|".
        out += t.from_server ? "|" : LineEncode(t.domain);
        out += LineEncode(t.suffix);
        out += t.from_server ? "|" : LineEncode(t.name);
        out += LineEncode(t.user_name);
        out += LineEncode(t.password);
    }
    return out;
}

std::string TransportValueOnApply(const std::vector<TransportType>& table, bool read_whole,
                                  const std::string& stored) {
    // A value that was not read whole may hold records the table lacks; writing the table would
    // lose them, so the stored text is kept.
    return read_whole ? TransportValue(table) : stored;
}

std::vector<TransportStatus>& transport_statuses() {
    static std::vector<TransportStatus> statuses;
    return statuses;
}

void TransportStatusSet(const std::string& line) {
    // The detail is everything after the second blank and may hold blanks itself: "0 x bad login"
    // gives state 0, suffix "x" and detail "bad login". The second blank is required even when the
    // detail is empty.
    size_t b1 = line.find(' ');
    if (b1 == std::string::npos) return;
    size_t b2 = line.find(' ', b1 + 1);
    if (b2 == std::string::npos) return;
    TransportStatus s;
    s.state = std::atoi(line.substr(0, b1).c_str());
    s.suffix = line.substr(b1 + 1, b2 - b1 - 1);
    s.detail = line.substr(b2 + 1);
    for (TransportStatus& e : transport_statuses())
        if (e.suffix == s.suffix) {
            // The whole entry is replaced, so a detail from an earlier failure does not outlive
            // it.
            e = s;
            return;
        }
    transport_statuses().push_back(s);
}

void TransportStatusClearAll() { transport_statuses().clear(); }

std::string TransportStatusText(const std::string& suffix, int dots) {
    for (const TransportStatus& e : transport_statuses()) {
        if (e.suffix != suffix) continue;
        // dots must not be negative: the cast would turn it into a huge length.
        if (e.state == 1) return alang_get("Connecting") + " " + std::string(static_cast<size_t>(dots), '.');
        if (e.state == 2) return alang_get("Connected");
        std::string text = alang_get("Not Connected");
        // The detail is shown for state 0 only; other states besides 1 and 2 read as plain "Not
        // Connected".
        if (e.state == 0 && !e.detail.empty()) text += " (" + e.detail + ")";
        return text;
    }
    return "";
}

// ---- Saved contact lists.

namespace {

bool Begins(const std::string& line, const char* start) { return line.rfind(start, 0) == 0; }

void SemicolonLine(std::string line, const std::string& suffix, const ImportAdd& add, int& count) {
    // The name may run to the line's end: its line break is no part of it.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    size_t s1 = line.find(';');
    if (s1 == std::string::npos) return;
    size_t s2 = line.find(';', s1 + 1);
    if (s2 == std::string::npos) return;
    size_t s3 = line.find(';', s2 + 1);
    std::string number = line.substr(s1 + 1, s2 - s1 - 1);
    // The name ends at the third semicolon or, without one, at the line's end. "a;12;Bob;x" adds
    // "Bob" with "12" plus the suffix.
    std::string name = line.substr(s2 + 1, s3 == std::string::npos ? std::string::npos : s3 - s2 - 1);
    long n = 0;
    if (!WholeNumber(number, n) || n <= 0 || name.empty()) return;
    // The number is written out again from its value, so "007" becomes "7".
    add(name, std::to_string(n) + suffix);
    count++;
}

void ContactLine(const std::string& line, const std::string& suffix, const ImportAdd& add, int& count) {
    LogStep("Got line [%s]\n", line.c_str());
    size_t open = line.find("<contact>");
    if (open == std::string::npos) return;
    // 9 is the length of "<contact>". Only the first contact on a line is taken.
    size_t start = open + 9;
    size_t close = line.find("</contact>", start);
    if (close == std::string::npos) return;
    std::string text = line.substr(start, close - start);
    size_t lt = text.find('<');
    // Nested markup ends the address: "ann@host<b>" keeps "ann@host".
    if (lt != std::string::npos) text.resize(lt);
    if (text.empty()) return;
    std::string id = text;
    // Only the id changes: "ann@host" is shown as it is but added as "ann%host" plus the suffix.
    for (char& c : id)
        if (c == '@') c = '%';
    add(text, id + suffix);
    count++;
}

// Which nested blocks are open. It must live across the lines of one file and start fresh for the
// next.
struct BuddyState {
    bool buddy = false, list = false, group = false;
};

// Nesting is told by indentation: "Buddy {" starts at the margin, " list {" after one blank,
// groups after two and their members after three. After "  Pals {" the line "   ann" adds ann, and
// "  }" closes the group.
void BuddyLine(std::string line, BuddyState& st, const std::string& suffix, const ImportAdd& add, int& count) {
    size_t cut = line.find('\n');
    if (cut != std::string::npos) line.resize(cut);
    cut = line.find('\r');
    if (cut != std::string::npos) line.resize(cut);
    auto contact = [&](const std::string& screen) {
        if (screen.empty()) return;
        add(screen, screen + suffix);
        count++;
    };
    if (st.buddy) {
        if (Begins(line, "}")) st.buddy = false;
    } else if (Begins(line, "Buddy {")) {
        st.buddy = true;
    }
    if (!st.buddy) return;
    if (st.list) {
        if (Begins(line, " }")) st.list = false;
    } else if (Begins(line, " list {")) {
        st.list = true;
    }
    if (!st.list) return;
    // The closing line runs on into the next test, where it finds no blank after the brace and
    // adds nothing.
    if (st.group && Begins(line, "  }")) st.group = false;
    if (!st.group && line.size() > 2 && Begins(line, "  ") && line[2] != ' ') {
        if (line.find('{') != std::string::npos) {
            st.group = true;
            return;
        }
        size_t at = 2;
        // The first word is the group's name and is not added; in quotes it may hold blanks. Both
        // "  Pals ann bob" and "  \"My pals\" ann bob" add ann and bob.
        if (line[at] == '"' && line.find('"', at + 1) != std::string::npos) at = line.find('"', at + 1) + 1;
        size_t blank = line.find(' ', at);
        if (blank == std::string::npos) return;
        size_t w = blank + 1;
        while (w <= line.size()) {
            size_t next = line.find(' ', w);
            // Makes the last word end at the line's end, and w then passes it and stops the loop.
            // Double or trailing blanks give empty words, which contact skips.
            if (next == std::string::npos) next = line.size();
            contact(line.substr(w, next - w));
            w = next + 1;
        }
        return;
    }
    if (st.group && line.size() > 3 && Begins(line, "   ") && line[3] != '}' && line[3] != ' ') {
        // Only the first word is the screen name; anything after it on the line is ignored.
        size_t end = line.find(' ', 3);
        contact(line.substr(3, end == std::string::npos ? std::string::npos : end - 3));
    }
}

}  // namespace

int ImportContactsFile(ImportFormat format, const std::string& path, const std::string& suffix,
                       const ImportAdd& add) {
    int count = 0;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    BuddyState buddy;
    char buf[999];
    // The limit is tested between lines, so the count can end above 500, and one Buddy line may
    // add several at once.
    while (!std::feof(f) && count <= 500) {
        // A line longer than 998 characters arrives in pieces, and each piece is parsed as a line
        // of its own.
        if (!std::fgets(buf, sizeof buf, f) || !buf[0]) break;
        std::string line = buf;
        switch (format) {
            case ImportFormat::Semicolon: SemicolonLine(line, suffix, add, count); break;
            case ImportFormat::Contact: ContactLine(line, suffix, add, count); break;
            case ImportFormat::Buddy: BuddyLine(line, buddy, suffix, add, count); break;
        }
    }
    std::fclose(f);
    return count;
}

user TransportFriend(const std::string& address, const std::string& display, int main_hid) {
    user u;
    ClearUserStruct(u);
    // -3 marks an e-mail friend: the address identifies it, and the host id is the one the caller
    // passes in.
    u.uid = -3;
    u.hid = main_hid;
    u.display = display;
    u.email = address;
    return u;
}

std::string ImportResultText(int count) {
    if (count != 0) return LangAnsiStringf("Successfully imported %d friends", count);
    return alang_get(
        "Failed to import friends. No friends were found in the expected format. It is possible the format of the "
        "file has changed since this import feature was created.");
}

}  // namespace cl
