#include "shell/CommandLine.h"

#include <QRegularExpression>

namespace tally {

namespace {

const QString kPathOpener = QStringLiteral("/f:[");
const QString kSectionsOpener = QStringLiteral("/h:[");

// The bracketed values and the words for switches, taken from the arguments one by one.
class ArgumentReader {
public:
    explicit ArgumentReader(const QStringList& arguments) : m_arguments(arguments) {}

    void read(CommandLine& line) {
        for (m_next = 0; m_next < m_arguments.size();)
            readArgument(m_arguments[m_next++], line);
    }
    const QStringList& words() const { return m_words; }

private:
    // A bracketed value runs to the last "]" of its argument, whatever the argument holds
    // before it, so a path may hold "]", "[" and blanks. A value whose argument has no "]" was
    // split at its blanks by a shell: the following arguments are joined to it up to the first
    // one that holds a "]". Only what is outside the values is read for switches.
    void readArgument(QString text, CommandLine& line) {
        const qsizetype pathAt = text.indexOf(kPathOpener);
        const qsizetype sectionsAt = text.indexOf(kSectionsOpener);
        qsizetype start = pathAt;
        if (start < 0 || (sectionsAt >= 0 && sectionsAt < start))
            start = sectionsAt;
        if (start < 0) {
            addWords(text);
            return;
        }
        addWords(text.left(start));
        const bool path = start == pathAt;
        const qsizetype valueStart = start + kPathOpener.size();
        while (text.lastIndexOf(QLatin1Char(']')) < valueStart && m_next < m_arguments.size())
            text += QLatin1Char(' ') + m_arguments[m_next++];
        const qsizetype end = text.lastIndexOf(QLatin1Char(']'));
        if (end < valueStart) {
            // No "]" to the end of the line: nothing of it counts.
            line.malformed << text.mid(start);
            return;
        }
        std::optional<QString>& value = path ? line.sessionPath : line.handRecordSections;
        if (!value) // a second value of the same switch is ignored
            value = text.mid(valueStart, end - valueStart);
        addWords(text.mid(end + 1));
    }
    void addWords(const QString& text) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        m_words << text.split(blanks, Qt::SkipEmptyParts);
    }

    const QStringList& m_arguments;
    qsizetype m_next = 0;
    QStringList m_words;
};

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    line.m_empty = arguments.join(QLatin1Char(' ')).trimmed().isEmpty();
    ArgumentReader reader(arguments);
    reader.read(line);
    for (const QString& word : reader.words()) {
        if (word == QLatin1String("/s"))
            line.loadServer = true;
        else if (word == QLatin1String("/r"))
            line.readResults = true;
        else if (word == QLatin1String("/m"))
            line.minimised = true;
        else if (word == QLatin1String("/pi"))
            line.startPartner = true;
        else if (word == QLatin1String("/pa"))
            line.partner = true;
        else if (word == QLatin1String("/applogmodeon"))
            line.appLogMode = true;
        else if (word.startsWith(QLatin1String("/t")) && word.size() <= 3) {
            const int tab = word.size() == 3 ? word.at(2).digitValue() : -1;
            line.resultTab = tab >= 1 && tab <= 5 ? tab : 5;
        } else if (word.startsWith(QLatin1String("/f")) || word.startsWith(QLatin1String("/h")))
            line.malformed << word;
    }
    return line;
}

} // namespace tally
