// SPDX-License-Identifier: MIT
#include "http/body_plan.h"

#include <algorithm>
#include <iterator>
#include <ostream>

#include "http/header_fields.h"
#include "http/response_head.h"
#include "text/ascii_case.h"
#include "text/numbers.h"
#include "text/text_pieces.h"

namespace pexom {

namespace {

struct CodingRow {
    Coding coding;
    std::string_view name;
};

// The codings the proxy can decode.
constexpr CodingRow kCodings[] = {
    {Coding::Gzip, "gzip"},
};

}  // namespace

const char* ToString(Framing framing) {
    switch (framing) {
        case Framing::Length:
            return "Length";
        case Framing::Chunked:
            return "Chunked";
        case Framing::UntilClose:
            return "UntilClose";
    }
    return "?";
}

const char* ToString(Coding coding) {
    switch (coding) {
        case Coding::Identity:
            return "Identity";
        case Coding::Gzip:
            return "Gzip";
    }
    return "?";
}

std::optional<Coding> DecodableCoding(std::string_view value) {
    std::string_view named = SkipBlanks(value);
    auto row = std::find_if(std::begin(kCodings), std::end(kCodings), [named](const CodingRow& c) {
        return StartsWithNoCase(named, c.name);
    });
    if (row == std::end(kCodings)) {
        return std::nullopt;
    }
    return row->coding;
}

std::string_view CodingName(Coding coding) {
    auto row = std::find_if(std::begin(kCodings), std::end(kCodings),
                            [coding](const CodingRow& c) { return c.coding == coding; });
    return row == std::end(kCodings) ? "identity" : row->name;
}

void BodyAnnounced::AddTransferCoding(std::string_view value) {
    transferCoded = true;
    chunked = IsChunkedLast(WithoutLineEnd(value));
}

void BodyAnnounced::AddLength(std::string_view value) {
    std::optional<int64_t> read = ContentLengthValue(WithoutLineEnd(value));
    if (!read || (length && *length != *read)) {
        lengthInvalid = true;
    }
    length = read;
}

std::optional<BodyPlan> ChooseBody(const BodyAnnounced& head, bool decodeText) {
    BodyPlan plan;
    if (head.transferCoded) {
        plan.framing = head.chunked ? Framing::Chunked : Framing::UntilClose;
    } else if (head.lengthInvalid) {
        return std::nullopt;
    } else if (head.length) {
        plan.framing = Framing::Length;
        plan.length = *head.length;
    }
    if (head.coding) {
        (decodeText ? plan.decoded : plan.passedOn) = *head.coding;
    }
    return plan;
}

void PrintTo(Framing framing, std::ostream* out) {
    *out << ToString(framing);
}

void PrintTo(Coding coding, std::ostream* out) {
    *out << ToString(coding);
}

}  // namespace pexom
