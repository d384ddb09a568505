// SPDX-License-Identifier: MIT
#include "http/proxy_answers.h"

#include <ostream>

namespace pexom {

AnswerText TextOfAnswer(Answer answer) {
    switch (answer) {
        case Answer::None:
        case Answer::Tunnel:
        case Answer::UnframedBodyEnded:
        case Answer::NotFound:
            return {404, "404 not found", false};
        case Answer::Unsupported:
            return {404, "Unsupported request", false};
        case Answer::BadRequest:
            return {400, "400 Bad Request", false};
        case Answer::CannotResolve:
            return {404, "Can't resolve host's name", false};
        case Answer::ConnectionFailed:
            return {404, "Connection failed", false};
        case Answer::RelayUnavailable:
            return {404, "Relay proxy is unavailable", false};
        case Answer::NullContent:
            return {200, "// ERROR: null content //\r\n", true};
        case Answer::Banner:
            return {200, "// banner //\r\n", true};
        case Answer::Void:
            return {200, "// void //\r\n", true};
        case Answer::TimedOut:
            return {404, "Connection timed out", false};
        case Answer::GzipError:
            return {404, "gzip stream extraction error", false};
        case Answer::HeadTimedOut:
            return {408, "Request timed out", false};
        case Answer::TooManyClients:
            return {503, "Too many connections", false};
        case Answer::NoAnswer:
            return {502, "No answer from server", false};
        case Answer::RefusedTunnel:
            return {403, "Rejected host", false};
        case Answer::BadAnswer:
            return {502, "Invalid answer from server", false};
    }
    return {404, "404 not found", false};
}

std::string ErrorBody(std::string_view message, bool scriptOrStyle, int& status) {
    if (scriptOrStyle) {
        status = 200;
        return "// " + std::string(message) + " //\r\n";
    }
    return "<HTML><BODY>\r\n<H3>pexom error</H3>\r\n" + std::string(message) +
           "<BR>\r\n</BODY></HTML>\r\n";
}

std::string AnswerBody(Answer answer, bool scriptOrStyle, int& status) {
    AnswerText text = TextOfAnswer(answer);
    status = text.status;
    return text.isBody ? std::string(text.text) : ErrorBody(text.text, scriptOrStyle, status);
}

std::string AnswerHead(int status, size_t bodyLength) {
    return "HTTP/1.0 " + std::to_string(status) +
           " ERROR\r\nContent-Length: " + std::to_string(bodyLength) +
           "\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";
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
    }
    return "?";
}

void PrintTo(Answer value, std::ostream* out) {
    *out << ToString(value);
}

}  // namespace pexom
