// SPDX-License-Identifier: MIT
#pragma once

#include <zlib.h>

#include <string>

namespace pexom {

// The body of a chunked message; empty when the framing is broken.
inline std::string Unchunk(std::string text) {
    std::string body;
    for (;;) {
        auto lineEnd = text.find("\r\n");
        if (lineEnd == std::string::npos) {
            return {};
        }
        size_t size = std::stoul(text.substr(0, lineEnd), nullptr, 16);
        if (size == 0) {
            return text.substr(lineEnd) == "\r\n\r\n" ? body : std::string();
        }
        body += text.substr(lineEnd + 2, size);
        text.erase(0, lineEnd + 2 + size + 2);
    }
}

// Raw deflate (windowBits -15) or a whole gzip member (31) of text, as zlib writes it.
inline std::string Deflate(const std::string& text, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string packed(text.size() + 1024, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// An answer as the proxy sends it to a client that asked to close: its head says so in one
// line of its own, wherever it stands; the answer without that line, or "(no close)".
inline std::string WithoutCloseLine(std::string answer) {
    const std::string line = "\r\nConnection: close\r\n";
    size_t at = answer.find(line);
    if (at == std::string::npos || at > answer.find("\r\n\r\n")) {
        return "(no close)";
    }
    return answer.erase(at, line.size() - 2);
}

// A gzip member of text with zlib's own header and trailer.
inline std::string GzipMember(const std::string& text) {
    return Deflate(text, 15 + 16);
}

}  // namespace pexom
