/*
 * Opens the main window in a Qt test, checks its title and header label, then closes it and waits
 * for the object to be deleted.
 */
#include <QLabel>
#include <QtTest>

#include "gui/pelora_helper_app.h"
#include "qtest_isolated_main.h"

class MainWindowSmokeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTitleAndHeaderAndClosesCleanly() {
        auto* window = new pelora::PeloraHelperApp();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Pelora PDF Basic Professional — 3.3.2"));
        auto* header = window->findChild<QLabel*>(QStringLiteral("header_title"));
        QVERIFY(header != nullptr);
        QCOMPARE(header->text(), QStringLiteral("Harnelo Verdanto"));
        // WA_DeleteOnClose deletes the window through the event loop after close() returns, so the
        // guard turns null later and is polled.
        QPointer<pelora::PeloraHelperApp> guard(window);
        QVERIFY(window->close());
        QTRY_VERIFY(guard.isNull());
    }
};

PELORA_QTEST_MAIN(MainWindowSmokeTest)
#include "main_window_smoke_test.moc"
