#include "platform/IniText.h"

#include "platform/DiskIo.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QSettings>
#include <QSize>
#include <QStringList>

#include <atomic>
#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tally {

namespace {

// A file in memory holding `bytes`, for a reader that insists on a file name: no file on any
// disk, nothing anyone else can reach. Gone as this goes.
class MemoryFile {
public:
    explicit MemoryFile(const QByteArray& bytes)
        : m_handle(::memfd_create("tallymaker", MFD_CLOEXEC)) {
        if (m_handle >= 0 && (WriteWholeFile(m_handle, bytes) != 0 || !stampDistinctly())) {
            ::close(m_handle);
            m_handle = -1;
        }
    }
    ~MemoryFile() {
        if (m_handle >= 0)
            ::close(m_handle);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool isValid() const { return m_handle >= 0; }
    // The name it is read by: this process's /proc path of its descriptor.
    QString path() const { return QStringLiteral("/proc/self/fd/") + QString::number(m_handle); }

private:
    // The format's reader keeps the files it read by name, and takes one of the same size and
    // time (to the millisecond) for the one it keeps, without reading it again: neither its
    // values nor whether it could be read at all. The descriptor's number, and so the name, comes
    // back for the next text, so every memory file gets a time of its own.
    bool stampDistinctly() const {
        static std::atomic<std::uint32_t> made{0};
        const struct timespec stamp {
            time_t(++made), 0
        };
        const struct timespec times[2] = {stamp, stamp};
        return ::futimens(m_handle, times) == 0;
    }

    int m_handle;
};

const char kHexDigits[] = "0123456789ABCDEF";

// A section's or a key's name as the format writes it: letters, digits, '_', '-' and '.' as
// they are, '/' as '\', any other character below 256 as %XX, the rest as %UXXXX.
void appendEscapedKey(const QString& key, QByteArray& out) {
    for (const QChar character : key) {
        const char16_t ch = character.unicode();
        if (ch == u'/') {
            out += '\\';
        } else if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') ||
                   (ch >= u'0' && ch <= u'9') || ch == u'_' || ch == u'-' || ch == u'.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHexDigits[ch / 16];
            out += kHexDigits[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += kHexDigits[(ch >> shift) & 0xF];
        }
    }
}

bool isHexDigit(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F');
}

// One value's text as the format writes it: control characters, '"' and '\' escaped, the rest
// in UTF-8 (in a byte array's or a serialized value's text, every character above 126
// escaped, as those hold bytes); quoted when it holds ';', ',' or '=' or begins or ends with a
// space.
void appendEscapedString(const QString& text, QByteArray& out) {
    const bool bytes = text.startsWith(QLatin1String("@ByteArray(")) ||
                       text.startsWith(QLatin1String("@Variant(")) ||
                       text.startsWith(QLatin1String("@DateTime("));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    QString plain; // characters written in UTF-8 together, so that a surrogate pair stays one
    const auto flush = [&] {
        out += plain.toUtf8();
        plain.clear();
    };
    const auto escapeHex = [&](char16_t ch) {
        flush();
        out += "\\x" + QByteArray::number(uint(ch), 16);
    };
    for (const QChar character : text) {
        const char16_t ch = character.unicode();
        if (ch == u';' || ch == u',' || ch == u'=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(ch)) {
            escapeHex(ch);
            continue;
        }
        escapeNextIfDigit = false;
        const char* escaped = nullptr;
        switch (ch) {
        case u'\0':
            escaped = "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            escaped = "\\a";
            break;
        case u'\b':
            escaped = "\\b";
            break;
        case u'\f':
            escaped = "\\f";
            break;
        case u'\n':
            escaped = "\\n";
            break;
        case u'\r':
            escaped = "\\r";
            break;
        case u'\t':
            escaped = "\\t";
            break;
        case u'\v':
            escaped = "\\v";
            break;
        case u'"':
            escaped = "\\\"";
            break;
        case u'\\':
            escaped = "\\\\";
            break;
        default:
            if (ch <= 0x1F || (ch >= 0x7F && bytes)) {
                escapeHex(ch);
                escapeNextIfDigit = true;
            } else if (bytes) {
                out += char(ch);
            } else {
                plain += character;
            }
            continue;
        }
        flush();
        out += escaped;
    }
    flush();
    if (needsQuotes ||
        (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// A value as the format's text before escaping: text as it is ('@' doubled at its start),
// geometry and byte arrays in the format's own notation, anything else serialized.
QString valueText(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QLatin1String(value.toByteArray()) + u')';
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + u')';
        if (text.startsWith(u'@'))
            text.prepend(u'@');
        return text;
    }
    case QMetaType::QRect: {
        const QRect rect = value.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", rect.x(), rect.y(), rect.width(),
                                 rect.height());
    }
    case QMetaType::QSize: {
        const QSize size = value.toSize();
        return QString::asprintf("@Size(%d %d)", size.width(), size.height());
    }
    case QMetaType::QPoint: {
        const QPoint point = value.toPoint();
        return QString::asprintf("@Point(%d %d)", point.x(), point.y());
    }
    default: {
        const bool dateTime = value.metaType().id() == QMetaType::QDateTime;
        QByteArray serialized;
        {
            QDataStream stream(&serialized, QIODevice::WriteOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            stream << value;
        }
        return (dateTime ? QStringLiteral("@DateTime(") : QStringLiteral("@Variant(")) +
               QLatin1String(serialized) + u')';
    }
    }
}

void appendValue(const QVariant& value, QByteArray& out) {
    const int type = value.metaType().id();
    // A list of one is written as its item; read back, it is that item.
    if (type == QMetaType::QStringList ||
        (type == QMetaType::QVariantList && value.toList().size() != 1)) {
        const QVariantList items = value.toList();
        if (items.isEmpty()) {
            out += "@Invalid()";
            return;
        }
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i != 0)
                out += ", ";
            appendEscapedString(valueText(items.at(i)), out);
        }
        return;
    }
    appendEscapedString(valueText(value), out);
}

// A section's or a key's name as written in the text: '\\' as '/', %XX and %UXXXX as their
// characters, the rest as it is.
QString unescapedKey(const QByteArray& escaped) {
    const QString text = QString::fromUtf8(escaped);
    QString key;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\\') {
            key += u'/';
            continue;
        }
        if (ch == u'%') {
            const bool wide = text.mid(i + 1, 1) == u"U";
            const qsizetype digits = wide ? 4 : 2;
            const QString hex = text.mid(i + (wide ? 2 : 1), digits);
            bool ok = hex.size() == digits;
            const uint code = ok ? hex.toUInt(&ok, 16) : 0;
            if (ok) {
                key += QChar(char16_t(code));
                i += digits + (wide ? 1 : 0);
                continue;
            }
        }
        key += ch;
    }
    return key;
}

