#include "common/PagerList.h"

#include "common/Log.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/Texts.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/FileGate.h"
#include "platform/Paths.h"
#include "platform/PostedMessages.h"
#include "platform/ProcessState.h"
#include "platform/SafeFileWrite.h"

#include <QRegularExpression>
#include <cerrno>
#include <optional>

namespace tally {

namespace {

// Reads comma-delimited fields across lines: a quoted field keeps its commas and loses its
// quotes, a doubled quote inside it standing for one quote; an unquoted one ends at a comma or
// the line end and loses its surrounding spaces, any quote in it kept as it stands.
class DelimitedReader {
public:
    explicit DelimitedReader(QString text) : m_text(std::move(text)) {}

    bool atEnd() {
        skipBlanks(true);
        return m_pos >= m_text.size();
    }

    // Whether the last field read ended at a comma: another one follows on its line.
    bool afterComma() const { return m_afterComma; }

    QString field() {
        m_afterComma = false;
        skipBlanks(false);
        if (m_pos >= m_text.size())
            throw TmError(ErrorNumber::InputPastEndOfFile,
                          QStringLiteral("Input past end of file"));
        QString value;
        if (m_text[m_pos] == QLatin1Char('"')) {
            ++m_pos;
            for (;;) {
                const qsizetype close = m_text.indexOf(QLatin1Char('"'), m_pos);
                const qsizetype end = close < 0 ? m_text.size() : close;
                value += QStringView(m_text).mid(m_pos, end - m_pos);
                m_pos = close < 0 ? m_text.size() : close + 1;
                if (close < 0 || m_pos >= m_text.size() || m_text[m_pos] != QLatin1Char('"'))
                    break;
                value += QLatin1Char('"');
                ++m_pos;
            }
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
        if (m_text[m_pos] == QLatin1Char(',')) {
            ++m_pos;
            m_afterComma = true;
        } else if (m_text[m_pos] == QLatin1Char('\r')) {
            ++m_pos;
            if (m_pos < m_text.size() && m_text[m_pos] == QLatin1Char('\n'))
                ++m_pos;
        } else if (m_text[m_pos] == QLatin1Char('\n'))
            ++m_pos;
    }

    QString m_text;
    qsizetype m_pos = 0;
    bool m_afterComma = false;
};

// The fields of one line; a comma at its end is followed by an empty field.
QStringList FieldsOfLine(const QString& line) {
    DelimitedReader reader(line);
    QStringList fields{reader.field()};
    while (reader.afterComma()) {
        if (reader.atEnd()) {
            fields << QString();
            break;
        }
        fields << reader.field();
    }
    return fields;
}

const QString kNotActiveCode = QStringLiteral("-1");
const QString kAllSectionsCode = QStringLiteral("999");

QString pagerListPath() {
    return JoinPath(GetTMProfileLocation(), QStringLiteral("\\MyPagers.csv"));
}

// Reads the file's pagers into `entries` as they are written, one a line: a line that does not
// hold exactly the two fields is described in `skipped` and read no further, so that it never
// gives its field to the next pager. Raises the error that stopped the reading, with the pagers
// read before it left in `entries`.
void readEntries(std::vector<PagerEntry>& entries, QStringList& skipped) {
    // The program names the list: a link in its place is someone else's, and is not followed.
    const QString path = pagerListPath();
    QByteArray bytes;
    if (const auto failure = TryReadFile(path, bytes, Links::Refuse)) {
        if (failure->systemError == ENOENT)
            throw TmError(ErrorNumber::FileNotFound, QStringLiteral("File not found"));
        RaiseGateFailure(*failure, QStringLiteral("read the pager list"), path,
                         QStringLiteral("ReadPagerList"));
    }
    // Every other byte of UTF-16 text is a zero: read through the code page, no line would hold
    // a pager number, and every section would page nobody.
    if (bytes.contains('\0'))
        throw TmError(ErrorNumber::InvalidArgument,
                      QStringLiteral("The pager list %1 holds NUL bytes (character 0), so it is "
                                     "no plain text file: perhaps it was saved as UTF-16 "
                                     "(Unicode). Nobody is paged until it is saved as ANSI text.")
                          .arg(path));
    // The header line is skipped whatever it holds, and whichever line end it has.
    const QStringList lines = SplitLines(FromCp1252(bytes));
    if (lines.isEmpty())
        throw TmError(ErrorNumber::InputPastEndOfFile, QStringLiteral("Input past end of file"));
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QString& line = lines.at(index);
        if (line.trimmed().isEmpty())
            continue;
        const QStringList fields = FieldsOfLine(line);
        if (fields.size() == 2) {
            entries.push_back({fields.at(0), fields.at(1)});
            continue;
        }
        skipped << QStringLiteral("line %1 of %2 holds %3 where a pager number and its sections "
                                  "are 2, and is skipped: %4")
                       .arg(index + 1)
                       .arg(path)
                       .arg(fields.size() == 1 ? QStringLiteral("1 field")
                                               : QStringLiteral("%1 fields").arg(fields.size()))
                       .arg(line.trimmed());
    }
}

// What was said of the list, once for as long as it stays so: that it is no plain text (to the
// director), and the lines it skips (in the error log).
struct SaidOfTheList : ResettableState<SaidOfTheList> {
    QString noPlainText;
    QStringList skippedLines;
};
SaidOfTheList g_said;
const ProcessState::Registration saidReset([] { g_said.reset(); });

QStringList readPagers(int sectionNumber, const SectionLetterSource& sections) {
    if (sectionNumber < 1 || sectionNumber > 78)
        throw TmError(ErrorNumber::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    std::vector<PagerEntry> entries;
    QStringList skipped;
    readEntries(entries, skipped);
    // Said once for as long as the file skips the same lines: a lookup runs for every page.
    if (skipped != g_said.skippedLines) {
        for (const QString& line : skipped)
            WriteErrorLog(QStringLiteral("module=GetPagersForSection; ") + line);
        g_said.skippedLines = skipped;
    }
    const QString wanted =
        QLatin1Char(',') + sections.letterOf(sectionNumber).trimmed() + QLatin1Char(',');
    QStringList pagers;
    for (const PagerEntry& entry : entries) {
        if (entry.sections == kNotActiveCode)
            continue;
        if (entry.sections != kAllSectionsCode &&
            !(QLatin1Char(',') + entry.sections + QLatin1Char(','))
                 .contains(wanted, Qt::CaseSensitive))
            continue;
        if (!IsPagerNumber(entry.pagerNumber)) {
            WriteErrorLog(QStringLiteral("module=GetPagersForSection; pager number \"") +
                          entry.pagerNumber +
                          QStringLiteral("\" skipped: a pager number is 1 to 7 digits"));
            continue;
        }
        pagers << entry.pagerNumber;
    }
    return pagers;
}

} // namespace

bool IsPagerNumber(const QString& number) {
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]{1,7}\\z"));
    return digits.match(number).hasMatch();
}

QStringList GetPagersForSection(int sectionNumber, const SectionLetterSource& sections) {
    try {
        return readPagers(sectionNumber, sections);
    } catch (const TmError& e) {
        WriteErrorLog(ErrorLogText(QStringLiteral("module=GetPagersForSection"), e));
        if (e.number() == ErrorNumber::InvalidArgument && e.description() != g_said.noPlainText) {
            g_said.noPlainText = e.description();
            Notice(e.description(), PromptIcon::Exclamation);
        }
        return {};
    }
}

std::vector<PagerEntry> ReadPagerList(QStringList* skipped) {
    std::vector<PagerEntry> entries;
    QStringList skippedLines;
    try {
        readEntries(entries, skippedLines);
    } catch (const TmError& e) {
        // A missing file is an empty list; a damaged one keeps what was read before. A file
        // that cannot be read is said in the error log, so that an empty list has its reason.
        if (e.number() != ErrorNumber::FileNotFound &&
            e.number() != ErrorNumber::InputPastEndOfFile)
            WriteErrorLog(ErrorLogText(QStringLiteral("module=ReadPagerList"), e));
    }
    if (skipped)
        *skipped = skippedLines;
    for (PagerEntry& entry : entries) {
        if (entry.sections == kNotActiveCode)
            entry.sections = GetText(2505);
        else if (entry.sections == kAllSectionsCode)
            entry.sections = GetText(2504);
    }
    return entries;
}

void WritePagerList(const std::vector<PagerEntry>& entries) {
    // A quote inside a field is doubled, so that the field is read back as it was.
    const auto quoted = [](QString field) {
        return QLatin1Char('"') + field.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
               QLatin1Char('"');
    };
    QString text = QStringLiteral("\"PagerNumber\",\"PagerSections\"\r\n");
    for (const PagerEntry& entry : entries) {
        QString code = entry.sections;
        if (code == GetText(2505))
            code = kNotActiveCode;
        else if (code == GetText(2504))
            code = kAllSectionsCode;
        text +=
            quoted(entry.pagerNumber) + QLatin1Char(',') + quoted(code) + QStringLiteral("\r\n");
    }
    WriteFileSafely(pagerListPath(), ToCp1252(text), QStringLiteral("WritePagerList"));
}

} // namespace tally
