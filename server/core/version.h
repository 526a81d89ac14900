// The server's version text, which it and its peers compare as a version
// integer. Here at the bottom so that every layer may name it.
#pragma once

constexpr const char* KESTRUM_VERSION = "2.6k";