// A section header's name as the reader takes it: "General" holds the top-level keys (""), and
// "%General" is the section really named so.
QString sectionOf(const QByteArray& header) {
    const QByteArray name = header.trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return {};
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QStringLiteral("General");
    return unescapedKey(name);
}

// The line of `key` (its name as the text spells it) with `value`.
QByteArray keyLine(const QByteArray& spelled, const QVariant& value) {
    QByteArray line = spelled + '=';
    appendValue(value, line);
    return line;
}

QByteArray sectionHeader(const QString& section) {
    QByteArray name;
    appendEscapedKey(section, name);
    if (name.isEmpty())
        return "[General]";
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return "[%General]";
    return '[' + name + ']';
}

} // namespace

IniReading ReadIniText(const QByteArray& text) {
    IniReading reading;
    if (text.isEmpty())
        return reading;
    const MemoryFile file(text);
    if (!file.isValid()) {
        reading.failure = QStringLiteral("it cannot be read in memory");
        return reading;
    }
    const QSettings settings(file.path(), QSettings::IniFormat);
    // A section is parsed only as its keys are read: whether the text is settings at all is
    // known after.
    for (const QString& key : settings.allKeys())
        reading.values.insert(key, settings.value(key));
    if (settings.status() == QSettings::FormatError) {
        reading.unreadable = true;
        reading.values.clear();
    }
    return reading;
}

