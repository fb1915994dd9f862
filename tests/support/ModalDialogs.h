#pragma once

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace sorvela::test {

// Runs `answer` on the modal dialog once the code under test has opened it: call it just
// before that code runs the dialog. Fails the test when no `Dialog` is open then.
template <typename Dialog>
void whenModalOpens(std::function<void(Dialog*)> answer) {
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

}  // namespace sorvela::test
