// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lists/url_list.h"

namespace pexom {

// The reject-list entry for a URL key (host followed by path): the key itself, or, for a host
// with a dot, the key with its first host label replaced by "*".
std::optional<std::string> FindRejectEntry(const UrlList& rejectList, std::string_view key);

}  // namespace pexom
