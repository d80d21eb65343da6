#pragma once
// Shared by the fakes: records each call as a line and fails the operations it is told to.

#include <QSet>
#include <QStringList>
#include <stdexcept>

class Recorder {
public:
    QStringList calls;
    QSet<QString> failing; // operation names whose next calls throw

    void record(const QString &operation, const QString &arguments = {}) {
        calls.append(arguments.isEmpty() ? operation : operation + u'(' + arguments + u')');
        if (failing.contains(operation))
            throw std::runtime_error(operation.toStdString() + " failed");
    }
};

inline QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
