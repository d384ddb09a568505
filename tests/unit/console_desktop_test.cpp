// SPDX-License-Identifier: MIT
#include "app/console/console_desktop.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"

namespace pexom {

namespace {

// A pseudo-terminal: the console reads the slave side as its standard input, the test types
// on the master side.
class Terminal {
  public:
    Terminal() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
            return;
        }
        const char* name = ::ptsname(m_master);
        m_slave = name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Terminal() {
        for (int fd : {m_slave, m_master}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    bool IsOpen() const { return m_slave >= 0; }
    int Slave() const { return m_slave; }
    void Type(std::string_view text) const { ASSERT_TRUE(WriteAll(m_master, text)); }

  private:
    int m_master = -1;
    int m_slave = -1;
};

ScriptAlertRequest Alert(ScriptAlertDialog dialog, int timeoutMs = 10000) {
    ScriptAlertRequest alert;
    alert.dialog = dialog;
    alert.title =
        dialog == ScriptAlertDialog::ActiveX ? "pexom ActiveX alert" : "pexom JavaScript alert";
    alert.url = "http://www.example.com/dir/page.html";
    alert.proposedPrefix = "www.example.com/dir/";
    alert.detail = "<OBJECT classid=\"clsid:0-1\">";
    alert.timeoutMs = timeoutMs;
    return alert;
}

struct ReplyCase {
    const char* name;
    const char* typed;
    ScriptAlertButton button;
    StandingDecision standing;
    const char* prefix;
};

class TerminalAlert : public testing::TestWithParam<ReplyCase> {};

TEST_P(TerminalAlert, TheTypedLineGivesTheAnswer) {
    Terminal terminal;
    if (!terminal.IsOpen()) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    InputLines input(terminal.Slave());
    ConsoleDesktop desktop(input, -1);
    terminal.Type(GetParam().typed);
    ScriptAlertAnswer answer = desktop.ShowScriptAlert(Alert(ScriptAlertDialog::ActiveX));
    EXPECT_EQ(answer.button, GetParam().button);
    EXPECT_EQ(answer.standing, GetParam().standing);
    if (answer.standing != StandingDecision::None) {
        EXPECT_EQ(answer.prefix, GetParam().prefix);
    }
}

using B = ScriptAlertButton;
using S = StandingDecision;

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalAlert,
    testing::Values(ReplyCase{"EmptyIsDisable", "\n", B::Disable, S::None, ""},
                    ReplyCase{"Enable", "e\n", B::Enable, S::None, ""},
                    ReplyCase{"AlwaysDisableTheProposal", "d always\n", B::Disable,
                              S::AlwaysDisable, "www.example.com/dir/"},
                    ReplyCase{"AlwaysEnableAnotherPrefix", "enable always www.example.com/\n",
                              B::Enable, S::AlwaysEnable, "www.example.com/"},
                    ReplyCase{"DetailThenAnswer", "?\ne\n", B::Enable, S::None, ""},
                    ReplyCase{"UnknownWordsAskAgain", "maybe\nd sometimes\ne\n", B::Enable, S::None,
                              ""}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(TerminalAlertTimeOut, AnUnansweredAlertDisables) {
    Terminal terminal;
    if (!terminal.IsOpen()) {
        GTEST_SKIP() << "no pseudo-terminal here";
    }
    InputLines input(terminal.Slave());
    ConsoleDesktop desktop(input, -1);
    terminal.Type("e");  // never finished with a line end
    ScriptAlertAnswer answer = desktop.ShowScriptAlert(Alert(ScriptAlertDialog::JavaScript, 50));
    EXPECT_EQ(answer.button, ScriptAlertButton::Disable);
    EXPECT_EQ(answer.standing, StandingDecision::None);
}

TEST(PipedAlert, WithoutATerminalTheDefaultComesAtOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_TRUE(WriteAll(fds[1], "e always\n"));
    InputLines input(fds[0]);
    ConsoleDesktop desktop(input, -1);
    ScriptAlertAnswer answer = desktop.ShowScriptAlert(Alert(ScriptAlertDialog::JavaScript));
    EXPECT_EQ(answer.button, ScriptAlertButton::Disable);
    EXPECT_EQ(answer.standing, StandingDecision::None);
    EXPECT_EQ(input.NextLine(), std::nullopt);  // nothing was read from the input
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace

}  // namespace pexom
