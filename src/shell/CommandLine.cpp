#include "shell/CommandLine.h"

#include <QRegularExpression>

namespace tally {

namespace {

// Takes the first bracketed value opened by `opener` out of the text; a second one of the same
// switch is taken out and ignored. An opener without its "]" takes the rest of the text.
std::optional<QString> takeBracketed(QString& text, const QString& opener, QStringList& malformed) {
    std::optional<QString> value;
    for (qsizetype start = text.indexOf(opener); start >= 0; start = text.indexOf(opener)) {
        const qsizetype valueStart = start + opener.size();
        const qsizetype end = text.indexOf(QLatin1Char(']'), valueStart);
        if (end < 0) {
            malformed << text.mid(start);
            text.truncate(start);
            break;
        }
        if (!value)
            value = text.mid(valueStart, end - valueStart);
        text.replace(start, end + 1 - start, QLatin1String(" "));
    }
    return value;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& arguments) {
    CommandLine line;
    QString text = arguments.join(QLatin1Char(' '));
    line.m_empty = text.trimmed().isEmpty();
    line.sessionPath = takeBracketed(text, QStringLiteral("/f:["), line.malformed);
    line.handRecordSections = takeBracketed(text, QStringLiteral("/h:["), line.malformed);
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString& word : text.split(blanks, Qt::SkipEmptyParts)) {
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
