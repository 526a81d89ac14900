// The start-up configuration: config0.ini, config1.ini and config.ini in the
// program folder (written by the server's package builder, never by the
// client) and the program-name marker file there. They name the program, and
// so its data folder, before anything else runs; the values stay for the
// life of the process.
#pragma once

#include <string>

namespace cl {

// Reads the marker and the three files from the program folder; returns 1.
int ConfigIniRead();
// The same from another folder (with its trailing '/'; tests).
int ConfigIniReadIn(const std::string& folder);
// One file of the folder last read from (the program folder); false when it
// cannot be opened.
bool ConfigIniReadFile(const std::string& name, bool remove);
// Forgets every value read (tests).
void ConfigIniReset();

std::string ConfigIniDefaultHostPort();
std::string ConfigIniDefaultLang();
std::string ConfigIniDefaultRunProcess();
std::string ConfigIniDefaultRunProcessChecked();
bool NoServerChange();
// The default account; the password goes only to the saved accounts, never to a log.
std::string DefaultUserName();
std::string DefaultPassword();
std::string DefaultBackgroundImage();
std::string DefaultBackgroundAdjust();
int TestActivate2();
int ConfigIniDefaultSSLPort();
bool ConfigIniUseSSL();
bool DefaultUserDataInProfileDirectory();
bool DefaultSetWindowsUserName();

// The fonts the start-up files name (the appearance module takes them up).
std::string DefaultFontName();
std::string DefaultFontName2();
int DefaultFontSize();
int DefaultFontSize2();

// The package's language (the value of language) as the language table,
// from "<language>.dat" in the program folder; nothing when none is named.
void ConfigIniLangSet();

// The program name: "Kestrum" unless the marker or a file names another.
std::string ProgramName();
const char* CProgramName();
void SetProgramName(const std::string& name);  // at most 99 characters
std::string DefaultProgramName();
std::string ProgramNameReplace(const std::string& text);
std::string TextReplace(const std::string& text, const std::string& from, const std::string& to);
std::string GetFileValue(const std::string& pattern, bool remove);
std::string GetProgramNameFromDisk();

// The class library's integer conversion: the whole text a decimal integer,
// else the fallback.
int StrToIntDef(const std::string& text, int fallback);

}  // namespace cl
