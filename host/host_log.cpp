/*
 * Writes a message as one UTF-8 line to standard error and flushes it immediately.
 */
#include "host_log.h"

#include <cstdio>

void hostError(const QString &line) {
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
