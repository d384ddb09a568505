// SPDX-License-Identifier: MIT
#include "app/browser_hint.h"

#include "config/settings.h"
#include "report/message_catalogue.h"

namespace pexom {

namespace {

std::string HttpsText(InspectionState inspection) {
    switch (inspection) {
        case InspectionState::On:
            return MessageCatalogue::Format(5202);
        case InspectionState::NoUsableCa:
            return MessageCatalogue::Format(5203);
        case InspectionState::Off:
            break;
    }
    return MessageCatalogue::Format(5201);
}

}  // namespace

BrowserHint CurrentBrowserHint() {
    BrowserHint hint;
    // Both access rules listen on 127.0.0.1: "this machine" on loopback alone, the others on
    // every address.
    hint.m_port = g_settings.m_port;
    hint.m_inspection = CurrentStatus().m_inspection;
    hint.m_address = MessageCatalogue::Format(5200, {hint.m_port});
    hint.m_https = HttpsText(hint.m_inspection);
    return hint;
}

std::vector<std::string> ConsoleBrowserHintLines(const BrowserHint& hint) {
    std::vector<std::string> lines = {hint.m_address, hint.m_https};
    if (hint.m_inspection == InspectionState::Off) {
        lines.push_back(MessageCatalogue::Format(5204));
    }
    return lines;
}

}  // namespace pexom
