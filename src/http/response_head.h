// SPDX-License-Identifier: MIT
#pragma once

namespace pexom {

// The standard reason phrase of an HTTP status code, for the log; "Unknown" for others.
const char* ReasonPhrase(int status);

}  // namespace pexom
