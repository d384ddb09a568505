// SPDX-License-Identifier: MIT
#include "report/message_catalogue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "recording_desktop.h"

namespace pexom {

namespace {

using MessageCatalogue::Language;

struct Text {
    int number;
    std::string_view text;
};

// The English wording users and documentation rely on, typos included.
constexpr Text kEnglish[] = {
    {102, "PexomClass"},
    {5112, "Starting pexom..."},
    {5113, ".ini file: %1"},
    {5114, "Server port: %1!d!"},
    {5115, "Upstream proxy server is used: %1:%2!d!"},
    {5116, "Port is not specified, default value will be used."},
    {5117, "Upstream proxy server's port is not specified, default value will be used."},
    {5118, "pexom is active."},
    {5119, "pexom is inactive."},
    {5120, "< Online mode>"},
    {5121, "< Offline mode >"},
    {5122, "< Cache is enabled >"},
    {5123, "< Cache is temporariry disabled >"},
    {5124, "Dialup connection is checked."},
    {5125, "Dialup connection is not checked."},
    {5126, "Undesirable scripts are disabled."},
    {5127, "ADS URLs are rejected."},
    {5128, "Cache directory%1: %2"},
    {5131, "Can't use Winsock 1.1!"},
    {5132, "RAS API is not available."},
    {5133, "Shell API is not available."},
    {5134, "Can't open: %1"},
    {5135, "Can't access log file: %1"},
    {5137, "Port setting is invalid, default port will be used."},
    {5140, "Upstream proxy's name is invalid!"},
    {5141, "Upstream proxy server's port is invalid, default port will be used."},
    {5145, "Cache directory '%1' does not exist!"},
    {5146, "ERROR: socket() failed. Can't continue."},
    {5147, "Specified port %1!d! is not available.\nPlease check another server is running."},
    {5150, "ERROR: Too long parameter received!"},
    {5152, "No active connections."},
    {5153, "Active connections: %1!d!"},
    {5154, "URL %1 is added into the %2."},
    {5156, "The host is already listed."},
    {5157, "Invalid hostname."},
    {5158, "< Randomization is enabled >"},
    {5159, "< Randomization is disabled >"},
    {5160, "Settings file is not found.\nDo you want to create now?"},
    {5161, "Settings are changed.\npexom terminates immediately."},
    {5162, "CAUTION:\nAll active connections will be lost.\nSure?"},
    {5163, "Failed to stop server.\nServices are unavailable\nbefore server reboots."},
    {5164, "Server is overdriving.\npexom terminates immediately."},
    {5165, "Invalid cache folder is specified."},
    {5166, "Port must be numeral."},
    {5167, "Port must be less than 65535."},
    {5168, "Inconsistent action."},
    {5169, "Access allowed: %1"},
    {5170, "Invalid access control address is specified:\n'%1'"},
    {5171, "Unauthorized access from: %1"},
    {5172, "Please specify valid network address\nand netmask valie."},
    {5173, "Invalid value for the key '%1'.\nPlase specify 'true' or 'false'."},
    {5174, "ActiveX detection is enabled."},
    {5175, "'window.open' detection is enabled."},
    {5176, "'refresh url=' detection is enabled."},
    {5177, "Below URL contains URL replacement."},
    {5178, "Do you want to disable this?"},
    {5179, "< Upstream proxy is disabled >"},
    {5180, "< Upstream proxy: %1:%2!d! >"},
    {5181, "< Randomization is disabled temporarily >"},
    {5182, "Specify as below:\nhostname:port"},
    {5183, "Invalid URL."},
    {5184, "The URL is already listed."},
    {5185, "The proxy server is already listed."},
    {5186, "Fixer mode is enabled."},
};

// Messages shown in boxes: translated in the Japanese table. Everything else reaches the log
// window and reads the same in both languages.
constexpr int kBoxNumbers[] = {5147, 5156, 5157, 5160, 5161, 5162, 5163, 5164, 5165, 5166, 5167,
                               5168, 5170, 5172, 5173, 5177, 5178, 5182, 5183, 5184, 5185};

bool IsBoxNumber(int number) {
    for (int box : kBoxNumbers) {
        if (box == number) {
            return true;
        }
    }
    return false;
}

// The inserts of a template ("%1", "%2!d!"...), in order.
std::vector<std::string> Inserts(std::string_view pattern) {
    std::vector<std::string> inserts;
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%' || pattern[i + 1] < '1' || pattern[i + 1] > '9') {
            continue;
        }
        std::string insert(pattern.substr(i, 2));
        if (i + 2 < pattern.size() && pattern[i + 2] == '!') {
            auto close = pattern.find('!', i + 3);
            insert += pattern.substr(i + 2, close - i - 1);
        }
        inserts.push_back(insert);
    }
    return inserts;
}

class CatalogueTest : public ::testing::Test {
  protected:
    void TearDown() override { MessageCatalogue::SetLanguage(Language::English); }
};

TEST_F(CatalogueTest, EnglishTemplatesReadExactly) {
    MessageCatalogue::SetLanguage(Language::English);
    for (const Text& entry : kEnglish) {
        EXPECT_EQ(MessageCatalogue::Template(entry.number), entry.text) << entry.number;
    }
    EXPECT_TRUE(MessageCatalogue::Template(5111).starts_with("pexom - "));
    EXPECT_EQ(MessageCatalogue::Template(5111).find('%'), std::string_view::npos);
}

TEST_F(CatalogueTest, UnknownNumbersHaveNoTemplate) {
    for (int number : {0, 101, 5110, 5129, 5136, 5187}) {
        EXPECT_TRUE(MessageCatalogue::Template(number).empty()) << number;
        EXPECT_EQ(MessageCatalogue::Format(number, {"x"}), "") << number;
    }
}

TEST_F(CatalogueTest, JapaneseTranslatesBoxTextsOnlyAndKeepsTheirInserts) {
    for (const Text& entry : kEnglish) {
        MessageCatalogue::SetLanguage(Language::Japanese);
        std::string_view japanese = MessageCatalogue::Template(entry.number);
        if (IsBoxNumber(entry.number)) {
            EXPECT_NE(japanese, entry.text) << entry.number;
            EXPECT_EQ(Inserts(japanese), Inserts(entry.text)) << entry.number;
        } else {
            EXPECT_EQ(japanese, entry.text) << entry.number;
        }
    }
}

TEST_F(CatalogueTest, JapaneseWordingOfThePortRangeAndTheAccessRule) {
    MessageCatalogue::SetLanguage(Language::Japanese);
    EXPECT_EQ(MessageCatalogue::Template(5167), "ポート番号は80～65535で指定してください");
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
    EXPECT_EQ(desktop.boxes[0].text, "Invalid access control address is specified:\n'bogus'");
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
    EXPECT_EQ(desktop.boxes[0].text, "CAUTION:\nAll active connections will be lost.\nSure?");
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
