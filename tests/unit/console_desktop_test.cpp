// SPDX-License-Identifier: MIT
#include "app/console/console_desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/socket.h"

namespace pexom {

namespace {

constexpr int kWaitMs = 5000;

// The terminal's input side, which a test can end.
class InputPipe {
  public:
    InputPipe() {
        if (::pipe(m_fds) != 0) {
            m_fds[0] = m_fds[1] = -1;
        }
    }
    ~InputPipe() {
        CloseWriter();
        ::close(m_fds[0]);
    }
    InputPipe(const InputPipe&) = delete;
    InputPipe& operator=(const InputPipe&) = delete;
    int ReadFd() const { return m_fds[0]; }
    void Type(std::string_view text) const { WriteAll(m_fds[1], text); }
    void CloseWriter() {
        if (m_fds[1] >= 0) {
            ::close(m_fds[1]);
            m_fds[1] = -1;
        }
    }

  private:
    int m_fds[2];
};

// A console front-end on pipes: the test's thread is its UI thread.
class ConsoleQuestions : public testing::Test {
  protected:
    // Another thread asks; the answer is there once Join returns. The desktop's questions are
    // closed first, so a test that fails never leaves the asker waiting.
    class Asker {
      public:
        Asker(ConsoleDesktop& desktop, const BoxRequest& box)
            : m_desktop(desktop), m_thread([this, box] { m_answer = m_desktop.ShowBox(box); }) {}
        ~Asker() { Join(); }
        Asker(const Asker&) = delete;
        Asker& operator=(const Asker&) = delete;
        BoxAnswer Join() {
            if (m_thread.joinable()) {
                m_desktop.CloseQuestions();
                m_thread.join();
            }
            return m_answer;
        }

      private:
        ConsoleDesktop& m_desktop;
        BoxAnswer m_answer = BoxAnswer::Ok;
        std::thread m_thread;
    };

    static BoxRequest Question(BoxAnswer defaultAnswer, std::string_view text = "Go on?") {
        return BoxRequest{"Confirmation", text, BoxIcon::Information, BoxButtons::OkCancel,
                          defaultAnswer};
    }

    // Waits for the wake-up byte on the event pipe, as the console's loop does.
    std::optional<char> NextEvent(int withinMs = kWaitMs) {
        if (WaitReadable(events.ReadFd(), withinMs) != WaitResult::Ready) {
            return std::nullopt;
        }
        return events.TakeByte();
    }

    std::string BoxOutput() {
        std::string text;
        std::array<char, 256> room;
        while (WaitReadable(boxes.ReadFd(), 0) == WaitResult::Ready) {
            ReadResult got = ReadSome(boxes.ReadFd(), room);
            if (got.status != ReadStatus::Data) {
                break;
            }
            text.append(room.data(), got.size);
        }
        return text;
    }

