#pragma once
// The system's configuration values: the two cipher keys, the endpoint's shared text and the
// settings file's path. Read from velmora/client.conf in the platform's configuration folders
// (the user's file over the system's); a missing file or key keeps the default. No value is
// ever printed.

#include <QString>

struct Configuration {
    QString transportKey = QStringLiteral("7e4b1f90c3a5d862");
    QString storageKey = QStringLiteral("QuietHarborOak");
    QString sharedText = QStringLiteral("38b8f28a5ca5c79b69818514f7aa91");
    QString settingsFile = QStringLiteral("/private/var/spool/VirtualFile");

    // Defaults, overridden by every client.conf found, system files first, the user's last.
    static Configuration load();
    // Applies one INI text over `base`; unknown sections and keys are reported by name on
    // standard error and otherwise ignored.
    static Configuration parse(const QByteArray &iniText, Configuration base,
                               const QString &origin = {});

    // The values in force: load()ed on first use unless a test or start-up set them.
    static const Configuration &current();
    static void setCurrent(const Configuration &configuration);
};
