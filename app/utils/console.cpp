/*
 * Writes each line as UTF-8 with its line feed in one fwrite and flushes at once; only
 * standard-output lines also go to the observer that setOutObserver installs.
 */
#include "console.h"

#include <cstdio>

namespace console {
namespace {

std::function<void(const QString &)> &observer() {
    static std::function<void(const QString &)> o;
    return o;
}

void write(std::FILE *stream, const QString &line) {
    QByteArray bytes = line.toUtf8();
    bytes.append('\n');
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void out(const QString &line) {
    write(stdout, line);
    // Called after the write, and only when a function is set.
    if (observer())
        observer()(line);
}

void err(const QString &line) {
    write(stderr, line);
}

void setOutObserver(std::function<void(const QString &line)> o) {
    observer() = std::move(o);
}

} // namespace console
