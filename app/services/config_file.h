#pragma once
// The settings record and the settings file it is kept in: an XML property list that the
// spool component reads too.

#include <QString>
#include <qcoro/qcorotask.h>
#include <stdexcept>

// The settings file is missing, unreadable or no property list.
class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The settings file could not be written.
class WriteFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Config {
public:
    Config() = default;
    // Every field but filePath given.
    Config(QString authMode, QString password, QString mac, QString userName,
           QString selectedPrinter, QString selectPrinterName, qint64 serverIpMode,
           QString serverIp, bool rememberPassword, qint64 webListenPort);

    QString authMode;
    QString password; // plain after readFile; the stored (encrypted) form for writeFile
    QString mac;
    QString userName;
    QString selectedPrinter;
    QString selectPrinterName;
    qint64 serverIpMode = 0;
    QString serverIp;
    bool rememberPassword = true;
    qint64 webListenPort = 10029;
    QString filePath = QStringLiteral("/private/var/spool/VirtualFile");

    // Reads the configured settings file whole, synchronously; throws ReadFailure.
    Config readFile() const;
    // Replaces the settings file with `config` rendered at the call; completes after the
    // write, or fails with WriteFailure.
    QCoro::Task<> writeFile(Config config) const;

    // The exact text writeFile stores for `config`.
    static QByteArray render(const Config &config);

    bool operator==(const Config &) const = default;
};
