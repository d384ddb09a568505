// SPDX-License-Identifier: MIT
#include "http/proxy_answers.h"

#include <iterator>
#include <ostream>

#include "cache/resource_kinds.h"
#include "http/response_head.h"

namespace pexom {

namespace {

struct AnswerText {
    int status;
    std::string_view title;
};

AnswerText TextOfAnswer(Answer answer) {
    switch (answer) {
        case Answer::None:
        case Answer::Tunnel:
        case Answer::UnframedBodyEnded:
        case Answer::NotFound:
            return {404, "404 not found"};
        case Answer::Unsupported:
            return {404, "Unsupported request"};
        case Answer::BadRequest:
            return {400, "400 Bad Request"};
        case Answer::CannotResolve:
            return {502, "Host name not found"};
        case Answer::ConnectionFailed:
            return {502, "Connection failed"};
        case Answer::RelayUnavailable:
            return {502, "Relay proxy is unavailable"};
        case Answer::NullContent:
            return {500, "Nothing to send"};
        case Answer::Banner:
            return {403, "Refused as a banner"};
        case Answer::Void:
            return {403, "Refused by the reject list"};
        case Answer::TimedOut:
            return {504, "Connection timed out"};
        case Answer::GzipError:
            return {502, "gzip stream extraction error"};
        case Answer::HeadTimedOut:
            return {408, "Request timed out"};
        case Answer::TooManyClients:
            return {503, "Too many connections"};
        case Answer::NoAnswer:
            return {502, "No answer from server"};
        case Answer::RefusedTunnel:
            return {403, "Rejected host"};
        case Answer::BadAnswer:
            return {502, "Invalid answer from server"};
        case Answer::Offline:
            return {504, "pexom is off line"};
    }
    return {404, "404 not found"};
}

// A transparent GIF of one pixel (GIF89a, a two-colour table, the graphic control extension
// marking colour 0 transparent, one LZW-coded pixel).
constexpr unsigned char kTransparentPixel[] = {
    'G',  'I',  'F',  '8',  '9',  'a',  0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
    0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

bool IsRefusal(Answer answer) {
    return answer == Answer::Void || answer == Answer::Banner;
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string AnswerPage(std::string_view title, const AnswerDetail& detail) {
    std::string shownTitle = EscapeHtml(title);
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>pexom: " + shownTitle +
        "</title></head>\n<body>\n<h3>" + shownTitle + "</h3>\n";
    for (const std::string* paragraph : {&detail.what, &detail.why}) {
        if (!paragraph->empty()) {
            page += "<p>" + EscapeHtml(*paragraph) + "</p>\n";
        }
    }
    return page + "</body></html>\n";
}

ProxyAnswer MakeAnswer(Answer answer, const AnswerDetail& detail, int contentKind) {
    AnswerText text = TextOfAnswer(answer);
    if (IsRefusal(answer) && IsImageKind(contentKind)) {
        return {text.status, "image/gif",
                std::string(std::begin(kTransparentPixel), std::end(kTransparentPixel))};
    }
    // Only the fixed title goes into the comment: no outside text can end it.
    if (IsScriptOrStyle(contentKind)) {
        return {200, "text/html", "// " + std::string(text.title) + " //\r\n"};
    }
    return {text.status, "text/html", AnswerPage(text.title, detail)};
}

std::string AnswerHead(int status, std::string_view contentType, size_t bodyLength) {
    return "HTTP/1.0 " + std::to_string(status) + " " + ReasonPhrase(status) +
           "\r\nContent-Length: " + std::to_string(bodyLength) +
           "\r\nContent-Type: " + std::string(contentType) + "\r\nConnection: close\r\n\r\n";
}

const char* ToString(Answer value) {
    switch (value) {
        case Answer::None:
            return "None";
        case Answer::Tunnel:
            return "Tunnel";
        case Answer::NotFound:
            return "NotFound";
        case Answer::Unsupported:
            return "Unsupported";
        case Answer::BadRequest:
            return "BadRequest";
        case Answer::CannotResolve:
            return "CannotResolve";
        case Answer::ConnectionFailed:
            return "ConnectionFailed";
        case Answer::RelayUnavailable:
            return "RelayUnavailable";
        case Answer::NullContent:
            return "NullContent";
        case Answer::Banner:
            return "Banner";
        case Answer::Void:
            return "Void";
        case Answer::TimedOut:
            return "TimedOut";
        case Answer::GzipError:
            return "GzipError";
        case Answer::HeadTimedOut:
            return "HeadTimedOut";
        case Answer::TooManyClients:
            return "TooManyClients";
        case Answer::NoAnswer:
            return "NoAnswer";
        case Answer::UnframedBodyEnded:
            return "UnframedBodyEnded";
        case Answer::RefusedTunnel:
            return "RefusedTunnel";
        case Answer::BadAnswer:
            return "BadAnswer";
        case Answer::Offline:
            return "Offline";
    }
    return "?";
}

void PrintTo(Answer value, std::ostream* out) {
    *out << ToString(value);
}

}  // namespace pexom
