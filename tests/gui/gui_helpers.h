// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <initializer_list>

#include "report/desktop.h"

namespace pexom {

class QtDesktop;

// Catches the URLs the window and the dialogs ask the desktop to open, instead of a browser:
// QDesktopServices::setUrlHandler("file", &catcher, "Open").
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QStringList urls;

  public slots:
    void Open(const QUrl& url) { urls.push_back(url.toString()); }
};

// The texts of the boxes raised while act runs, answered through the desktop's next-answer
// seam: the first boxes take answers, in order; every later one is dismissed (OK for a
// message, Cancel for a question), so a test says which questions it agrees to. More are
// dismissed than any step of these tests raises boxes, so that an unexpected box shows in the
// list instead of waiting for a click.
QStringList BoxesDuring(QtDesktop& desktop, const std::function<void()>& act,
                        std::initializer_list<BoxAnswer> answers = {});
// The boxes answered through the seam since the last call, as "title: text".
QStringList AnsweredBoxes(QtDesktop& desktop);

// A visible top-level window of this type (and object name, unless empty).
template <typename Widget>
Widget* FindShown(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<Widget*>(widget);
        if (found != nullptr && found->isVisible() &&
            (name.isEmpty() || found->objectName() == name)) {
            return found;
        }
    }
    return nullptr;
}

template <typename Widget>
int CountShown(const QString& name) {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* found = qobject_cast<Widget*>(widget);
        count += found != nullptr && found->isVisible() && found->objectName() == name ? 1 : 0;
    }
    return count;
}

// Acts on a modal window once it shows, from inside its own event loop; gives up after 10 s.
// For the dialogs, and for the boxes whose own look or count is under test.
template <typename Widget>
void WhenShown(const QString& name, std::function<void(Widget*)> act, int triesLeft = 1000) {
    QTimer::singleShot(10, [name, act, triesLeft] {
        if (Widget* widget = FindShown<Widget>(name)) {
            act(widget);
        } else if (triesLeft > 0) {
            WhenShown<Widget>(name, act, triesLeft - 1);
        }
    });
}

}  // namespace pexom
