// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string_view>

#include "report/message_catalogue.h"

namespace pexom {

// The core's texts are UTF-8 here.
inline QString FromCore(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The catalogue's language decides the dialogs' and popups' own captions.
inline bool InJapanese() {
    return MessageCatalogue::Template(5168) != "Inconsistent action.";
}

}  // namespace pexom
