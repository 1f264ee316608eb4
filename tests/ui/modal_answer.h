#pragma once

// Answers a modal dialog that a blocking call is about to show, without ever
// letting the test hang on it.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace dwtest {

// Closes every modal window still open, innermost first, so that the modal
// loops of a failed test end.
inline void closeModalWindows()
{
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}

// Runs `act` on the next modal widget of type T once it is the active modal
// window. When `act` did not close it (a file dialog whose model is still
// being filled ignores an accept), `act` runs again every half second, so it
// must be safe to repeat. The test fails, naming `what`, when no such window
// appears within `deadlineMs`, or when it is still open `deadlineMs` after it
// appeared; the window is then rejected so that the test goes on.
template <typename T>
void whenModal(std::function<void(T*)> act, const std::string& what = T::staticMetaObject.className(),
               int deadlineMs = 30000)
{
    struct State {
        QElapsedTimer sinceStart;
        QElapsedTimer sinceAct;
        QPointer<T> answered;
        QElapsedTimer sinceShown;
    };
    auto* timer = new QTimer(qApp);  // never outlives the application
    auto state = std::make_shared<State>();
    state->sinceStart.start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, state, act, what, deadlineMs] {
        auto finish = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (state->sinceShown.isValid() && (!state->answered || !state->answered->isVisible())) {
            finish();  // answered and closed
            return;
        }
        if (!widget) {
            if (state->sinceStart.elapsed() > deadlineMs) {
                finish();
                if (state->sinceShown.isValid()) {
                    ADD_FAILURE() << what << " stayed open under another window after it was answered";
                    closeModalWindows();
                } else {
                    ADD_FAILURE() << "no " << what << " appeared within " << deadlineMs << " ms";
                }
            }
            return;
        }
        if (!state->sinceShown.isValid()) {
            state->sinceShown.start();
            state->answered = widget;
        } else if (state->sinceShown.elapsed() > deadlineMs) {
            finish();
            ADD_FAILURE() << what << " was still open " << deadlineMs << " ms after it was answered";
            closeModalWindows();
            return;
        } else if (state->sinceAct.isValid() && state->sinceAct.elapsed() < 500) {
            return;
        }
        state->sinceAct.start();
        act(widget);
        if (!widget->isVisible())
            finish();  // ends with the modal loop the answer closed
    });
    timer->start();
}

}  // namespace dwtest