    InputPipe terminal;
    InputLines input{terminal.ReadFd()};
    EventPipe events;
    EventPipe boxes;
    ConsoleDesktop desktop{input, events, true, boxes.WriteFd()};
};

struct TypedAnswerCase {
    const char* name;
    BoxAnswer defaultAnswer;
    const char* typed;  // then the input ends
    BoxAnswer expected;
    const char* shown;
};

std::ostream& operator<<(std::ostream& out, const TypedAnswerCase& c) {
    return out << c.name << " (typed \"" << c.typed << "\")";
}

class TypedAnswers : public ConsoleQuestions,
                     public testing::WithParamInterface<TypedAnswerCase> {};

TEST_P(TypedAnswers, QuestionFromAnotherThreadIsAskedAndAnsweredOnTheUiThread) {
    const auto& c = GetParam();
    Asker asker(desktop, Question(c.defaultAnswer));
    ASSERT_EQ(NextEvent(), kEventQuestion);
    terminal.Type(c.typed);
    terminal.CloseWriter();
    desktop.AskWaitingQuestions();
    EXPECT_EQ(asker.Join(), c.expected);
    EXPECT_EQ(BoxOutput(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Console, TypedAnswers,
    testing::Values(TypedAnswerCase{"CancelWord", BoxAnswer::Ok, "cancel\n", BoxAnswer::Cancel,
                                    "Confirmation: Go on?\n[OK/cancel] "},
                    TypedAnswerCase{"ShortYesInCapitals", BoxAnswer::Cancel, "Y\r\n", BoxAnswer::Ok,
                                    "Confirmation: Go on?\n[ok/CANCEL] "},
                    TypedAnswerCase{"EmptyLineTakesTheDefault", BoxAnswer::Cancel, "\n",
                                    BoxAnswer::Cancel, "Confirmation: Go on?\n[ok/CANCEL] "},
                    TypedAnswerCase{"UnknownWordAsksAgain", BoxAnswer::Ok, "maybe\nno \n",
                                    BoxAnswer::Cancel,
                                    "Confirmation: Go on?\n[OK/cancel] [OK/cancel] "},
                    TypedAnswerCase{"EndOfInputTakesTheDefault", BoxAnswer::Cancel, "",
                                    BoxAnswer::Cancel, "Confirmation: Go on?\n[ok/CANCEL] "},
                    TypedAnswerCase{"LastLineWithoutNewline", BoxAnswer::Cancel, "ok",
                                    BoxAnswer::Ok, "Confirmation: Go on?\n[ok/CANCEL] "}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(ConsoleQuestions, AnswerLineIsReadOnlyOnceAndLaterLinesStayForTheCommands) {
    terminal.Type("yes\nreport\n");
    EXPECT_EQ(desktop.ShowBox(Question(BoxAnswer::Cancel)), BoxAnswer::Ok);
    EXPECT_EQ(input.NextLine(), "report");
    EXPECT_EQ(NextEvent(0), std::nullopt) << "the UI thread asks its own questions directly";
}

TEST_F(ConsoleQuestions, QuestionsOfSeveralThreadsAreAskedOneAfterAnother) {
    std::vector<std::unique_ptr<Asker>> askers;
    for (int i = 0; i < 3; ++i) {
        askers.push_back(std::make_unique<Asker>(desktop, Question(BoxAnswer::Cancel)));
    }
    terminal.Type("y\ny\ny\n");
    std::string shown;
    while (shown.size() < 3 * std::string_view("Confirmation: Go on?\n[ok/CANCEL] ").size()) {
        ASSERT_EQ(NextEvent(), kEventQuestion) << shown;
        desktop.AskWaitingQuestions();
        shown += BoxOutput();
    }
    for (auto& asker : askers) {
        EXPECT_EQ(asker->Join(), BoxAnswer::Ok);
    }
    EXPECT_EQ(shown,
              "Confirmation: Go on?\n[ok/CANCEL] Confirmation: Go on?\n[ok/CANCEL] "
              "Confirmation: Go on?\n[ok/CANCEL] ");
}

// The UI thread's own question reads the event pipe too, and takes the wake-up of a question
// queued meanwhile: the next AskWaitingQuestions, which the loop makes every turn, asks it.
TEST_F(ConsoleQuestions, QuestionQueuedDuringTheUiThreadsOwnIsAskedNext) {
    Asker asker(desktop, Question(BoxAnswer::Cancel, "Other?"));
    ASSERT_EQ(WaitReadable(events.ReadFd(), kWaitMs), WaitResult::Ready);
    terminal.Type("y\n");
    EXPECT_EQ(desktop.ShowBox(Question(BoxAnswer::Cancel, "Own?")), BoxAnswer::Ok);
    EXPECT_EQ(NextEvent(0), std::nullopt) << "the wake-up was taken";
    terminal.Type("n\n");
    desktop.AskWaitingQuestions();
    EXPECT_EQ(asker.Join(), BoxAnswer::Cancel);
    EXPECT_EQ(BoxOutput(), "Confirmation: Own?\n[ok/CANCEL] Confirmation: Other?\n[ok/CANCEL] ");
}

TEST_F(ConsoleQuestions, StopSignalCancelsTheQuestionAndAllLaterOnes) {
    Asker asker(desktop, Question(BoxAnswer::Ok));
    ASSERT_EQ(NextEvent(), kEventQuestion);
    WriteAll(events.WriteFd(), std::string_view(&kEventTerminate, 1));  // as the handler does
    desktop.AskWaitingQuestions();
    EXPECT_EQ(desktop.StopEvent(), kEventTerminate);
    EXPECT_EQ(asker.Join(), BoxAnswer::Cancel);
    // Nobody will answer any more: a new question takes its default without waiting.
    Asker late(desktop, Question(BoxAnswer::Ok));
    EXPECT_EQ(late.Join(), BoxAnswer::Ok);
    EXPECT_EQ(NextEvent(0), std::nullopt);
}

TEST_F(ConsoleQuestions, ClosingGivesAWaitingQuestionItsDefault) {
    Asker asker(desktop, Question(BoxAnswer::Cancel));
    ASSERT_EQ(NextEvent(), kEventQuestion);
    desktop.CloseQuestions();
    EXPECT_EQ(asker.Join(), BoxAnswer::Cancel);
    EXPECT_EQ(BoxOutput(), "") << "a question given up before it was asked is not shown";
}

TEST_F(ConsoleQuestions, BoxesThatNeverWaitAreShownByTheCallerAtOnce) {
    BoxRequest message{"pexom error", "Can't start thread!", BoxIcon::Warning, BoxButtons::Ok,
                       BoxAnswer::Ok};
    Asker asker(desktop, message);
    EXPECT_EQ(asker.Join(), BoxAnswer::Ok);
    EXPECT_EQ(BoxOutput(), "pexom error: Can't start thread!\n");
    EXPECT_EQ(NextEvent(0), std::nullopt);
}

TEST(ConsoleWithoutTerminal, QuestionsTakeTheirDefaultWithoutReadingInput) {
    InputPipe terminal;
    terminal.Type("ok\n");
    InputLines input(terminal.ReadFd());
    EventPipe events;
    EventPipe boxes;
    ConsoleDesktop desktop(input, events, false, boxes.WriteFd());
    BoxRequest box{"Confirmation", "Go on?", BoxIcon::Information, BoxButtons::OkCancel,
                   BoxAnswer::Cancel};
    BoxAnswer answer = BoxAnswer::Ok;
    std::thread([&] { answer = desktop.ShowBox(box); }).join();
    EXPECT_EQ(answer, BoxAnswer::Cancel);
    EXPECT_EQ(desktop.ShowBox(box), BoxAnswer::Cancel);
    EXPECT_EQ(events.TakeByte(), std::nullopt);
    EXPECT_EQ(input.NextLine(), std::nullopt) << "input is left for the commands";
}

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

void PrintTo(const ReplyCase& c, std::ostream* out) {
    *out << c.name << " (typed \"" << c.typed << "\")";
}

class TerminalAlert : public ConsoleQuestions, public testing::WithParamInterface<ReplyCase> {};

TEST_P(TerminalAlert, TheTypedLineGivesTheAnswer) {
    terminal.Type(GetParam().typed);
    ScriptAlertAnswer answer = desktop.ShowScriptAlert(Alert(ScriptAlertDialog::ActiveX));
    EXPECT_EQ(answer.button, GetParam().button);
    EXPECT_EQ(answer.standing, GetParam().standing);
    if (answer.standing != StandingDecision::None) {
        EXPECT_EQ(answer.prefix, GetParam().prefix);
    }
    EXPECT_TRUE(
        BoxOutput().starts_with("pexom ActiveX alert: http://www.example.com/dir/page.html\n"));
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

// The prefix is shown as the lists match it, without the page's scheme or port, whose pages
// it covers all.
TEST_F(ConsoleQuestions, AnAlertShowsItsLinesAndWhatTheProposedPrefixCovers) {
    ScriptAlertRequest alert = Alert(ScriptAlertDialog::ActiveX, 30000);
    alert.url = "https://www.example.com:8443/dir/page.html";
    alert.firstLine = "The page below wants to run an ActiveX control.";
    alert.secondLine = "Disable it?";
    terminal.Type("\n");
    desktop.ShowScriptAlert(alert);
    EXPECT_EQ(BoxOutput(),
              "pexom ActiveX alert: https://www.example.com:8443/dir/page.html\n"
              "  The page below wants to run an ActiveX control.\n"
              "  Disable it?\n"
              "  https://www.example.com:8443/dir/page.html\n"
              "  ? shows the detail.\n"
              "  Answer d to disable it (the default) or e to enable it. Add \"always\" to give "
              "the same answer from now on, without asking, to every address that begins with "
              "www.example.com/dir/ (http or https, any port), or \"always PREFIX\" to name "
              "another beginning. Unanswered, it is disabled in 30 s.\n"
              "[D/e] [always [PREFIX]]> ");
}

TEST_F(ConsoleQuestions, AnUnansweredAlertDisables) {
    terminal.Type("e");  // never finished with a line end
    ScriptAlertAnswer answer = desktop.ShowScriptAlert(Alert(ScriptAlertDialog::JavaScript, 50));
    EXPECT_EQ(answer.button, ScriptAlertButton::Disable);
    EXPECT_EQ(answer.standing, StandingDecision::None);
}

TEST_F(ConsoleQuestions, AlertOfAClientThreadIsAskedOnTheUiThread) {
    ScriptAlertAnswer answer;
    std::thread client(
        [&] { answer = desktop.ShowScriptAlert(Alert(ScriptAlertDialog::JavaScript)); });
    ASSERT_EQ(NextEvent(), kEventQuestion);
    terminal.Type("e always\n");
    desktop.AskWaitingQuestions();
    desktop.CloseQuestions();
    client.join();
    EXPECT_EQ(answer.button, ScriptAlertButton::Enable);
    EXPECT_EQ(answer.standing, StandingDecision::AlwaysEnable);
    EXPECT_EQ(answer.prefix, "www.example.com/dir/");
}

TEST_F(ConsoleQuestions, ClosingGivesAWaitingAlertItsDefault) {
    ScriptAlertAnswer answer{ScriptAlertButton::Enable, StandingDecision::AlwaysEnable, "x"};
    std::thread client(
        [&] { answer = desktop.ShowScriptAlert(Alert(ScriptAlertDialog::ActiveX)); });
    ASSERT_EQ(NextEvent(), kEventQuestion);
    desktop.CloseQuestions();
    client.join();
    EXPECT_EQ(answer.button, ScriptAlertButton::Disable);
    EXPECT_EQ(answer.standing, StandingDecision::None);
}

TEST(PipedAlert, WithoutATerminalTheDefaultComesAtOnce) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_TRUE(WriteAll(fds[1], "e always\n"));
    InputLines input(fds[0]);
    EventPipe events;
    EventPipe boxes;
    ConsoleDesktop desktop(input, events, false, boxes.WriteFd());
    ScriptAlertAnswer answer = desktop.ShowScriptAlert(Alert(ScriptAlertDialog::JavaScript));
    EXPECT_EQ(answer.button, ScriptAlertButton::Disable);
    EXPECT_EQ(answer.standing, StandingDecision::None);
    EXPECT_EQ(input.NextLine(), std::nullopt);  // nothing was read from the input
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace

}  // namespace pexom
