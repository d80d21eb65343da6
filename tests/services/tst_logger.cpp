// The log history: its text, its order, its observers and its bound.

#include "services/logger.h"

#include <QSignalSpy>
#include <QTest>

// The history is one object per process, so each test here sees what earlier tests logged, and the
// checks are written against the newest lines or the counts.
class TestLogger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs first: the history is one per process and starts empty.
    void startsEmptyAndPrependsEachMessageWithALineFeed() {
        QCOMPARE(logHistory().value(), u""_qs);
        // Identical messages are not merged: three calls with the same text give three lines, each
        // ending in its own line feed.
        for (int i = 0; i < 3; ++i)
            log(u"nonce or ts parameter is null"_qs);
        QCOMPARE(logHistory().value(), u"nonce or ts parameter is null\n"
                                       "nonce or ts parameter is null\n"
                                       "nonce or ts parameter is null\n"_qs);
        // A new message goes in front, so the value reads newest first.
        log(u"nonce is timeout!!!"_qs);
        QVERIFY(logHistory().value().startsWith(u"nonce is timeout!!!\nnonce or ts"_qs));
    }

    void observersSeeEveryNewValue() {
        // The spy records one emission per change, and the argument of each is the whole history
        // text at that moment.
        QSignalSpy spy(&logHistory(), &LogHistory::changed);
        log(u"first"_qs);
        log(u"second"_qs);
        // Exactly one emission for each log call, so two calls give two recorded signals.
        QCOMPARE(spy.size(), 2);
        QVERIFY(spy.at(0).at(0).toString().startsWith(u"first\n"_qs));
        QVERIFY(spy.at(1).at(0).toString().startsWith(u"second\nfirst\n"_qs));
        // Observers get the full current value, not only the line that was added.
        QCOMPARE(spy.at(1).at(0).toString(), logHistory().value());
    }

    void keepsOnlyTheNewestMessages() {
        // Logs MaxMessages + 500 messages, numbered 0 to MaxMessages + 499, so the 500 oldest (0
        // to 499) must be dropped.
        for (int i = 0; i < LogHistory::MaxMessages + 500; ++i)
            log(QStringLiteral("message %1").arg(i));
        const QStringList kept = logHistory().messages();
        QCOMPARE(kept.size(), LogHistory::MaxMessages);
        // Newest first: the first kept entry is the last one logged, number MaxMessages + 499.
        QCOMPARE(kept.first(), QStringLiteral("message %1").arg(LogHistory::MaxMessages + 499));
        QCOMPARE(kept.last(), u"message 500"_qs);
        const QString value = logHistory().value();
        // One line feed per kept message, so the count equals MaxMessages as long as no message
        // holds a line feed itself.
        QCOMPARE(value.count(u'\n'), LogHistory::MaxMessages);
        QVERIFY(value.endsWith(u"message 500\n"_qs));
    }
};

// Runs the tests under a core application, which gives the spy the event loop it relies on.
QTEST_GUILESS_MAIN(TestLogger)
#include "tst_logger.moc"
