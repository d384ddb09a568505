// SPDX-License-Identifier: MIT
// The malformed-input corpus: one exchange per case against the real binary, each with its
// verdict: every byte the client receives, whether the proxy closes the connection or keeps it
// for a clean request, the log lines, and what the origin was sent.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "origin_server.h"

namespace pexom {

enum class Ending {
    Closed,  // the proxy closes the client's connection after the expected bytes
    Kept,    // the connection stays open and answers a clean request next
};

struct CorpusCase {
    std::string name;
    // What the client sends; "ORIGIN" stands for the origin's address and port.
    std::string request;
    // What the origin sends, piece by piece, once it has read a head; nothing: the origin is
    // never reached.
    std::vector<std::string> answer = {};
    // Every byte the client receives ("ORIGIN" replaced too).
    std::string expected;
    Ending ending = Ending::Closed;
    // Lines the log must show; lines with "ERROR" are the only error lines allowed.
    std::vector<std::string> logLines = {};
    // The exact bytes the origin receives, when they are the point; without a script of its
    // own, the origin reads all of what follows their head (a body, with no "ORIGIN" in it)
    // before it answers.
    std::optional<std::string> originGets = std::nullopt;
    // The origin keeps its connection open after answering (the proxy then decides the end).
    bool originStaysOpen = false;
    std::string settings = "";
    // The origin's own script in place of reading a head and answering (a tunnel's server).
    std::optional<OriginScript> script = std::nullopt;
};

inline void PrintTo(const CorpusCase& c, std::ostream* out) {
    *out << c.name;
}

// The answer every clean request gets from the origin.
inline const std::string kCleanAnswer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

// The status line of the proxy's own answers, with the standard reason phrase of its status.
inline std::string AnswerStatusLineOf(int status) {
    static const std::map<int, std::string> kPhrases = {
        {200, "OK"},          {400, "Bad Request"},         {403, "Forbidden"},
        {404, "Not Found"},   {408, "Request Time-out"},    {500, "Internal Server Error"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Time-out"}};
    return "HTTP/1.0 " + std::to_string(status) + " " + kPhrases.at(status) + "\r\n";
}

// The proxy's own error answer.
inline std::string ErrorAnswerOf(int status, const std::string& body,
                                 const std::string& type = "text/html") {
    return AnswerStatusLineOf(status) + "Content-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: " + type + "\r\nConnection: close\r\n\r\n" + body;
}

// The page of the proxy's own answers, its texts as the page holds them (escaped); each
// paragraph is left out when empty.
inline std::string ErrorPageOf(const std::string& title, const std::string& what = "",
                               const std::string& why = "") {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>pexom: " + title +
        "</title></head>\n<body>\n<h3>" + title + "</h3>\n";
    for (const std::string& paragraph : {what, why}) {
        if (!paragraph.empty()) {
            page += "<p>" + paragraph + "</p>\n";
        }
    }
    return page + "</body></html>\n";
}

// A refused image takes no room in the layout: a transparent GIF of one pixel.
inline const std::string kTransparentPixel(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04\x01\x00\x00\x00"
    "\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
    43);
inline const std::string kRefusedImage = ErrorAnswerOf(403, kTransparentPixel, "image/gif");

// The first bytes of that page: an answer of the proxy's own is one that holds them.
inline const std::string kAnswerPageStart = "<!DOCTYPE html>\n<html><head><meta charset";

inline const std::string kBadRequest = ErrorAnswerOf(400, ErrorPageOf("400 Bad Request"));
inline const std::string kUnsupported = ErrorAnswerOf(404, ErrorPageOf("Unsupported request"));
// A server that closes before its answer's head is complete has not answered.
inline const std::string kNoAnswer = ErrorAnswerOf(502, ErrorPageOf("No answer from server"));
// A head that cannot be followed, as its framing or its lines stand.
inline const std::string kBadAnswer = ErrorAnswerOf(502, ErrorPageOf("Invalid answer from server"));

// Runs one case on a fresh pexom and checks its whole verdict.
void RunCorpusCase(const CorpusCase& c);

// The case names of a table as test names.
struct CorpusCaseName {
    std::string operator()(const testing::TestParamInfo<CorpusCase>& info) const {
        return info.param.name;
    }
};

}  // namespace pexom
