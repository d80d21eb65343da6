/*
 * Keeps the rejected-request messages in a deque capped at MaxMessages, newest at the front,
 * behind one process-wide instance; log is the only writer, and prepend trims the oldest and
 * builds the joined text only for a connected receiver.
 */
#include "logger.h"

#include <QMetaMethod>

QString LogHistory::value() const {
    // Sizes the text once: each message plus its line feed, so messages of 3 and 5 characters
    // reserve 10.
    qsizetype length = 0;
    for (const QString &m : m_messages)
        length += m.size() + 1;
    QString text;
    text.reserve(length);
    for (const QString &m : m_messages) {
        text += m;
        text += u'\n';
    }
    return text;
}

void LogHistory::prepend(const QString &message) {
    m_messages.push_front(message);
    while (m_messages.size() > MaxMessages)
        m_messages.pop_back();
    // Joining up to a thousand lines for every rejected request is wasted when nobody listens.
    static const QMetaMethod changedSignal = QMetaMethod::fromSignal(&LogHistory::changed);
    if (isSignalConnected(changedSignal))
        Q_EMIT changed(value());
}

void log(const QString &message) {
    logHistory().prepend(message);
}

LogHistory &logHistory() {
    static LogHistory history;
    return history;
}
