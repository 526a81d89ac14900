#include "core/args.h"

#include "core/main_calls.h"
#include "core/trace.h"

#include <cstring>

namespace cl {

namespace {

// Quoted header parameter as browsers write it (RFC 7578, section 4.2).
std::string QuotedName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string BaseName(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AppendDisposition(std::string& part, const std::string& name) {
    part += "Content-Disposition: form-data; name=\"";
    part += QuotedName(name);
    part += '"';
}

} // namespace

std::string Encode(const std::string& text) {
    CL_FN_HERE();
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
            c == '_') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void AddArgs(std::string& args, const std::string& name, const std::string& value) {
    CL_FN_HERE();
    args += '&';
    args += Encode(name);
    args += '=';
    args += Encode(value);
}

void AddArgs(std::string& args, const std::string& name, long long value) {
    CL_FN_HERE();
    AddArgs(args, name, std::to_string(value));
}

void AddArgs(std::string& args, const std::string& name) { AddArgs(args, name, name); }

void AddArgs(DBuf* b, const std::string& name, const std::string& value) {
    CL_FN_HERE();
    // Encoded texts hold no zero byte, so each goes in as a terminated text.
    dbuf_add(b, "&");
    dbuf_add(b, Encode(name).c_str());
    dbuf_add(b, "=");
    dbuf_add(b, Encode(value).c_str());
}

void AddMimeArg(PartList& parts, const std::string& name, const std::string& value) {
    CL_FN_HERE();
    std::string part;
    AppendDisposition(part, name);
    part += "\r\n\r\n";
    part += value;
    part += "\r\n";
    parts.push_back(std::move(part));
}

void AddMimeFileArg(PartList& parts, const std::string& name, const std::string& file_name,
                    const std::string& content) {
    CL_FN_HERE();
    std::string base = BaseName(file_name);
    std::string part;
    AppendDisposition(part, name);
    part += "; filename=\"";
    part += QuotedName(base);
    part += "\"\r\nContent-Type: ";
    part += ContentType(base);
    part += "\r\n\r\n";
    part += content;
    part += "\r\n";
    parts.push_back(std::move(part));
}

void AddBothArgs(std::string& args, PartList& parts, const std::string& name,
                 const std::string& value) {
    CL_FN_HERE();
    AddMimeArg(parts, name, value);
    AddArgs(args, name, value);
}

std::string ContentType(const std::string& file_name) {
    CL_FN_HERE();
    return lib_content_type(file_name.substr(0, 999).c_str());
}

} // namespace cl
