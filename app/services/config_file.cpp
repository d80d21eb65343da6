#include "config_file.h"

#include "config/Configuration.h"
#include "utils/EencryptUtil2.h"
#include "utils/console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <plist/plist.h>
#include <qcoro/qcorotimer.h>
#include <vector>

namespace {

// The file is under a kilobyte; anything near this is not a settings file.
constexpr qint64 MaxFileSize = 1 << 20;

using PlistNode = std::unique_ptr<std::remove_pointer_t<plist_t>, decltype(&plist_free)>;

QString settingsPath() {
    return Configuration::current().settingsFile;
}

void reportUnusable(const char *key, const char *why) {
    console::out(QStringLiteral("settings file: %1 %2, default kept")
                     .arg(QLatin1String(key), QLatin1String(why)));
}

// A string node's text; nullopt for any other kind of node. Read with its length: a string
// holding a NUL byte makes libplist's copying getter abort.
std::optional<QString> stringValue(plist_t node) {
    if (plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char *bytes = plist_get_string_ptr(node, &length);
    if (!bytes)
        return QString();
    return QString::fromUtf8(bytes, static_cast<qsizetype>(length));
}

// libplist recurses once per nesting level and expands every reference of a binary list into
// a copy of its own: a deep or self-multiplying list would crash or hang the reader. The
// settings file is three levels deep and holds a dozen values; these bounds are far beyond.
constexpr int MaxNesting = 64;
constexpr qint64 MaxExpandedNodes = 100000;

// Nesting of elements in an XML text, counted from its tags without parsing it further.
bool xmlNestingWithinLimit(const QByteArray &data) {
    int depth = 0;
    for (qsizetype i = 0; i + 1 < data.size(); ++i) {
        if (data[i] != '<')
            continue;
        const char next = data[i + 1];
        if (next == '/') {
            depth = std::max(0, depth - 1);
            continue;
        }
        if (next == '?' || next == '!')
            continue;
        const qsizetype end = data.indexOf('>', i + 1);
        if (end < 0)
            return true;
        if (data[end - 1] != '/' && ++depth > MaxNesting)
            return false;
        i = end;
    }
    return true;
}

// Checks a binary property list's object graph before libplist expands it: every reference in
// range, no cycles, bounded depth and bounded size once expanded. False for anything
// malformed, which libplist would reject too.
bool binaryGraphWithinLimits(const QByteArray &data) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    const qint64 size = data.size();
    auto bigEndian = [&](qint64 at, int width, quint64 &value) {
        if (width < 1 || width > 8 || at < 0 || at + width > size)
            return false;
        value = 0;
        for (int k = 0; k < width; ++k)
            value = (value << 8) | bytes[at + k];
        return true;
    };

    constexpr qint64 HeaderSize = 8;
    constexpr qint64 TrailerSize = 32;
    if (size < HeaderSize + TrailerSize)
        return false;
    const qint64 trailer = size - TrailerSize;
    const int offsetSize = bytes[trailer + 6];
    const int refSize = bytes[trailer + 7];
    quint64 objectCount = 0, topObject = 0, tableOffset = 0;
    if (!bigEndian(trailer + 8, 8, objectCount) || !bigEndian(trailer + 16, 8, topObject) ||
        !bigEndian(trailer + 24, 8, tableOffset))
        return false;
    if (objectCount == 0 || topObject >= objectCount || refSize < 1 || refSize > 8 ||
        offsetSize < 1 || offsetSize > 8 || objectCount > quint64(size) ||
        tableOffset > quint64(trailer) ||
        objectCount * quint64(offsetSize) > quint64(trailer) - tableOffset)
        return false;

    // The references held by one object; false when they do not fit in the file.
    auto childrenOf = [&](quint64 object, std::vector<quint64> &children) {
        children.clear();
        quint64 offset = 0;
        if (!bigEndian(qint64(tableOffset + object * quint64(offsetSize)), offsetSize, offset) ||
            offset < quint64(HeaderSize) || offset >= quint64(trailer))
            return false;
        qint64 at = qint64(offset);
        const int type = bytes[at] >> 4;
        quint64 count = bytes[at] & 0x0F;
        ++at;
        if (type != 0xA && type != 0xB && type != 0xC && type != 0xD)
            return true;
        if (count == 0x0F) {
            if (at >= trailer || (bytes[at] >> 4) != 0x1)
                return false;
            const int width = 1 << (bytes[at] & 0x0F);
            if (!bigEndian(at + 1, width, count))
                return false;
            at += 1 + width;
        }
        if (type == 0xD)
            count *= 2;
        if (count > quint64(trailer - at) / quint64(refSize))
            return false;
        children.reserve(count);
        for (quint64 k = 0; k < count; ++k) {
            quint64 ref = 0;
            bigEndian(at + qint64(k) * refSize, refSize, ref);
            if (ref >= objectCount)
                return false;
            children.push_back(ref);
        }
        return true;
    };

    // Iterative depth-first walk over the reachable objects, memoising each object's expanded
    // size and depth; an object met again while still open is a cycle.
    struct Frame {
        quint64 object;
        std::vector<quint64> children;
        size_t next = 0;
        qint64 nodes = 1;
        int depth = 1;
    };
    enum : char { Unseen, Open, Done };
    std::vector<char> state(objectCount, Unseen);
    std::vector<qint64> nodesOf(objectCount, 0);
    std::vector<int> depthOf(objectCount, 0);
    std::vector<Frame> stack;

    auto open = [&](quint64 object) {
        Frame frame{object, {}};
        if (!childrenOf(object, frame.children))
            return false;
        state[object] = Open;
        stack.push_back(std::move(frame));
        return int(stack.size()) <= MaxNesting;
    };
    if (!open(topObject))
        return false;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next < frame.children.size()) {
            const quint64 child = frame.children[frame.next++];
            if (state[child] == Open)
                return false;
            if (state[child] == Unseen) {
                if (!open(child))
                    return false;
                continue;
            }
            frame.nodes += nodesOf[child];
            frame.depth = std::max(frame.depth, depthOf[child] + 1);
            if (frame.nodes > MaxExpandedNodes || frame.depth > MaxNesting)
                return false;
            continue;
        }
        const Frame done = std::move(frame);
        stack.pop_back();
        state[done.object] = Done;
        nodesOf[done.object] = done.nodes;
        depthOf[done.object] = done.depth;
        if (!stack.empty()) {
            Frame &parent = stack.back();
            parent.nodes += done.nodes;
            parent.depth = std::max(parent.depth, done.depth + 1);
            if (parent.nodes > MaxExpandedNodes || parent.depth > MaxNesting)
                return false;
        }
    }
    return true;
}

