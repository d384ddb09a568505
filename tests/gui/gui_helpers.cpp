// SPDX-License-Identifier: MIT
#include "gui_helpers.h"

#include "app/qt/qt_desktop.h"

namespace pexom {

namespace {

constexpr int kSpareAnswers = 4;

}  // namespace

QStringList BoxesDuring(QtDesktop& desktop, const std::function<void()>& act,
                        std::initializer_list<BoxAnswer> answers) {
    for (BoxAnswer answer : answers) {
        desktop.AnswerNextBox(answer);
    }
    for (int spare = 0; spare < kSpareAnswers; ++spare) {
        desktop.DismissNextBox();
    }
    act();
    QStringList texts;
    for (const QtDesktop::AnsweredBox& box : desktop.TakeAnsweredBoxes()) {
        texts.push_back(QString::fromStdString(box.text));
    }
    return texts;
}

QStringList AnsweredBoxes(QtDesktop& desktop) {
    QStringList boxes;
    for (const QtDesktop::AnsweredBox& box : desktop.TakeAnsweredBoxes()) {
        boxes.push_back(QString::fromStdString(box.title + ": " + box.text));
    }
    return boxes;
}

}  // namespace pexom
