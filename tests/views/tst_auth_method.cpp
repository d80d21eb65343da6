// The placeholder sign-in screens: a title bar over an empty column, or nothing at all.

#include "config/AppSetting.h"
#include "views/auth_method.h"

#include <QLabel>
#include <QTest>
#include <functional>
#include <memory>

using ScreenFactory = std::function<QWidget *()>;
Q_DECLARE_METATYPE(ScreenFactory)

class TestAuthMethod : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screens_data() {
        QTest::addColumn<ScreenFactory>("make");
        QTest::addColumn<bool>("titled");
        QTest::newRow("account") << ScreenFactory([] { return new AuthAccount; }) << true;
        QTest::newRow("qr code") << ScreenFactory([] { return new AuthQrCode; }) << false;
        QTest::newRow("domain") << ScreenFactory([] { return new AuthDomain; }) << true;
    }

    // No screen has a field or a control; the titled ones show the name on the theme colour
    // over an empty 350-wide column centred across the window.
    void screens() {
        QFETCH(ScreenFactory, make);
        QFETCH(bool, titled);
        std::unique_ptr<QWidget> screen(make());
        screen->resize(500, 460);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));

        const QList<QWidget *> children = screen->findChildren<QWidget *>();
        if (!titled) {
            QVERIFY(children.isEmpty());
            return;
        }
        QCOMPARE(children.size(), 2);
        auto *title = screen->findChild<QLabel *>(u"titleBar"_qs);
        QVERIFY(title);
        QCOMPARE(title->text(), AppSetting::APP_NAME);
        QCOMPARE(title->palette().color(QPalette::Window).rgba(), AppSetting::APP_THEME);
        QVERIFY(title->autoFillBackground());
        QCOMPARE(title->geometry().top(), 0);
        QCOMPARE(title->width(), screen->width());

        auto *column = screen->findChild<QWidget *>(u"column"_qs);
        QVERIFY(column);
        QCOMPARE(column->width(), 350);
        QVERIFY(qAbs(column->geometry().center().x() - screen->width() / 2) <= 1);
        QVERIFY(column->findChildren<QWidget *>().isEmpty());
    }
};

QTEST_MAIN(TestAuthMethod)
#include "tst_auth_method.moc"