// Optional sign, then decimal digits only: no blanks, no other bases.
std::optional<qint64> decimalValue(const QString &text, qint64 low, qint64 high) {
    qsizetype digitsFrom = (text.startsWith(u'-') || text.startsWith(u'+')) ? 1 : 0;
    if (text.size() == digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// Characters a conforming XML parser rejects anywhere in a document; written as they are they
// would make the whole file unreadable for the spool component.
bool allowedInXml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

QString xmlText(const QString &value) {
    QString out;
    out.reserve(value.size());
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        const char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != value.cend() && (it + 1)->isLowSurrogate()) {
            out.append(*it);
            ++it;
            out.append(*it);
            continue;
        }
        if (QChar::isSurrogate(c) || !allowedInXml(c))
            continue;
        switch (c) {
        case u'&':
            out.append(u"&amp;");
            break;
        case u'<':
            out.append(u"&lt;");
            break;
        case u'>':
            out.append(u"&gt;");
            break;
        default:
            out.append(*it);
        }
    }
    return out;
}

} // namespace

Config::Config(QString authMode_, QString password_, QString mac_, QString userName_,
               QString selectedPrinter_, QString selectPrinterName_, qint64 serverIpMode_,
               QString serverIp_, bool rememberPassword_, qint64 webListenPort_)
    : authMode(std::move(authMode_))
    , password(std::move(password_))
    , mac(std::move(mac_))
    , userName(std::move(userName_))
    , selectedPrinter(std::move(selectedPrinter_))
    , selectPrinterName(std::move(selectPrinterName_))
    , serverIpMode(serverIpMode_)
    , serverIp(std::move(serverIp_))
    , rememberPassword(rememberPassword_)
    , webListenPort(webListenPort_) {}

