// SPDX-License-Identifier: MIT
#include "report/message_catalogue.h"

#include "report/log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "text/text_pieces.h"

namespace pexom {

namespace {

struct Entry {
    int number;
    std::string_view english;
    std::string_view japanese;  // empty: the same as the English text
};

// Log-window texts are the same in both languages; texts shown in boxes are translated.
constexpr Entry kEntries[] = {
    {5111, "pexom - personal caching and filtering HTTP proxy",
     "pexom - 個人用のキャッシュ・フィルタリング HTTP プロキシ"},
    {5112, "Starting pexom...", {}},
    {5113, ".ini file: %1", {}},
    {5114, "Server port: %1!d!", {}},
    {5115, "Upstream proxy server is used: %1:%2!d!", {}},
    {5116, "Port is not specified, default value will be used.", {}},
    {5117, "Upstream proxy server's port is not specified, default value will be used.", {}},
    {5118, "pexom is active.", {}},
    {5119, "pexom is inactive.", {}},
    {5120, "< Online mode >", {}},
    {5121, "< Offline mode >", {}},
    {5122, "< Cache is enabled >", {}},
    {5123, "< Cache is temporarily disabled >", {}},
    {5124, "Dial-up connection is checked.", {}},
    {5125, "Dial-up connection is not checked.", {}},
    {5126, "Undesirable scripts are disabled.", {}},
    {5127, "ADS URLs are rejected.", {}},
    {5128, "Cache directory%1: %2", {}},
    {5132, "The dial-up connection's state is not available.", {}},
    {5133, "No system tray is available: the window stays on the taskbar.", {}},
    {5134, "Can't open: %1", {}},
    {5135, "Can't access log file: %1", {}},
    {5137, "Port setting is invalid, default port will be used.", {}},
    {5140, "Upstream proxy's name is invalid!", {}},
    {5141, "Upstream proxy server's port is invalid, default port will be used.", {}},
    {5145, "Cache directory '%1' does not exist!", {}},
    {5146, "ERROR: socket() failed. Can't continue.", {}},
    {5147,
     "Specified port %1!d! is not available.\nPlease check whether another server is running.",
     "指定されたポート %1!d! は使用できません。\n他のサーバーが動作していないか確認してください。"},
    {5150, "ERROR: Too long parameter received!", {}},
    {5152, "No active connections.", {}},
    {5153, "Active connections: %1!d!", {}},
    {5154, "URL %1 is added into the %2.", {}},
    {5156, "The host is already listed.", "そのホストは既に登録されています。"},
    {5157, "Invalid hostname.", "ホスト名が正しくありません。"},
    {5158, "< Randomization is enabled >", {}},
    {5159, "< Randomization is disabled >", {}},
    {5160, "The settings file was not found:\n%1\nDo you want to create it now?",
     "設定ファイルが見つかりません:\n%1\n今すぐ作成しますか?"},
    {5162, "Caution:\nEvery open connection will be lost.\nContinue?",
     "注意:\n接続中の通信はすべて失われます。\nよろしいですか?"},
    {5163, "The server could not be stopped.\nNothing is served\nuntil the server starts again.",
     "サーバーを停止できませんでした。\nサーバーが再起動するまで\nサービスは利用できません。"},
    {5165, "The cache folder is not valid.", "無効なキャッシュフォルダが指定されています。"},
    {5166, "The port must be a number.", "ポート番号は数字で指定してください。"},
    {5167, "The port must be a number from 80 to 65530.",
     "ポート番号は80～65530で指定してください。"},
    {5168, "These choices contradict each other.", "矛盾した操作です。"},
    {5169, "Access allowed: %1", {}},
    {5170, "The access control address\n'%1'\nis not recognised; the setting is not used.",
     "アクセス制御に指定されたネットワークアドレス値\n'%1'"
     "\nが認識できません。設定は無効になりました。"},
    {5171, "Unauthorized access from: %1", {}},
    {5172, "Please enter a valid network address\nand netmask.",
     "有効なネットワークアドレスと\nネットマスク値を指定してください。"},
    {5173, "Invalid value for the key '%1'.\nPlease specify 'true' or 'false'.",
     "キー '%1' の値が正しくありません。\n'true' または 'false' を指定してください。"},
    {5174, "ActiveX detection is enabled.", {}},
    {5175, "'window.open' detection is enabled.", {}},
    {5176, "'refresh url=' detection is enabled.", {}},
    {5177, "The page below wants to replace itself with another address (meta refresh).",
     "下記のURLはURLの置き換えを含んでいます。"},
    {5178, "Disable it?", "これを無効にしますか?"},
    {5179, "< Upstream proxy is disabled >", {}},
    {5180, "< Upstream proxy: %1:%2!d! >", {}},
    {5181, "< Randomization is disabled temporarily >", {}},
    {5182, "Write it as:\nhostname:port", "次の形式で指定してください:\nホスト名:ポート"},
    {5183, "Invalid URL.", "URLが正しくありません。"},
    {5184, "The URL is already listed.", "そのURLは既に登録されています。"},
    {5185, "The proxy server is already listed.", "そのプロキシサーバーは既に登録されています。"},
    {5186, "Fixer mode is enabled.", {}},
    {5187, "Only http:// and https:// addresses can be listed.",
     "登録できるのは http:// と https:// のアドレスだけです。"},
    {5188, "The entry names no host.", "ホスト名がありません。"},
    {5189,
     "The port after the host is not a number from 1 to 65535. The lists name the host "
     "without its port.",
     "ホスト名の後のポートが 1 から 65535 の数ではありません。リストにはポートを付けずに"
     "ホスト名を書きます。"},
    {5190,
     "Cache folder %1!d! is not set. Choose the folder on the Other page of the setup "
     "dialog first.",
     "キャッシュフォルダ %1!d! が設定されていません。先に設定ダイアログの「その他」ページで"
     "フォルダを選んでください。"},
    {5191, "No browser address was found: copy the address bar first.",
     "ブラウザのURLが見つかりません。先にアドレスバーをコピーしてください。"},
    {5192, "Only http:// and https:// pages can be filed.",
     "登録できるのは http:// と https:// のページだけです。"},
    {5193, "Cannot decode the URL.", "URLを解読できません。"},
    {5194, "'%1' is already in the reject list.", "'%1' は既に拒否リストにあります。"},
    {5195, "* cannot be used for a cache folder.", "キャッシュフォルダには * を使えません。"},
    {5196, "'%1' is already cached.", "'%1' は既にキャッシュされます。"},
    {5197, "The entry cannot be added to the list file.", "リストのファイルに書き込めません。"},
    {5198, "pexom is already running on this settings file:\n%1",
     "この設定ファイルの pexom はすでに動いています:\n%1"},
    {5199,
     "The cache folder cannot be made yours alone: %1\nNothing is cached until you choose a "
     "folder on the Other page of the setup dialog.",
     "キャッシュフォルダを自分専用にできません: %1\n設定ダイアログの「その他」ページでフォルダを"
     "選ぶまで、何もキャッシュされません。"},
    {5200,
     "To browse through pexom, set the browser's proxy for HTTP and HTTPS to 127.0.0.1, port "
     "%1!d!.",
     "pexom を通して閲覧するには、ブラウザの HTTP と HTTPS のプロキシを 127.0.0.1、ポート %1!d! "
     "にしてください。"},
    {5201,
     "HTTPS pages pass through unseen: pexom neither filters nor caches them while HTTPS "
     "inspection is off.",
     "HTTPS のページは中を見ずに通します: HTTPS の検査がオフの間、pexom はそれをフィルタも"
     "キャッシュもしません。"},
    {5202,
     "HTTPS inspection is on: the pages of the HTTPS servers pexom can verify are filtered and "
     "cached too, for browsers that trust pexom's local CA.",
     "HTTPS の検査はオンです: pexom のローカル CA を信頼するブラウザでは、pexom が検証できる "
     "HTTPS サーバーのページもフィルタされ、キャッシュされます。"},
    {5203,
     "HTTPS inspection is on, but there is no usable local CA: HTTPS pages pass through unseen "
     "(the log says why).",
     "HTTPS の検査はオンですが、使えるローカル CA がありません: HTTPS のページは中を見ずに"
     "通します (理由はログにあります)。"},
    {5204,
     "To look inside them, set inspect_https=true in the settings file and start pexom again, "
     "then run pexom --install-ca.",
     "中を見るには、設定ファイルで inspect_https=true にして pexom を起動し直し、"
     "pexom --install-ca を実行してください。"},
    {5205,
     "pexom is already running on this settings file:\n%1\nIts window is brought to the front.",
     "この設定ファイルの pexom はすでに動いています:\n%1\nそのウィンドウを前面に出しました。"},
    {5206, "The cache folder '%1' does not exist.\nCreate it?",
     "キャッシュフォルダ '%1' はありません。\n作成しますか?"},
    {5207, "The cache folder '%1' cannot be created:\n%2",
     "キャッシュフォルダ '%1' を作成できません:\n%2"},
    // The script alerts' own lines: the question comes second, as kRefreshMessage's does.
    {5214, "The page below wants to open a new window (window.open).",
     "下のページが新しいウィンドウを開こうとしています (window.open)。"},
    {5215, "Disable it?", "無効にしますか?"},
    {5216, "The page below wants to run an ActiveX control.",
     "下のページが ActiveX コントロールを実行しようとしています。"},
    // The console's way of answering an alert: %1 is the proposed prefix as the lists match it
    // (host and path), %2 the seconds it waits.
    {5217,
     "Answer d to disable it (the default) or e to enable it. Add \"always\" to give the same "
     "answer from now on, without asking, to every address that begins with %1 (http or "
     "https, any port), or \"always PREFIX\" to name another beginning. Unanswered, it is "
     "disabled in %2!d! s.",
     "無効にするには d (既定)、有効にするには e と答えてください。\"always\" を付けると、"
     "%1 で始まるすべてのアドレス (http でも https でも、どのポートでも) に今後は確認せずに"
     "同じ答えを使います。\"always PREFIX\" で別の始まりを指定できます。応答がなければ "
     "%2!d! 秒後に無効にします。"},
    {5218, "? shows the detail.", "? で詳細を表示します。"},
    // What the Blocked view's actions did, or why they could not.
    {5219, "The decision names no site.", "この判定にはサイトがありません。"},
    {5220,
     "The banner rule belongs to no list, so it cannot be lifted for one site; turn off "
     "prohibit_ads in the setup to lift it for every site.",
     "バナーの規則はどのリストにも属さないため、サイトごとには解除できません。すべてのサイトで"
     "解除するには、設定で prohibit_ads をオフにしてください。"},
    {5221, "'%1' is no longer in the reject list.", "'%1' はもう拒否リストにありません。"},
    {5222, "'%1' is taken off the reject list.", "'%1' を拒否リストから外しました。"},
    {5223, "'%1' is taken off the filtering list.", "'%1' をフィルタリングリストから外しました。"},
    {5224, "%1 is already in the %2.", "%1 は既に%2にあります。"},
    {5225, "%1 is added to the %2.", "%1 を%2に追加しました。"},
    {5226, "The reject list already refuses it.", "既に拒否リストで拒否されています。"},
    {5227, "reject list", "拒否リスト"},
    {5228, "filtering list", "フィルタリングリスト"},
    {5229, "non-filtering list", "非フィルタリングリスト"},
    {5230, "Cannot write %1.", "%1 に書き込めません。"},
};

constexpr size_t kMaxMessageBytes = 1023;

std::atomic<MessageCatalogue::Language> g_language{MessageCatalogue::Language::English};

// One insert in its printf form: "d", "02x", "s"...; an insert whose kind does not match its
// argument is written in the argument's own natural form.
void AppendInsert(std::string& out, const MessageArg& arg, std::string_view form) {
    if (const auto* text = std::get_if<std::string_view>(&arg)) {
        out += *text;
        return;
    }
    auto number = std::get<int64_t>(arg);
    std::string spec = "%";
    if (form.empty() || form.back() == 's') {
        spec += "lld";
    } else {
        spec += std::string(form.substr(0, form.size() - 1)) + "ll" + form.back();
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<long long>(number));
    out += buffer;
}

bool IsValidForm(std::string_view form) {
    if (form.empty()) {
        return false;
    }
    for (char c : form.substr(0, form.size() - 1)) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    char kind = form.back();
    return kind == 'd' || kind == 'x' || kind == 'X' || kind == 'u' || kind == 's';
}

}  // namespace

namespace MessageCatalogue {

Language LanguageFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return std::string_view(value).starts_with("ja") ? Language::Japanese
                                                             : Language::English;
        }
    }
    return Language::English;
}

