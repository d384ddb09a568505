// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lists/url_list.h"

namespace pexom {

// The reject-list entry for a URL key (host followed by path): the key itself, or, for a host
// name with a dot, the key with its first host label replaced by "*". An IPv6 literal is
// matched as written, brackets included ("[2001:db8::1]/ads/").
std::optional<ListEntry> FindRejectEntry(const UrlList& rejectList, std::string_view key);

// A host name as host lists hold it: ASCII letters in lower case, one trailing dot dropped.
std::string HostListForm(std::string_view host);

// Whether a host list (entries in HostListForm) names the host: the host itself, or
// "*.DOMAIN" for the domain and every name below it ("*.example.com" holds example.com and
// a.b.example.com).
bool IsHostListed(const UrlList& hostList, std::string_view host);

}  // namespace pexom
