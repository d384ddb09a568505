// SPDX-License-Identifier: MIT
#pragma once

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

// Notifications that the server threads post to the front-end's own thread.
enum class ShellEvent {
    ListenerFailed,  // the listener could not create, bind or listen on its socket
};

class Desktop {
  public:
    virtual ~Desktop() = default;
    // One log-window line, from any thread; lines reach the user in the order they were added.
    virtual void ShowLogLine(std::string_view line) = 0;
    // A message or question; blocks the calling thread until it is answered. From any thread:
    // the front-end asks it on its own UI thread (see report/question_queue.h).
    virtual BoxAnswer ShowBox(const BoxRequest& box) = 0;
    // Hands an event to the front-end's thread; never blocks.
    virtual void Post(ShellEvent event) = 0;
};

// The front-end in use. Until one is installed, lines are dropped, boxes take their default
// answer and events are ignored.
Desktop& TheDesktop();
void InstallDesktop(Desktop* desktop);

}  // namespace pexom
