// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace pexom {

// How the end of a body is found.
enum class Framing {
    Length,      // a Content-Length counts its bytes
    Chunked,     // chunks up to the zero-size one; the proxy chunks for the client too
    UntilClose,  // the server's close ends it
};

// A content coding the proxy takes off a body so that the scanner reads its text. Adding one
// is an enumerator, its row in the coding table (body_plan.cpp) and its case in the pipeline's
// decoding stage.
enum class Coding { Identity, Gzip };

// The enumerator's name, for logs and test failures.
const char* ToString(Framing framing);
const char* ToString(Coding coding);
void PrintTo(Framing framing, std::ostream* out);
void PrintTo(Coding coding, std::ostream* out);

// The coding a Content-Encoding value names, when the proxy can take it off: its name at the
// start of the value, after blanks and tabs, in any case.
std::optional<Coding> DecodableCoding(std::string_view value);
// The name a Content-Encoding line gives the coding.
std::string_view CodingName(Coding coding);

// What a response head has said of its body so far, line by line.
struct BodyAnnounced {
    bool transferCoded = false;     // a Transfer-Encoding was given
    bool chunked = false;           // the last coding it names is chunked
    std::optional<Coding> coding;   // a Content-Encoding the proxy can take off
    std::optional<int64_t> length;  // the Content-Length
    bool lengthInvalid = false;     // a Content-Length outside the grammar, or two that differ

    // Adds a Transfer-Encoding line's value: the last line's last coding decides.
    void AddTransferCoding(std::string_view value);
    // Adds a Content-Length line's value.
    void AddLength(std::string_view value);
};

// The chain chosen for a body when its head ends.
struct BodyPlan {
    Framing framing = Framing::UntilClose;
    int64_t length = 0;  // the announced length of a Length framing
    // The coding the proxy takes off; the client gets the body without it.
    Coding decoded = Coding::Identity;
    // A coding left on, since the body is not text: the client is told of it again.
    Coding passedOn = Coding::Identity;

    bool operator==(const BodyPlan&) const = default;
};

// Framing as RFC 9112 section 6.3 reads it: a Transfer-Encoding ending in chunked is chunked,
// any other is read to the close, and either leaves any Content-Length unread; otherwise the
// length counts. None when the length is invalid: where the body ends cannot be known. A
// coding is taken off only a text body (decodeText).
std::optional<BodyPlan> ChooseBody(const BodyAnnounced& head, bool decodeText);

}  // namespace pexom
