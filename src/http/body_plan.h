// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pexom {

// How the end of a body is found.
enum class Framing {
    Length,      // a Content-Length counts its bytes
    Chunked,     // chunks up to the zero-size one; the proxy chunks for the client too
    UntilClose,  // the server's close ends it
};

// A content coding the proxy takes off a body so that the scanner reads its text and the mirror
// holds the resource itself. Adding one is an enumerator, its rows in the coding table
// (body_plan.cpp) and its decoder (content_decoder.cpp).
enum class Coding { Identity, Gzip, Deflate, Brotli, Zstd };

// The enumerator's name, for logs and test failures.
const char* ToString(Framing framing);
const char* ToString(Coding coding);
void PrintTo(Framing framing, std::ostream* out);
void PrintTo(Coding coding, std::ostream* out);

// The coding a content-coding name (one element of a Content-Encoding list, its blanks taken
// off) stands for, in any case: "x-gzip" is gzip and "identity" no coding (RFC 9110 section
// 8.4.1); none for a coding the proxy cannot take off.
std::optional<Coding> DecodableCoding(std::string_view name);

// Adds to offered (", " between elements) the elements of a browser's Accept-Encoding list
// (RFC 9110 section 12.5.3) that name a coding the proxy can take off, each with its weight as
// the browser wrote it: the server is offered no coding the proxy could not read.
void AddDecodableCodings(std::string_view acceptEncoding, std::string& offered);

// The codings of a body in the order they were applied; decoding takes them off from the last.
class CodingStack {
  public:
    // More than any server applies; a longer list is passed on whole.
    static constexpr size_t kMaxCodings = 4;

    CodingStack() = default;
    CodingStack(std::initializer_list<Coding> applied);

    // Adds the coding applied after those held; false when the stack is full.
    bool Push(Coding coding);
    std::span<const Coding> Applied() const { return std::span(m_codings).first(m_count); }
    bool IsEmpty() const { return m_count == 0; }

    bool operator==(const CodingStack& other) const;

  private:
    std::array<Coding, kMaxCodings> m_codings{};
    size_t m_count = 0;
};

void PrintTo(const CodingStack& stack, std::ostream* out);

// What a response head has said of its body so far, line by line.
struct BodyAnnounced {
    bool transferCoded = false;  // a Transfer-Encoding was given
    bool chunked = false;        // the last coding it names is chunked
    // The Content-Encoding codings the proxy can take off, in order; only while every coding
    // named is one of them.
    CodingStack codings{};
    // Every Content-Encoding list as the server wrote it, joined by ", ".
    std::string codingNames;
    // A coding the proxy cannot take off was named, or more than the stack holds.
    bool codingUnknown = false;
    std::optional<int64_t> length;  // the Content-Length
    bool lengthInvalid = false;     // a Content-Length outside the grammar, or two that differ

    // Adds a Transfer-Encoding line's value: the last line's last coding decides.
    void AddTransferCoding(std::string_view value);
    // Adds a Content-Length line's value.
    void AddLength(std::string_view value);
    // Adds a Content-Encoding line's value (its line end may follow).
    void AddContentCoding(std::string_view value);
};

// The chain chosen for a body when its head ends.
struct BodyPlan {
    Framing framing = Framing::UntilClose;
    int64_t length = 0;  // the announced length of a Length framing
    // The codings the proxy takes off; the client gets the body without them.
    CodingStack decoded{};
    // The body keeps the server's codings (not text, or one the proxy cannot take off): the
    // client is told of them again, the scanner cannot read it and the mirror never holds it.
    bool codingPassedOn = false;

    bool operator==(const BodyPlan&) const = default;
};

// Framing as RFC 9112 section 6.3 reads it: a Transfer-Encoding ending in chunked is chunked,
// any other is read to the close, and either leaves any Content-Length unread; otherwise the
// length counts. None when the length is invalid: where the body ends cannot be known. Codings
// are taken off only a text body (decodeText), and only when the proxy can take off every one
// of them.
std::optional<BodyPlan> ChooseBody(const BodyAnnounced& head, bool decodeText);

}  // namespace pexom
