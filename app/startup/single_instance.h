#pragma once
// One VelmoraDesk per user: the first instance holds a lock file and answers on a local
// socket; a later one that cannot start asks it to show its window.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

class QLocalServer;
class QLocalSocket;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `directory` holds the lock file and the socket: by default the user's runtime folder.
    explicit SingleInstance(std::function<void()> onShowRequested, QString directory = {},
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock unless a live instance holds it (a stale lock is recovered) and then
    // answers requests; true when this process is the first instance.
    bool claim();
    bool isPrimary() const { return m_primary; }

    // Asks the instance holding the lock to show its window; true once it confirmed.
    QCoro::Task<bool> askRunningToShow(std::chrono::milliseconds timeout = std::chrono::seconds(3));

    QString lockPath() const;
    QString socketPath() const;

private:
    void serve(QLocalSocket *socket);

    std::function<void()> m_onShowRequested;
    QString m_directory;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primary = false;
};
