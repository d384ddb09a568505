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

// The content-coding names the proxy can take off (RFC 9110 section 8.4.1, RFC 7932, RFC 8878).
constexpr CodingRow kCodings[] = {
    {Coding::Gzip, "gzip"}, {Coding::Gzip, "x-gzip"}, {Coding::Deflate, "deflate"},
    {Coding::Brotli, "br"}, {Coding::Zstd, "zstd"},   {Coding::Identity, "identity"},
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
        case Coding::Deflate:
            return "Deflate";
        case Coding::Brotli:
            return "Brotli";
        case Coding::Zstd:
            return "Zstd";
    }
    return "?";
}

std::optional<Coding> DecodableCoding(std::string_view name) {
    auto row = std::find_if(std::begin(kCodings), std::end(kCodings),
                            [name](const CodingRow& c) { return EqualsNoCase(name, c.name); });
    if (row == std::end(kCodings)) {
        return std::nullopt;
    }
    return row->coding;
}

void AddDecodableCodings(std::string_view acceptEncoding, std::string& offered) {
    std::string_view rest = TrimBlanks(WithoutLineEnd(acceptEncoding));
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view element = TrimBlanks(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (!DecodableCoding(TrimBlanks(element.substr(0, element.find(';'))))) {
            continue;
        }
        if (!offered.empty()) {
            offered += ", ";
        }
        offered += element;
    }
}

CodingStack::CodingStack(std::initializer_list<Coding> applied) {
    for (Coding coding : applied) {
        Push(coding);
    }
}

bool CodingStack::Push(Coding coding) {
    if (m_count == kMaxCodings) {
        return false;
    }
    m_codings[m_count++] = coding;
    return true;
}

bool CodingStack::operator==(const CodingStack& other) const {
    return std::ranges::equal(Applied(), other.Applied());
}

void PrintTo(const CodingStack& stack, std::ostream* out) {
    *out << "{";
    for (Coding coding : stack.Applied()) {
        *out << " " << ToString(coding);
    }
    *out << " }";
}

void BodyAnnounced::AddContentCoding(std::string_view value) {
    value = TrimBlanks(WithoutLineEnd(value));
    if (!codingNames.empty()) {
        codingNames += ", ";
    }
    codingNames += value;
    while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view name = TrimBlanks(value.substr(0, comma));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (name.empty()) {
            continue;  // an empty list element names nothing
        }
        std::optional<Coding> coding = DecodableCoding(name);
        // A coding named beyond what the stack holds is as undecodable as an unknown one.
        if (!coding || (*coding != Coding::Identity && !codings.Push(*coding))) {
            codingUnknown = true;
        }
    }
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
    if (head.codingUnknown || (!decodeText && !head.codings.IsEmpty())) {
        plan.codingPassedOn = true;
    } else {
        plan.decoded = head.codings;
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
