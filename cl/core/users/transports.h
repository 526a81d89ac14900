// Gateway transports: the server's gateway list and the user's gateway
// preference as one table, the connection states the server reports, and
// the readers of saved contact lists that turn contacts into gateway friends.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cl {

struct TransportType {
    bool from_server = false;
    std::string name, suffix, domain, user_name, password, user_label, password_label;
};

struct TransportStatus {
    std::string suffix, detail;
    int state = 0;  // 0 not connected, 1 connecting, 2 connected; others read as 0
};

// The records of a gateway value: the field count N first, then N fields per
// gateway, each followed by "|" and line-decoded; the first five of a record
// are kept. True when the whole text was read: a count of at least five and
// nothing cut off (an empty text is whole too).
bool TransportRecords(const std::string& value, std::vector<std::vector<std::string>>& records);

// The page's table from the server's list and the user's value; gateways
// without a name get no_name. Returns whether the user's value was read whole.
bool TransportTableBuild(const std::string& server_list, const std::string& user_value, const std::string& no_name,
                         std::vector<TransportType>& table);

// The user's value from the table: gateways with a login name only.
std::string TransportValue(const std::vector<TransportType>& table);

// What an Apply stores: the value from the table, or the stored value as it
// stands when it was not read whole (a part read is never written back).
std::string TransportValueOnApply(const std::vector<TransportType>& table, bool read_whole,
                                  const std::string& stored);

// One field line-encoded and followed by "|".
std::string LineEncode(const std::string& text);

// The one table of reported states, kept across openings of the window.
std::vector<TransportStatus>& transport_statuses();
// A status line: "STATE SUFFIX DETAIL"; a line without two blanks is ignored.
void TransportStatusSet(const std::string& line);
void TransportStatusClearAll();
// The state text for a suffix ("" when none was reported); dots behind "Connecting".
std::string TransportStatusText(const std::string& suffix, int dots);

// ---- Saved contact lists.
enum class ImportFormat { Semicolon, Contact, Buddy };

// Adds one friend (display name, gateway address).
using ImportAdd = std::function<void(const std::string& display, const std::string& address)>;
// Reads the file and adds each contact found, the suffix behind its id; at
// most 501 contacts. The count added; 0 also when the file does not open.
int ImportContactsFile(ImportFormat format, const std::string& path, const std::string& suffix, const ImportAdd& add);
// The friend record of one imported contact on the main server.
struct user;
user TransportFriend(const std::string& address, const std::string& display, int main_hid);
// The notice shown after an import.
std::string ImportResultText(int count);

}  // namespace cl
