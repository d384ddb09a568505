// SPDX-License-Identifier: MIT
#include "report/desktop.h"

#include <atomic>

namespace pexom {

namespace {

class SilentDesktop final : public Desktop {
  public:
    void ShowLogLine(std::string_view) override {}
    BoxAnswer ShowBox(const BoxRequest& box) override { return box.defaultAnswer; }
    ScriptAlertAnswer ShowScriptAlert(const ScriptAlertRequest& alert) override {
        return ScriptAlertAnswer{alert.defaultAnswer, StandingDecision::None, {}};
    }
    void Post(ShellEvent) override {}
};

SilentDesktop g_silentDesktop;
std::atomic<Desktop*> g_desktop{&g_silentDesktop};

}  // namespace

Desktop& TheDesktop() {
    return *g_desktop.load();
}

void InstallDesktop(Desktop* desktop) {
    g_desktop.store(desktop != nullptr ? desktop : &g_silentDesktop);
}

}  // namespace pexom
