// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <string_view>

namespace pexom {

// The core's texts are UTF-8 here.
inline QString FromCore(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace pexom
