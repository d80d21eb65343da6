/*
 * Keeps one process-wide Configuration that is built on first use from the INI files
 * QStandardPaths finds, or replaced through setCurrent. load walks the found files from last to
 * first and passes each to parse with the values gathered so far. Keys from the first located
 * file, applied last, therefore overwrite the others. parse is a small line-based INI reader that
 * maps four section/key pairs onto fields.
 */
#include "Configuration.h"

#include "utils/console.h"

#include <QFile>
#include <QStandardPaths>
#include <optional>

namespace {

// A function-local static is created on the first call, so the slot exists whenever current or
// setCurrent first runs, whatever the static initialisation order.
std::optional<Configuration> &currentSlot() {
    static std::optional<Configuration> slot;
    return slot;
}

// Removes one pair of enclosing double quotes after trimming: '  "abc" ' gives abc, while a lone
// '"' is kept because the size must be at least 2.
QString unquoted(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

Configuration Configuration::parse(const QByteArray &iniText, Configuration base,
                                   const QString &origin) {
    const QString text = QString::fromUtf8(iniText);
    QString section;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // A line without '=' still forms a key with an empty value, so "transport" under [keys]
        // clears transportKey. Keys before any header get a leading slash, such as "/name", which
        // matches nothing and is reported.
        const QString key = section + u'/' + (eq < 0 ? line : line.left(eq).trimmed());
        const QString value = eq < 0 ? QString() : unquoted(line.mid(eq + 1));
        if (key == u"keys/transport")
            base.transportKey = value;
        else if (key == u"keys/storage")
            base.storageKey = value;
        else if (key == u"endpoint/sharedText")
            base.sharedText = value;
        else if (key == u"settings/file" && !value.isEmpty())
            base.settingsFile = value;
        else
            console::err(
                QStringLiteral("%1: unknown configuration key %2 ignored").arg(origin, key));
    }
    return base;
}

Configuration Configuration::load() {
    // locateAll lists the user's file first; apply the system's files under it.
    const QStringList files = QStandardPaths::locateAll(QStandardPaths::GenericConfigLocation,
                                                        QStringLiteral("velmora/client.conf"));
    Configuration configuration;
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
        QFile file(*it);
        if (file.open(QIODevice::ReadOnly))
            configuration = parse(file.readAll(), configuration, *it);
        else
            console::err(QStringLiteral("%1: cannot read: %2").arg(*it, file.errorString()));
    }
    return configuration;
}

const Configuration &Configuration::current() {
    auto &slot = currentSlot();
    if (!slot)
        slot = load();
    return *slot;
}

void Configuration::setCurrent(const Configuration &configuration) {
    currentSlot() = configuration;
}
