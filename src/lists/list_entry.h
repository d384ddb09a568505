// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace pexom {

// Why a typed entry cannot go into a URL list.
enum class EntryProblem {
    None,
    OtherScheme,  // a scheme other than http:// and https://
    NoHost,
    BadPort,  // a ':' after the host not followed by a port number
};

struct NormalisedEntry {
    std::string m_entry;
    EntryProblem m_problem = EntryProblem::None;
};

// A URL or entry as typed, in the form the URL lists match: the request's host followed by its
// path. "http://" or "https://" goes (in any case), so do user information, the port and a
// fragment; the host is in lower case, the path as typed. A leading '*' of a pattern stays.
NormalisedEntry NormaliseListEntry(std::string_view text);

// The sentence that tells the user why an entry was refused; empty for None.
std::string EntryProblemMessage(EntryProblem problem);

}  // namespace pexom
