// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "report/desktop.h"

namespace pexom {

// An insert of a catalogue message: a text or a number.
using MessageArg = std::variant<std::string_view, int64_t>;
using MessageArgs = std::initializer_list<MessageArg>;

namespace MessageCatalogue {

enum class Language { English, Japanese };

// Japanese when the locale (LC_ALL, then LC_MESSAGES, then LANG) begins with "ja".
Language LanguageFromEnvironment();
void SetLanguage(Language language);
// The language of the messages, which the front-ends' own captions follow.
Language CurrentLanguage();

// The template of a message number in the current language; empty for an unknown number.
std::string_view Template(int number);

// Expands "%1", "%2" and their printf forms "%1!d!", "%1!02x!"; "%%" is one percent sign.
// The result is cut to 1023 bytes, at a character boundary.
std::string Expand(std::string_view pattern, MessageArgs args);
std::string Format(int number, MessageArgs args = {});

// The formatted message in a box titled "pexom error".
BoxAnswer ShowBox(BoxIcon icon, int number, MessageArgs args = {});
// The template filled with args, in a box with the given title and buttons.
BoxAnswer AskBox(int number, std::string_view title, BoxButtons buttons, BoxIcon icon,
                 BoxAnswer defaultAnswer = BoxAnswer::Ok, MessageArgs args = {});

}  // namespace MessageCatalogue

inline constexpr std::string_view kErrorTitle = "pexom error";
inline constexpr std::string_view kWarningTitle = "pexom warning";
inline constexpr std::string_view kNotificationTitle = "pexom notification";
inline constexpr std::string_view kConfirmationTitle = "pexom confirmation";

}  // namespace pexom
