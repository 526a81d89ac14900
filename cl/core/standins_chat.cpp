// Stand-ins for the message security a chat room's items use (see standins.h).
#include "core/lang.h"
#include "core/log.h"
#include "core/message_record.h"
#include "core/standins.h"

namespace cl {

std::string ExtractSignature(std::string& data) {
    static const std::string end = "-----END PKCS7-----";
    if (data.compare(0, std::string(kPkcs7Header).size(), kPkcs7Header) != 0) return "";
    size_t stop = data.find(end);
    if (stop == std::string::npos) return "";
    stop += end.size();
    std::string block = data.substr(0, stop);
    if (data.compare(stop, 2, "\r\n") == 0) stop += 2;
    else if (stop < data.size() && data[stop] == '\n') stop++;
    data.erase(0, stop);
    return block;
}

std::string DecryptAttachment(const std::string& data, bool, bool& decrypted) {
    LogDebug("DecryptAttachment(%d bytes): no key held yet", static_cast<int>(data.size()));
    decrypted = false;
    return alang_get(
        "This message is encrypted, but it could not be decrypted because your private key or certificate is not "
        "available");
}

}  // namespace cl
