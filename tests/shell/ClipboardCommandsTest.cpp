#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "views/shell/ClipboardCommands.h"

namespace sorvela {
namespace {

// A text field that goes while it holds the focus (a dialog's field as the dialog closes)
// hands the focus on from inside its own destruction: the commands follow it there without
// taking the half-destroyed widget for a text field still.
TEST(ClipboardCommands, FollowTheFocusOutOfAFieldThatIsGoing) {
    ClipboardCommands commands;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("text"), &window);
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return commands.selectAllAction()->isEnabled(); }));

    delete field;

    EXPECT_TRUE(test::waitUntil([&] { return !commands.selectAllAction()->isEnabled(); }));
    EXPECT_FALSE(commands.pasteAction()->isEnabled());
}

}  // namespace
}  // namespace sorvela
