#pragma once

#include <QString>
#include <QtTest>

// What every console test shares: a temporary folder as working directory,
// the application fonts, a test failure on every "QObject::connect" warning
// and on a modal dialog a DeskModal handler left open, and screenshots into
// the build folder.
//
//   DESK_TEST_MAIN(TestClass)
namespace DeskTest {

// Runs the test object the way QTest::qExec does, with the set-up above;
// the application object exists already.
int run(QObject *testObject, int argc, char **argv);

// The warnings and messages that failed a test so far.
QStringList failures();

// <build folder>/screenshots/desk/<area>/<name>, its folder created.
QString screenshotPath(const QString &area, const QString &name);

} // namespace DeskTest

#define DESK_TEST_MAIN_WITH(TestObject, Application)                                                                 \
    int main(int argc, char *argv[])                                                                                 \
    {                                                                                                                \
        Application app(argc, argv);                                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                     \
        TestObject tc;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                   \
        return DeskTest::run(&tc, argc, argv);                                                                       \
    }

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#include <QWidget>

namespace DeskTest {
// Grabs the widget, laid out as it stands, into screenshotPath(area, name);
// false when it cannot be saved.
inline bool screenshot(QWidget *widget, const QString &area, const QString &name)
{
    QCoreApplication::processEvents();
    return widget->grab().save(screenshotPath(area, name));
}
} // namespace DeskTest

#define DESK_TEST_MAIN(TestObject) DESK_TEST_MAIN_WITH(TestObject, QApplication)
#else
#define DESK_TEST_MAIN(TestObject) DESK_TEST_MAIN_WITH(TestObject, QGuiApplication)
#endif
