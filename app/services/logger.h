#pragma once
// The endpoint's in-memory history of rejected requests, newest first.

#include <QObject>
#include <QString>

class LogHistory : public QObject {
    Q_OBJECT
public:
    // The newest messages kept; older ones fall off the end.
    static constexpr int MaxMessages = 1000;

    QString value() const;

Q_SIGNALS:
    void changed(const QString &value);

private:
    friend void log(const QString &message);
    void prepend(const QString &message);
    QStringList m_messages;
};

// Prepends `message` and a line feed to the history.
void log(const QString &message);
// The history, created at its first use and kept for the life of the process.
LogHistory &logHistory();
