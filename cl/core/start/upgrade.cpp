#include "core/upgrade.h"

#include "core/log.h"
#include "core/login_state.h"
#include "core/paths.h"
#include "core/trace.h"

#include <cctype>
#include <cstdio>
#include <openssl/evp.h>

namespace cl {

bool UpgradeFileNameSafe(const std::string& name) {
    return !name.empty() && name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string Sha256Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr) != 1) return "";
    std::string hex;
    char two[3];
    for (unsigned int i = 0; i < n; i++) {
        std::snprintf(two, sizeof two, "%02x", md[i]);
        hex += two;
    }
    return hex;
}

bool Sha256Matches(const std::string& data, const std::string& hex) {
    std::string want;
    for (char c : hex) want += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string have = Sha256Hex(data);
    return !want.empty() && !have.empty() && want == have;
}

int UpgradePercent(long long done, long long total) {
    return static_cast<int>(done * 100 / (total == 0 ? 1 : total));
}

std::string UpgradePackagePath(const std::string& name) { return PathFile("Upgrade Installation Files/" + name); }

}  // namespace cl

namespace cl::TLogin {

bool UpgradeOfferUsable() {
    const Members& f = self();
    return f.UpgradeOffered && f.UpgradeOfferVerified && UpgradeFileNameSafe(f.NewVersionFileName);
}

void AddUpgradeMessage(const std::string& text) {
    CL_FN("TLogin::AddUpgradeMessage");
    if (!UpgradeOfferUsable()) {
        LogInfo("Upgrade not offered by the main server over verified TLS: no notice");
        return;
    }
    Members& f = self();
    f.AutoLoginActive = false;
    f.UpgradeQuestionPending = true;
    f.UpgradeMessage = text;
    if (window_hooks().ShowForUpgrade) window_hooks().ShowForUpgrade();
}

}  // namespace cl::TLogin
