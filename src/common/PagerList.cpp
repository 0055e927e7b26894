#include "common/PagerList.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/Paths.h"

#include <QFile>
#include <optional>

namespace tally {

namespace {

// Reads comma-delimited fields across lines: a quoted field keeps its commas and loses its
// quotes; an unquoted one ends at a comma or the line end and loses its surrounding spaces.
class DelimitedReader {
public:
    explicit DelimitedReader(QString text) : m_text(std::move(text)) {}

    bool atEnd() {
        skipBlanks(true);
        return m_pos >= m_text.size();
    }

    QString field() {
        skipBlanks(false);
        if (m_pos >= m_text.size())
            throw TmError(ErrorNumber::InputPastEndOfFile,
                          QStringLiteral("Input past end of file"));
        QString value;
        if (m_text[m_pos] == QLatin1Char('"')) {
            const qsizetype close = m_text.indexOf(QLatin1Char('"'), m_pos + 1);
            const qsizetype end = close < 0 ? m_text.size() : close;
            value = m_text.mid(m_pos + 1, end - m_pos - 1);
            m_pos = close < 0 ? m_text.size() : close + 1;
            while (m_pos < m_text.size() && !isDelimiter(m_text[m_pos]))
                ++m_pos;
        } else {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && !isDelimiter(m_text[m_pos]))
                ++m_pos;
            value = m_text.mid(start, m_pos - start).trimmed();
        }
        consumeDelimiter();
        return value;
    }

private:
    static bool isDelimiter(QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    }
    void skipBlanks(bool lineEnds) {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == QLatin1Char(' ') || m_text[m_pos] == QLatin1Char('\t') ||
                (lineEnds &&
                 (m_text[m_pos] == QLatin1Char('\r') || m_text[m_pos] == QLatin1Char('\n')))))
            ++m_pos;
    }
    void consumeDelimiter() {
        if (m_pos >= m_text.size())
            return;
        if (m_text[m_pos] == QLatin1Char(','))
            ++m_pos;
        else if (m_text[m_pos] == QLatin1Char('\r')) {
            ++m_pos;
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('\n'))
                ++m_pos;
        } else if (m_text[m_pos] == QLatin1Char('\n'))
            ++m_pos;
    }

    QString m_text;
    qsizetype m_pos = 0;
};

QStringList readPagers(int sectionNumber, const SectionLetterSource& sections) {
    if (sectionNumber < 1 || sectionNumber > 78)
        throw TmError(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    QFile file(JoinPath(GetTMProfileLocation(), QStringLiteral("\\MyPagers.csv")));
    if (!file.open(QIODevice::ReadOnly))
        throw TmError(ErrorNumber::FileNotFound, QStringLiteral("File not found"));
    // The header line is skipped whatever it holds, and whichever line end it has.
    const QStringList lines = SplitLines(FromCp1252(file.readAll()));
    if (lines.isEmpty())
        throw TmError(ErrorNumber::InputPastEndOfFile, QStringLiteral("Input past end of file"));
    DelimitedReader reader(lines.mid(1).join(QLatin1Char('\n')));

    const QString wanted =
        QLatin1Char(',') + sections.letterOf(sectionNumber).trimmed() + QLatin1Char(',');
    QStringList pagers;
    while (!reader.atEnd()) {
        const QString pager = reader.field();
        const QString served = reader.field();
        if (served == QLatin1String("-1"))
            continue;
        if (served == QLatin1String("999") ||
            (QLatin1Char(',') + served + QLatin1Char(',')).contains(wanted, Qt::CaseSensitive))
            pagers << pager;
    }
    return pagers;
}

} // namespace

QStringList GetPagersForSection(int sectionNumber, const SectionLetterSource& sections) {
    try {
        return readPagers(sectionNumber, sections);
    } catch (const TmError& e) {
        WriteErrorLog(ErrorLogText(QStringLiteral("module=GetPagersForSection"), e));
        return {};
    }
}

} // namespace tally
