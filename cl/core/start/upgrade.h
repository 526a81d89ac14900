// The self-upgrade's rules that need no widget: which offers may be acted
// on, where the package goes, the download's percentage and the package's
// digest check. The login window (ui/login/MivraLoginUpgrade.cpp) does the rest.
#pragma once

#include <string>

namespace cl {

// A package name is a plain base name: not empty, no '/', '\' or "..".
bool UpgradeFileNameSafe(const std::string& name);
// Lower-case hex SHA-256 of the data.
std::string Sha256Hex(const std::string& data);
// Whether the data's SHA-256 equals the hex digest (either case); an empty
// digest never matches.
bool Sha256Matches(const std::string& data, const std::string& hex);
// The download's percentage; a total of 0 counts as 1.
int UpgradePercent(long long done, long long total);
// "<data folder>Upgrade Installation Files/<name>".
std::string UpgradePackagePath(const std::string& name);

}  // namespace cl

namespace cl::TLogin {

// The recorded offer may be shown and acted on: it came from the main server
// over verified TLS and names a safe package.
bool UpgradeOfferUsable();
// The notice of an offer while no user is logged in: the question waits for
// the next version check and the login window comes forward. Ignored for an
// offer that is not usable.
void AddUpgradeMessage(const std::string& text);

}  // namespace cl::TLogin
