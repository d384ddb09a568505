// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace pexom {

// The one way the core reaches the user. The console and the Qt front-ends implement it; the
// core never includes a toolkit header.

enum class BoxIcon { Information, Warning, Error };
enum class BoxButtons { Ok, OkCancel };
enum class BoxAnswer { Ok, Cancel };

struct BoxRequest {
    std::string_view title;
    std::string_view text;
    BoxIcon icon = BoxIcon::Information;
    BoxButtons buttons = BoxButtons::Ok;
    BoxAnswer defaultAnswer = BoxAnswer::Ok;
};

// A script alert: which dialog, with the ids its buttons end it with.
enum class ScriptAlertDialog { ActiveX = 108, JavaScript = 109 };
enum class ScriptAlertButton { Disable = 1, Enable = 1055 };
// The choice under "Direction for this URL in future".
enum class StandingDecision {
    None = 1047,           // "Do nothing."
    AlwaysDisable = 1048,  // "Disable all scripts without confirmation any more."
    AlwaysEnable = 1049,   // "Enable all scripts without confirmation any more."
};

struct ScriptAlertRequest {
    ScriptAlertDialog dialog = ScriptAlertDialog::JavaScript;
    std::string_view title;           // "pexom ActiveX alert", "pexom JavaScript alert"
    std::string_view url;             // the page asked about, with its scheme and port
    std::string_view proposedPrefix;  // the URL in the lists' form, cut after its last "/"
    // What the page wants and the question, in the catalogue's words (at most 100 bytes each).
    std::string_view firstLine;
    std::string_view secondLine;
    std::string_view detail;  // ActiveX: the page text around the hit, for "Detail..."
    ScriptAlertButton defaultAnswer = ScriptAlertButton::Disable;
    int timeoutMs = 30000;        // unanswered this long, the alert ends with defaultAnswer
    int detailTimeoutMs = 15000;  // the detail window closes by itself after this long
    // Its place among the alerts that piled up (1 for the first), and how many wait behind it
    // now; none: nobody counts them.
    int place = 1;
    std::function<int()> waiting;
};

struct ScriptAlertAnswer {
    ScriptAlertButton button = ScriptAlertButton::Disable;
    StandingDecision standing = StandingDecision::None;
    std::string prefix;  // the URL prefix to record, as edited (at most 1024 characters)
};

// Notifications that the server threads post to the front-end's own thread.
enum class ShellEvent {
    ListenerFailed,  // the listener could not create, bind or listen on its socket
    Listening,       // the listener serves its port: the moment to say how to use it
};

class Desktop {
  public:
    virtual ~Desktop() = default;
    // One log-window line, from any thread; lines reach the user in the order they were added.
    virtual void ShowLogLine(std::string_view line) = 0;
    // Several lines at once, in order; a front-end may hand them on together.
    virtual void ShowLogLines(std::span<const std::string> lines) {
        for (const std::string& line : lines) {
            ShowLogLine(line);
        }
    }
    // A message or question; blocks the calling thread until it is answered. From any thread:
    // the front-end asks it on its own UI thread (see report/question_queue.h).
    virtual BoxAnswer ShowBox(const BoxRequest& box) = 0;
    // A script alert; blocks the asking client thread until it is answered or timed out. A
    // front-end keeps the alert open on an inconsistent choice (Disable with AlwaysEnable,
    // Enable with AlwaysDisable) and shows message 5168.
    virtual ScriptAlertAnswer ShowScriptAlert(const ScriptAlertRequest& alert) = 0;
    // Hands an event to the front-end's thread; never blocks.
    virtual void Post(ShellEvent event) = 0;
};

// The front-end in use. Until one is installed, lines are dropped, boxes take their default
// answer and events are ignored.
Desktop& TheDesktop();
void InstallDesktop(Desktop* desktop);

}  // namespace pexom
