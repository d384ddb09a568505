// SPDX-License-Identifier: MIT
#include "lists/list_entry.h"

#include "report/message_catalogue.h"
#include "text/ascii_case.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

constexpr int kLargestPort = 65535;

bool IsPort(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= kLargestPort;
}

}  // namespace

NormalisedEntry NormaliseListEntry(std::string_view text) {
    text = TrimBlanks(text);
    if (auto scheme = text.find("://");
        scheme != std::string_view::npos &&
        text.substr(0, scheme).find('/') == std::string_view::npos) {
        std::string_view name = text.substr(0, scheme);
        if (!EqualsNoCase(name, "http") && !EqualsNoCase(name, "https")) {
            return {{}, EntryProblem::OtherScheme};
        }
        text.remove_prefix(scheme + 3);
    }
    text = text.substr(0, text.find('#'));
    size_t pathStart = std::min(text.find_first_of("/?"), text.size());
    std::string_view authority = text.substr(0, pathStart);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // An IPv6 address keeps its colons inside the brackets.
    size_t hostEnd = authority.starts_with('[') ? authority.find(']') : 0;
    hostEnd = hostEnd == std::string_view::npos ? authority.size() : hostEnd;
    size_t colon = authority.find(':', hostEnd);
    std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos && !IsPort(authority.substr(colon + 1))) {
        return {{}, EntryProblem::BadPort};
    }
    if (host.empty()) {
        return {{}, EntryProblem::NoHost};
    }
    NormalisedEntry result;
    for (char c : host) {
        result.m_entry += LowerAscii(c);
    }
    result.m_entry += text.substr(pathStart);
    return result;
}

std::string EntryProblemMessage(EntryProblem problem) {
    switch (problem) {
        case EntryProblem::OtherScheme:
            return MessageCatalogue::Format(5187);
        case EntryProblem::NoHost:
            return MessageCatalogue::Format(5188);
        case EntryProblem::BadPort:
            return MessageCatalogue::Format(5189);
        case EntryProblem::None:
            break;
    }
    return {};
}

}  // namespace pexom