void SetLanguage(Language language) {
    g_language.store(language);
}

Language CurrentLanguage() {
    return g_language.load();
}

std::string_view Template(int number) {
    for (const Entry& entry : kEntries) {
        if (entry.number == number) {
            bool japanese = g_language.load() == Language::Japanese && !entry.japanese.empty();
            return japanese ? entry.japanese : entry.english;
        }
    }
    return {};
}

std::string Expand(std::string_view pattern, MessageArgs args) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char next = pattern[i + 1];
        if (next == '%') {
            out += '%';
            ++i;
            continue;
        }
        if (next < '1' || next > '9') {
            out += c;
            continue;
        }
        size_t index = static_cast<size_t>(next - '1');
        i += 1;
        std::string_view form;
        if (i + 1 < pattern.size() && pattern[i + 1] == '!') {
            auto close = pattern.find('!', i + 2);
            if (close != std::string_view::npos &&
                IsValidForm(pattern.substr(i + 2, close - i - 2))) {
                form = pattern.substr(i + 2, close - i - 2);
                i = close;
            }
        }
        if (index < args.size()) {
            AppendInsert(out, *(args.begin() + index), form);
        }
    }
    out.resize(CutUtf8(out, kMaxMessageBytes).size());
    return out;
}

std::string Format(int number, MessageArgs args) {
    return Expand(Template(number), args);
}

BoxAnswer ShowBox(BoxIcon icon, int number, MessageArgs args) {
    std::string text = Format(number, args);
    Log::FlushThreadLines();
    return TheDesktop().ShowBox(BoxRequest{kErrorTitle, text, icon, BoxButtons::Ok, BoxAnswer::Ok});
}

BoxAnswer AskBox(int number, std::string_view title, BoxButtons buttons, BoxIcon icon,
                 BoxAnswer defaultAnswer, MessageArgs args) {
    Log::FlushThreadLines();
    std::string text = args.size() == 0 ? std::string(Template(number)) : Format(number, args);
    return TheDesktop().ShowBox(BoxRequest{title, text, icon, buttons, defaultAnswer});
}

}  // namespace MessageCatalogue

}  // namespace pexom
