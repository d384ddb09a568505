// SPDX-License-Identifier: MIT
#include "report/message_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "recording_desktop.h"
#include "source_tree.h"

namespace pexom {

namespace {

using MessageCatalogue::Language;

// The inserts of a template ("%1", "%2!d!"...), in order of appearance.
struct Insert {
    int index;         // 1 for "%1"
    std::string form;  // "d" for "%1!d!", empty for "%1"
    bool operator==(const Insert&) const = default;
};

std::vector<Insert> Inserts(std::string_view pattern) {
    std::vector<Insert> inserts;
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '%' && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        if (pattern[i] != '%' || pattern[i + 1] < '1' || pattern[i + 1] > '9') {
            continue;
        }
        Insert insert{pattern[i + 1] - '0', {}};
        if (i + 2 < pattern.size() && pattern[i + 2] == '!') {
            auto close = pattern.find('!', i + 3);
            insert.form = pattern.substr(i + 3, close - i - 3);
        }
        inserts.push_back(insert);
    }
    return inserts;
}

void PrintTo(const Insert& insert, std::ostream* out) {
    *out << '%' << insert.index << (insert.form.empty() ? "" : "!" + insert.form + "!");
}

std::vector<Insert> SortedByIndex(std::vector<Insert> inserts) {
    std::sort(inserts.begin(), inserts.end(),
              [](const Insert& a, const Insert& b) { return a.index < b.index; });
    return inserts;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// The top-level, comma-separated parts of `text` up to the bracket that closes before it ends
// (or its end); `end` is set to where that bracket stands.
std::vector<std::string_view> SplitArguments(std::string_view text, size_t* end = nullptr) {
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t start = 0;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i) {
                i += text[i] == '\\' ? 1 : 0;
            }
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == '}' || c == ']') && depth-- == 0) {
            break;
        } else if (c == ',' && depth == 0) {
            parts.push_back(Trimmed(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    std::string_view last = Trimmed(text.substr(start, i - start));
    if (!last.empty() || !parts.empty()) {
        parts.push_back(last);
    }
    if (end != nullptr) {
        *end = i;
    }
    return parts;
}

// One call that names a message by number, as written in the code.
struct MessageUse {
    std::string where;                             // file:line
    std::string call;                              // "Log::Error(5150)"
    std::vector<int> numbers;                      // both of `on ? 5121 : 5120`
    std::optional<std::vector<std::string>> args;  // the braced inserts; none when not visible
    bool shownAsItStands;  // Template() and AskBox() without inserts show it unexpanded
};

// The literal numbers of a number argument: a literal or a choice of two; anything else is not
// visible here.
std::vector<int> LiteralNumbers(std::string_view argument) {
    static const std::regex literal(R"(^(\d+)$)");
    static const std::regex choice(R"(^[^?]+\?\s*(\d+)\s*:\s*(\d+)$)");
    std::vector<int> numbers;
    std::string text(argument);
    std::smatch found;
    if (std::regex_match(text, found, literal) || std::regex_match(text, found, choice)) {
        for (size_t group = 1; group < found.size(); ++group) {
            numbers.push_back(std::stoi(found[group].str()));
        }
    }
    return numbers;
}

// The calls of the catalogue and the log that take a message number. Qualified names are
// calls wherever they stand; the log's own unqualified calls count when they name a literal.
std::vector<MessageUse> MessageUses(const std::string& path, std::string_view source) {
    static const std::regex call(
        R"((Log::|MessageCatalogue::)?\b(Info|InfoAndFile|Error|Format|ShowBox|AskBox|Template)\s*\()");
    std::string code = WithoutComments(source);
    std::vector<MessageUse> uses;
    for (std::sregex_iterator it(code.begin(), code.end(), call), done; it != done; ++it) {
        const std::smatch& found = *it;
        std::string name = found[2].str();
        bool qualified = found[1].matched;
        size_t open = static_cast<size_t>(found.position(0) + found.length(0));
        size_t close = 0;
        std::vector<std::string_view> arguments =
            SplitArguments(std::string_view(code).substr(open), &close);
        size_t numberAt = name == "ShowBox" ? 1 : 0;
        if (arguments.size() <= numberAt) {
            continue;
        }
        MessageUse use;
        size_t line = 1 + static_cast<size_t>(
                              std::count(code.begin(), code.begin() + found.position(0), '\n'));
        use.where = path + ":" + std::to_string(line);
        use.call = found[0].str() + code.substr(open, close) + ")";
        use.numbers = LiteralNumbers(arguments[numberAt]);
        if (!qualified && use.numbers.empty()) {
            continue;  // a member of another name, or the log passing a number on
        }
        // An AskBox with its sixth argument fills the template with it.
        constexpr size_t kAskArgsAt = 5;
        bool askWithArgs = name == "AskBox" && arguments.size() > kAskArgsAt;
        use.shownAsItStands = name == "Template" || (name == "AskBox" && !askWithArgs);
        size_t argsAt = askWithArgs ? kAskArgsAt : numberAt + 1;
        std::string_view inserts = arguments.size() > argsAt ? arguments[argsAt] : "{}";
        if (!use.shownAsItStands && inserts.starts_with('{') && inserts.ends_with('}')) {
            use.args.emplace();
            for (std::string_view arg : SplitArguments(inserts.substr(1, inserts.size() - 2))) {
                use.args->emplace_back(arg);
            }
        }
        uses.push_back(use);
    }
    return uses;
}

bool IsNumberForm(const std::string& form) {
    return !form.empty() && form.back() != 's';
}

// What is wrong with a use in either language: no template, an insert without its argument or
// an argument without its insert, a literal of the wrong kind for its insert.
std::vector<std::string> Problems(const MessageUse& use) {
    std::vector<std::string> problems;
    for (Language language : {Language::English, Language::Japanese}) {
        MessageCatalogue::SetLanguage(language);
        const char* languageName = language == Language::English ? "English" : "Japanese";
        for (int number : use.numbers) {
            std::string_view pattern = MessageCatalogue::Template(number);
            std::string about = std::to_string(number) + " (" + languageName + ")";
            if (pattern.empty()) {
                problems.push_back(about + " has no template");
                continue;
            }
            std::vector<Insert> inserts = Inserts(pattern);
            if (use.shownAsItStands && !inserts.empty()) {
                problems.push_back(about + " is shown as it stands but has inserts");
            }
            if (!use.args) {
                continue;
            }
            for (const Insert& insert : inserts) {
                if (insert.index > static_cast<int>(use.args->size())) {
                    problems.push_back(about + ": %" + std::to_string(insert.index) +
                                       " has no argument");
                    continue;
                }
                const std::string& arg = (*use.args)[static_cast<size_t>(insert.index - 1)];
                bool textLiteral = arg.starts_with('"');
                bool numberLiteral =
                    !arg.empty() && std::isdigit(static_cast<unsigned char>(arg[0]));
                if ((IsNumberForm(insert.form) && textLiteral) ||
                    (!IsNumberForm(insert.form) && numberLiteral)) {
                    problems.push_back(about + ": %" + std::to_string(insert.index) + " is given " +
                                       arg);
                }
            }
            for (size_t index = 1; index <= use.args->size(); ++index) {
                bool used = std::any_of(inserts.begin(), inserts.end(), [&](const Insert& insert) {
                    return insert.index == static_cast<int>(index);
                });
                if (!used) {
                    problems.push_back(about + ": argument " + std::to_string(index) +
                                       " has no insert");
                }
            }
        }
    }
    MessageCatalogue::SetLanguage(Language::English);
    return problems;
}

class CatalogueTest : public ::testing::Test {
  protected:
    void TearDown() override { MessageCatalogue::SetLanguage(Language::English); }
};

struct UseCase {
    const char* name;
    std::string_view code;
    size_t problems;  // found in the one use of the code
};

void PrintTo(const UseCase& c, std::ostream* out) {
    *out << c.name << ": " << c.code;
}

class MessageUseTest : public ::testing::TestWithParam<UseCase> {};

// The checker itself, on code written to break each rule once.
TEST_P(MessageUseTest, FindsWhatIsWrongWithACall) {
    const UseCase& c = GetParam();
    std::vector<MessageUse> uses = MessageUses("case.cpp", c.code);
    ASSERT_EQ(uses.size(), 1u);
    std::vector<std::string> problems = Problems(uses[0]);
    EXPECT_EQ(problems.size(), c.problems) << testing::PrintToString(problems);
}

// 5114 is "Server port: %1!d!", 5115 "Upstream proxy server is used: %1:%2!d!", 5118 has no
// insert; 9999 is no message.
INSTANTIATE_TEST_SUITE_P(
    Checker, MessageUseTest,
    ::testing::Values(
        UseCase{"Right", "Log::Info(5115, {host, port});", 0},
        UseCase{"RightUnqualifiedInTheLog", "Info(5114, {8080});", 0},
        UseCase{"NoTemplateInEitherLanguage", "Log::Error(9999);", 2},
        UseCase{"OneBranchWithoutTemplate", "Log::Info(on ? 5118 : 9999);", 2},
        UseCase{"MissingArgument", "Log::Error(5114);", 2},
        UseCase{"ExtraArgument", "Log::InfoAndFile(5118, {name});", 2},
        UseCase{"TextForANumber", "MessageCatalogue::Format(5114, {\"8080\"});", 2},
        UseCase{"NumberForAText", "Log::Info(5115, {3128, 3128});", 2},
        UseCase{"BoxNumberIsTheSecond", "MessageCatalogue::ShowBox(BoxIcon::Warning, 5114, {});",
                2},
        UseCase{"ShownAsItStandsWithInserts", "MessageCatalogue::Template(5114);", 2},
        UseCase{"AskedWithItsInserts", "MessageCatalogue::AskBox(5160, t, b, i, a, {path});", 0},
        UseCase{"AskedWithoutItsInserts", "MessageCatalogue::AskBox(5160, t, b, i);", 2},
        UseCase{"InsertsNotVisible", "Log::Info(5114, args);", 0},
        UseCase{"CommentsAreNotCalls",
                "// Log::Error(9999);\n/* Log::Info(9999) */ Log::Info(5118);", 0}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CatalogueTest, EveryMessageTheCodeNamesHasItsTemplateAndInserts) {
    size_t uses = 0;
    for (const SourceFile& file : SourceFiles()) {
        for (const MessageUse& use : MessageUses(file.path, file.text)) {
            ++uses;
            for (const std::string& problem : Problems(use)) {
                ADD_FAILURE() << use.where << ": " << use.call << ": " << problem;
            }
        }
    }
    EXPECT_NE(uses, 0u) << "no message use found in the sources";
}

// Numbers kept in tables and constants (the settings' messages, the scanner's question) reach
// the catalogue through names: every literal in the design's message range names a message.
std::map<int, std::string> NumbersInTheMessageRange() {
    static const std::regex number(R"(\b5[12]\d\d\b)");
    std::map<int, std::string> numbers;  // the first file that names each
    for (const SourceFile& file : SourceFiles()) {
        if (file.path == "report/message_catalogue.cpp") {
            continue;
        }
        std::string code = WithoutComments(file.text);
        for (std::sregex_iterator it(code.begin(), code.end(), number), done; it != done; ++it) {
            numbers.emplace(std::stoi(it->str()), file.path);
        }
    }
    return numbers;
}

TEST_F(CatalogueTest, EveryNumberInTheMessageRangeHasATemplate) {
    for (const auto& [number, path] : NumbersInTheMessageRange()) {
        EXPECT_FALSE(MessageCatalogue::Template(number).empty()) << path << ": " << number;
    }
}

TEST_F(CatalogueTest, TranslationsKeepTheInsertsOfTheEnglishText) {
    for (const auto& [number, path] : NumbersInTheMessageRange()) {
        std::vector<Insert> english = SortedByIndex(Inserts(MessageCatalogue::Template(number)));
        MessageCatalogue::SetLanguage(Language::Japanese);
        std::vector<Insert> japanese = SortedByIndex(Inserts(MessageCatalogue::Template(number)));
        MessageCatalogue::SetLanguage(Language::English);
        EXPECT_EQ(japanese, english) << path << ": " << number;
    }
}

TEST_F(CatalogueTest, UnknownNumbersHaveNoTemplate) {
    for (int number : {0, -1, 9999}) {
        EXPECT_TRUE(MessageCatalogue::Template(number).empty()) << number;
        EXPECT_EQ(MessageCatalogue::Format(number, {"x"}), "") << number;
    }
}

TEST_F(CatalogueTest, TheTitleHasNoInserts) {
    EXPECT_TRUE(MessageCatalogue::Template(5111).starts_with("pexom - "));
    EXPECT_TRUE(Inserts(MessageCatalogue::Template(5111)).empty());
}

TEST_F(CatalogueTest, JapaneseWordingOfThePortRangeAndTheAccessRule) {
    MessageCatalogue::SetLanguage(Language::Japanese);
    EXPECT_EQ(MessageCatalogue::Template(5167), "ポート番号は80～65530で指定してください。");
    // Longer than a 99-byte template: never cut.
    EXPECT_EQ(MessageCatalogue::Format(5170, {"10.0.0.300"}),
              "アクセス制御に指定されたネットワークアドレス値\n'10.0.0.300'\n"
              "が認識できません。設定は無効になりました。");
}

struct ExpandCase {
    const char* name;
    std::string_view pattern;
    std::vector<MessageArg> args;
    std::string_view expected;
};

void PrintTo(const ExpandCase& c, std::ostream* out) {
    *out << c.name << ": " << testing::PrintToString(c.pattern);
}

class ExpandTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandTest, InsertsArguments) {
    const ExpandCase& c = GetParam();
    std::string result;
    switch (c.args.size()) {
        case 0:
            result = MessageCatalogue::Expand(c.pattern, {});
            break;
        case 1:
            result = MessageCatalogue::Expand(c.pattern, {c.args[0]});
            break;
        default:
            result = MessageCatalogue::Expand(c.pattern, {c.args[0], c.args[1]});
            break;
    }
    EXPECT_EQ(result, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Inserts, ExpandTest,
    ::testing::Values(
        ExpandCase{"Text",
                   "Can't open: %1",
                   {std::string_view("/tmp/a b.ini")},
                   "Can't open: /tmp/a b.ini"},
        ExpandCase{"Decimal", "Server port: %1!d!", {int64_t{8080}}, "Server port: 8080"},
        ExpandCase{"NegativeDecimal", "%1!d!", {int64_t{-7}}, "-7"},
        ExpandCase{"HexPadded", "%1!02x!", {int64_t{5}}, "05"},
        ExpandCase{"HexWider", "%1!02x!", {int64_t{300}}, "12c"},
        ExpandCase{"HexLowerCase", "%1!02x!", {int64_t{127}}, "7f"},
        ExpandCase{
            "TextAndDecimal", "%1:%2!d!", {std::string_view("proxy"), int64_t{3128}}, "proxy:3128"},
        ExpandCase{"SwappedOrder",
                   "%2 before %1",
                   {std::string_view("a"), std::string_view("b")},
                   "b before a"},
        ExpandCase{"RepeatedInsert", "%1 and %1", {std::string_view("x")}, "x and x"},
        ExpandCase{"AcrossLines", "line\nnext %1", {std::string_view("x")}, "line\nnext x"},
        ExpandCase{"EscapedPercent", "100%%", {}, "100%"},
        ExpandCase{"TrailingPercent", "trailing %", {}, "trailing %"},
        ExpandCase{"PercentZeroStays", "%0 stays", {}, "%0 stays"},
        ExpandCase{
            "MissingArgumentIsEmpty", "missing [%2]", {std::string_view("only")}, "missing []"},
        ExpandCase{"UnclosedFormat", "open %1!d", {int64_t{3}}, "open 3!d"},
        ExpandCase{"EmptyFormat", "%1!!", {std::string_view("t")}, "t!!"}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct CutCase {
    const char* name;
    std::string filler;  // repeated until the text is well over the limit
    std::string prefix;
    size_t expectedSize;
};

void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

class CutTest : public ::testing::TestWithParam<CutCase> {};

// Only whole UTF-8 characters survive the 1023-byte limit.
TEST_P(CutTest, CutsAtACharacterBoundary) {
    const CutCase& c = GetParam();
    std::string text = c.prefix;
    while (text.size() < 1200) {
        text += c.filler;
    }
    std::string result = MessageCatalogue::Expand("%1", {text});
    EXPECT_EQ(result.size(), c.expectedSize);
    EXPECT_EQ(result, text.substr(0, c.expectedSize));
}

INSTANTIATE_TEST_SUITE_P(Limit, CutTest,
                         ::testing::Values(CutCase{"Ascii", "a", "", 1023},
                                           CutCase{"TwoByte", "é", "", 1022},
                                           CutCase{"TwoByteAfterOne", "é", "a", 1023},
                                           CutCase{"ThreeByte", "あ", "", 1023},
                                           CutCase{"ThreeByteAfterOne", "あ", "a", 1021},
                                           CutCase{"ThreeByteAfterTwo", "あ", "ab", 1022}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(CatalogueTest, FormatExpandsTheTemplateOfTheCurrentLanguage) {
    EXPECT_EQ(MessageCatalogue::Format(5115, {"proxy.example", 3128}),
              "Upstream proxy server is used: proxy.example:3128");
    MessageCatalogue::SetLanguage(Language::Japanese);
    EXPECT_EQ(MessageCatalogue::Format(5147, {8080}),
              "指定されたポート 8080 は使用できません。\n他のサーバーが動作していないか確認してくだ"
              "さい。");
    EXPECT_EQ(MessageCatalogue::Format(5114, {8080}), "Server port: 8080");
}

TEST_F(CatalogueTest, ShowBoxFormatsIntoAnErrorTitledBoxAndLogsNothing) {
    RecordingDesktop desktop;
    desktop.answers.push_back(BoxAnswer::Cancel);
    BoxAnswer answer = MessageCatalogue::ShowBox(BoxIcon::Warning, 5170, {"bogus"});
    EXPECT_EQ(answer, BoxAnswer::Cancel);
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, "pexom error");
    EXPECT_EQ(desktop.boxes[0].text,
              "The access control address\n'bogus'\nis not recognised; the setting is not used.");
    EXPECT_EQ(desktop.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(desktop.boxes[0].buttons, BoxButtons::Ok);
    EXPECT_TRUE(desktop.lines.empty());
}

TEST_F(CatalogueTest, AskBoxShowsTheTemplateUnderTheGivenTitle) {
    RecordingDesktop desktop;
    BoxAnswer answer = MessageCatalogue::AskBox(5162, kConfirmationTitle, BoxButtons::OkCancel,
                                                BoxIcon::Information, BoxAnswer::Cancel);
    EXPECT_EQ(answer, BoxAnswer::Cancel);  // nothing queued: the default button
    ASSERT_EQ(desktop.boxes.size(), 1u);
    EXPECT_EQ(desktop.boxes[0].title, "pexom confirmation");
    EXPECT_EQ(desktop.boxes[0].text, "Caution:\nEvery open connection will be lost.\nContinue?");
    EXPECT_EQ(desktop.boxes[0].buttons, BoxButtons::OkCancel);
    EXPECT_TRUE(desktop.lines.empty());
}

struct LocaleCase {
    const char* name;
    const char* lcAll;  // nullptr: unset
    const char* lcMessages;
    const char* lang;
    Language expected;
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.name;
}

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {
  protected:
    static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            m_saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < m_saved.size(); ++i) {
            Set(kNames[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
        }
    }
    static void Set(const char* name, const char* value) {
        if (value == nullptr) {
            ::unsetenv(name);
        } else {
            ::setenv(name, value, 1);
        }
    }

  private:
    std::vector<std::optional<std::string>> m_saved;
};

TEST_P(LocaleTest, ChoosesTheTableByTheFirstSetLocaleVariable) {
    const LocaleCase& c = GetParam();
    Set("LC_ALL", c.lcAll);
    Set("LC_MESSAGES", c.lcMessages);
    Set("LANG", c.lang);
    EXPECT_EQ(MessageCatalogue::LanguageFromEnvironment(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, LocaleTest,
    ::testing::Values(
        LocaleCase{"NothingSet", nullptr, nullptr, nullptr, Language::English},
        LocaleCase{"LangJapanese", nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
        LocaleCase{"LangEnglish", nullptr, nullptr, "en_US.UTF-8", Language::English},
        LocaleCase{"MessagesBeforeLang", nullptr, "ja_JP.UTF-8", "en_US.UTF-8", Language::Japanese},
        LocaleCase{"MessagesCBeforeLang", nullptr, "C", "ja_JP.UTF-8", Language::English},
        LocaleCase{"AllJapaneseEuc", "ja_JP.eucJP", "C", "C", Language::Japanese},
        LocaleCase{"AllCBeforeJapanese", "C.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8",
                   Language::English},
        LocaleCase{"EmptyCountsAsUnset", "", "", "ja", Language::Japanese},
        LocaleCase{"OneLetterIsNotJapanese", nullptr, nullptr, "j", Language::English}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace

}  // namespace pexom
