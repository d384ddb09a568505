// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// A host name the resolver refuses on the spot: its first label is longer than the 63
// characters a name may have, so no query ever leaves the machine.
inline constexpr const char* kUnresolvableHost =
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.test";

}  // namespace pexom
