// Request arguments: the URL-encoded "&name=value" string and the
// multipart/form-data part list that the connection manager frames.
#pragma once

#include "core/dbuf.h"

#include <string>
#include <vector>

namespace cl {

using PartList = std::vector<std::string>;

// Letters, digits, '.' and '_' stay, blank becomes '+', every other byte %XX.
std::string Encode(const std::string& text);

void AddArgs(std::string& args, const std::string& name, const std::string& value);
void AddArgs(std::string& args, const std::string& name, long long value);
// A value that is its own name: the form of a pressed submit button.
void AddArgs(std::string& args, const std::string& name);
void AddArgs(DBuf* b, const std::string& name, const std::string& value);

// Each element is a whole part: headers, empty line, content, CR LF. Names go
// in quoted with '"', CR and LF as %22, %0D, %0A; a file part names the base
// name only, so the local path stays on this machine.
void AddMimeArg(PartList& parts, const std::string& name, const std::string& value);
void AddMimeFileArg(PartList& parts, const std::string& name, const std::string& file_name,
                    const std::string& content);
// Builds both forms; the caller picks one by whether files go with the request.
void AddBothArgs(std::string& args, PartList& parts, const std::string& name,
                 const std::string& value);

std::string ContentType(const std::string& file_name);

} // namespace cl