QByteArray WriteIniText(const QVariantMap& values) {
    // Sections by name, each with its keys by name: "" (the top-level keys) first.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const qsizetype slash = it.key().indexOf(u'/');
        if (slash < 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray text;
    for (auto section = sections.constBegin(); section != sections.constEnd(); ++section) {
        if (section != sections.constBegin())
            text += '\n';
        QByteArray name;
        appendEscapedKey(section.key(), name);
        // A section really named "General" is told from the top-level keys by a '%'.
        if (name.isEmpty())
            text += "[General]";
        else if (name.compare("general", Qt::CaseInsensitive) == 0)
            text += "[%General]";
        else
            text += '[' + name + ']';
        text += '\n';
        for (auto key = section->constBegin(); key != section->constEnd(); ++key) {
            appendEscapedKey(key.key(), text);
            text += '=';
            appendValue(key.value(), text);
            text += '\n';
        }
    }
    return text;
}

QByteArray EditIniText(const QByteArray& text, const QVariantMap& values) {
    const IniReading before = ReadIniText(text);
    if (text.isEmpty() || before.unreadable || !before.failure.isEmpty())
        return WriteIniText(values);
    // The text's lines, each with its own end ("\r\n", "\n" or none at the end of the text); a
    // value that runs on past a line's end ('\\' before it) is one line with the next.
    const auto runsOn = [](QByteArray line) {
        if (line.trimmed().startsWith(';'))
            return false;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return line.endsWith('\\');
    };
    QList<QByteArray> lines;
    bool joining = false;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype newline = text.indexOf('\n', start);
        const qsizetype end = newline < 0 ? text.size() : newline + 1;
        const QByteArray line = text.mid(start, end - start);
        if (joining)
            lines.last() += line;
        else
            lines.append(line);
        joining = runsOn(lines.last());
        start = end;
    }
    // New lines end as the text's lines do.
    const QByteArray newline = text.contains("\r\n") ? "\r\n" : "\n";
    if (!lines.isEmpty() && !lines.last().endsWith('\n'))
        lines.last() += newline; // a new key may follow it
    QList<QByteArray> kept;
    QMap<QString, qsizetype> sectionEnds; // where a new key of each section goes in `kept`
    QSet<QString> written;
    QString section;
    for (const QByteArray& line : std::as_const(lines)) {
        const QByteArray trimmed = line.trimmed();
        const qsizetype close = trimmed.lastIndexOf(']');
        if (trimmed.startsWith('[') && close > 0) {
            section = sectionOf(trimmed.mid(1, close - 1));
            kept.append(line);
            sectionEnds.insert(section, kept.size());
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (trimmed.startsWith(';') || equals <= 0) {
            kept.append(line); // a comment, a blank line
            continue;
        }
        const QByteArray spelled = trimmed.left(equals).trimmed();
        const QString name = unescapedKey(spelled);
        const QString key = section.isEmpty() ? name : section + u'/' + name;
        if (!values.contains(key) ||
            (written.contains(key) && before.values.value(key) != values.value(key)))
            continue; // removed, or a changed key's line after its first
        if (before.values.value(key) == values.value(key))
            kept.append(line);
        else
            kept.append(keyLine(spelled, values.value(key)) + newline);
        written.insert(key);
        sectionEnds.insert(section, kept.size());
    }
    // The new keys, at the end of their sections; those of a section the text lacks after
    // everything.
    QMap<QString, QList<QByteArray>> added;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        if (written.contains(it.key()))
            continue;
        const qsizetype slash = it.key().indexOf(u'/');
        QByteArray spelled;
        appendEscapedKey(slash < 0 ? it.key() : it.key().mid(slash + 1), spelled);
        added[slash < 0 ? QString() : it.key().left(slash)].append(keyLine(spelled, it.value()) +
                                                                   newline);
    }
    QByteArray appended;
    for (auto it = added.constBegin(); it != added.constEnd(); ++it) {
        if (!sectionEnds.contains(it.key())) {
            appended += newline + sectionHeader(it.key()) + newline + it.value().join(QByteArray());
            continue;
        }
        const qsizetype at = sectionEnds.value(it.key());
        for (auto other = sectionEnds.begin(); other != sectionEnds.end(); ++other)
            if (other.value() >= at && other.key() != it.key())
                other.value() += it.value().size();
        for (qsizetype i = 0; i < it.value().size(); ++i)
            kept.insert(at + i, it.value().at(i));
    }
    const QByteArray edited = kept.join(QByteArray()) + appended;
    const IniReading check = ReadIniText(edited);
    if (check.unreadable || !check.failure.isEmpty() || check.values != values)
        return WriteIniText(values);
    return edited;
}

} // namespace tally