Config Config::readFile() const {
    const QString path = settingsPath();
    const QFileInfo info(path);
    if (!info.exists())
        throw ReadFailure("settings file does not exist");
    // Only regular files: a FIFO or a device would block or never end.
    if (!info.isFile())
        throw ReadFailure("settings file is not a regular file");

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReadFailure("settings file cannot be opened");
    QByteArray data = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        throw ReadFailure("settings file cannot be read");
    if (data.size() > MaxFileSize)
        throw ReadFailure("settings file is too large");

    // A byte-order mark is allowed in UTF-8 XML, but libplist does not expect one.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const bool binary = data.startsWith("bplist00");
    if (binary ? !binaryGraphWithinLimits(data) : !xmlNestingWithinLimit(data))
        throw ReadFailure("settings file is no property list of settings");

    plist_t rootRaw = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &rootRaw);
    const PlistNode root(rootRaw, &plist_free);
    if (!root)
        throw ReadFailure("settings file is no property list");

    Config config;
    plist_t settings = nullptr;
    if (plist_get_node_type(root.get()) == PLIST_DICT)
        settings = plist_dict_get_item(root.get(), "velmora");
    if (!settings || plist_get_node_type(settings) != PLIST_DICT) {
        reportUnusable("velmora", "is no dictionary");
        return config;
    }

    // The key's text when present; a present value that is no string is reported.
    auto text = [settings](const char *key) -> std::optional<QString> {
        plist_t node = plist_dict_get_item(settings, key);
        if (!node)
            return std::nullopt;
        std::optional<QString> value = stringValue(node);
        if (!value)
            reportUnusable(key, "is no string");
        return value;
    };

    if (auto v = text("AuthMode"))
        config.authMode = *v;
    if (auto v = text("ServerIp"))
        config.serverIp = *v;
    if (auto v = text("UserName"))
        config.userName = *v;
    if (auto v = text("PassWord"); v && !v->isEmpty()) {
        try {
            config.password = EncryptUtil2::aseDecrypt2(*v);
        } catch (const std::exception &) {
            reportUnusable("PassWord", "cannot be decrypted");
        }
    }
    if (auto v = text("MAC"))
        config.mac = *v;
    if (auto v = text("ServerIP_Mode")) {
        if (auto n = decimalValue(*v, std::numeric_limits<qint64>::min(),
                                  std::numeric_limits<qint64>::max()))
            config.serverIpMode = *n;
        else
            reportUnusable("ServerIP_Mode", "is no decimal integer in range");
    }
    if (auto v = text("SelectedPrinter"))
        config.selectedPrinter = *v;
    if (auto v = text("select_printer_name"))
        config.selectPrinterName = *v;
    if (auto v = text("rememberPassword"))
        config.rememberPassword = (*v == u"true");
    if (auto v = text("WebListenPort")) {
        if (auto n = decimalValue(*v, 0, 65535))
            config.webListenPort = *n;
        else
            reportUnusable("WebListenPort", "is no port number from 0 to 65535");
    }
    return config;
}

QByteArray Config::render(const Config &config) {
    QString text;
    auto line = [&text](int indent, QStringView content) {
        text.append(QString(indent, u' '));
        text.append(content);
        text.append(u'\n');
    };
    auto entry = [&line](const char16_t *key, const QString &value) {
        line(6, QString(u"<key>"_qs + QString::fromUtf16(key) + u"</key>"_qs));
        line(6, QString(u"<string>"_qs + xmlText(value) + u"</string>"_qs));
    };

    line(0, u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    line(0, u"<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            u"\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
    line(0, u"<plist version=\"1.0\">");
    line(2, u"<dict>");
    line(4, u"<key>velmora</key>");
    line(4, u"<dict>");
    entry(u"AuthMode", config.authMode);
    entry(u"ServerIp", config.serverIp);
    entry(u"UserName", config.userName);
    entry(u"PassWord", config.password);
    entry(u"MAC", config.mac);
    entry(u"ServerIP_Mode", QString::number(config.serverIpMode));
    entry(u"SelectedPrinter", config.selectedPrinter);
    entry(u"select_printer_name", config.selectPrinterName);
    entry(u"rememberPassword",
          config.rememberPassword ? QStringLiteral("true") : QStringLiteral("false"));
    line(4, u"</dict>");
    line(2, u"</dict>");
    line(0, u"</plist>");
    return text.toUtf8();
}

// Uses nothing of *this: callers start it on a temporary record and do not wait.
QCoro::Task<> Config::writeFile(Config config) const {
    const QByteArray bytes = render(config);
    const QString path = settingsPath();

    // Give the thread up before touching the disk; writes complete in the order of their calls.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    if (!QFileInfo::exists(path)) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder))
            throw WriteFailure("the settings file's folder cannot be created");
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw WriteFailure("the settings file cannot be opened for writing");
    if (file.write(bytes) != bytes.size())
        throw WriteFailure("the settings file cannot be written");
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw WriteFailure("the settings file cannot be written");

    console::out(QStringLiteral("登录配置文件更新完成"));
}
