#pragma once
// The endpoint's in-memory history of rejected requests, newest first.

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>

class LogHistory : public QObject {
    Q_OBJECT
public:
    // The newest messages kept; older ones fall off the end, so that a flood of rejected
    // requests cannot grow memory.
    static constexpr int MaxMessages = 1000;

    // Every kept message followed by a line feed, the newest first; "" before the first.
    QString value() const;
    // The kept messages, the newest first.
    QStringList messages() const { return {m_messages.begin(), m_messages.end()}; }

Q_SIGNALS:
    // Emitted for every logged message with the new value.
    void changed(const QString &value);

private:
    friend void log(const QString &message);
    void prepend(const QString &message);
    std::deque<QString> m_messages;
};

// Prepends `message` and a line feed to the history.
void log(const QString &message);
// The history, created at its first use and kept for the life of the process.
LogHistory &logHistory();
