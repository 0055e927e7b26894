#include "handrecords/ImportHelpers.h"

#include "common/Texts.h"
#include "database/SessionHandle.h"
#include "database/SessionSections.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"
#include "platform/PromptService.h"

#include <QFile>

namespace tally {

QByteArray ReadByteArray(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw TmError(ErrorNumber::FileNotFound, QStringLiteral("File not found: ") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw TmError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot read ") + path +
                                                       QStringLiteral(": ") + file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TmError(ErrorNumber::PathFileAccess, QStringLiteral("Cannot read ") + path +
                                                       QStringLiteral(": ") + file.errorString());
    return bytes;
}

QString ByteArrayToString(const QByteArray& bytes) {
    const qsizetype zero = bytes.indexOf('\0');
    return FromCp1252(zero < 0 ? bytes : bytes.left(zero));
}

QStringList SplitString(const QString& text, int length) {
    QStringList pieces;
    for (qsizetype at = 0; at < text.size(); at += length)
        pieces.push_back(text.mid(at, length));
    if (pieces.isEmpty())
        pieces.push_back(QString());
    return pieces;
}

QStringList ReadTextLines(const QString& path) {
    const QString text = FromCp1252(ReadByteArray(path));
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.push_back(text.mid(start, at - start));
        if (c == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n'))
            ++at;
        start = at + 1;
    }
    if (start < text.size())
        lines.push_back(text.mid(start));
    return lines;
}

int CountHighCardPoints(const QString& holding) {
    int points = 0;
    for (const QChar card : holding) {
        switch (card.unicode()) {
        case 'A':
            points += 4;
            break;
        case 'K':
        case 'H':
            points += 3;
            break;
        case 'Q':
        case 'V':
            points += 2;
            break;
        case 'J':
        case 'B':
            points += 1;
            break;
        default:
            break;
        }
    }
    return points;
}

const QStringList& HoldingFields() {
    static const QStringList fields = [] {
        QStringList names;
        for (const char* seat : {"North", "East", "South", "West"})
            for (const char* suit : {"Spades", "Hearts", "Diamonds", "Clubs"})
                names.push_back(QLatin1String(seat) + QLatin1String(suit));
        return names;
    }();
    return fields;
}

void InsertRow(db::Database& session, const QString& table, const QStringList& fields,
               const db::Params& values) {
    QStringList quoted, marks;
    for (const QString& field : fields) {
        quoted.push_back(QLatin1Char('"') + field + QLatin1Char('"'));
        marks.push_back(QStringLiteral("?"));
    }
    session.execute(QStringLiteral(R"(INSERT INTO "%1" (%2) VALUES (%3))")
                        .arg(table, quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                    values);
}

void StoreHandRecord(db::Database& session, int section, int board, const QStringList& holdings) {
    db::Params values{section, board};
    for (const QString& holding : holdings)
        values.push_back(holding);
    InsertRow(session, QStringLiteral("HandRecord"),
              QStringList{QStringLiteral("Section"), QStringLiteral("Board")} + HoldingFields(),
              values);
}

bool PrepareSectionImport(db::Database& session, int section) {
    const int deals =
        session
            .lookup(QStringLiteral(R"(SELECT COUNT(*) FROM "HandRecord" WHERE "Section" = ?)"),
                    {section})
            .toInt32();
    if (deals > 0) {
        QString question = GetText(1163);
        question.replace(QStringLiteral("%s"), SessionSections::current().letterOf(section));
        if (MsgBox(question, PromptButtons::YesNo, PromptIcon::Question) != PromptResult::Yes)
            return true;
        session.execute(QStringLiteral(R"(DELETE FROM "HandRecord" WHERE "Section" = ?)"),
                        {section});
    }
    // Analyses without deals are stale: the new deals must not inherit them.
    session.execute(QStringLiteral(R"(DELETE FROM "HandEvaluation" WHERE "Section" = ?)"),
                    {section});
    return false;
}

bool SectionImport::run(const std::function<bool(db::Database&, QString&)>& read,
                        bool rethrow) const {
    db::Database& session = Session.SessionDatabase;
    QString where;
    try {
        db::Transaction transaction(session);
        if (PrepareSectionImport(session, m_section))
            return false;
        if (!read(session, where))
            return false;
        transaction.commit();
        return true;
    } catch (const TmError& error) {
        QString text = error.description() + QStringLiteral("\r\n") + m_path;
        if (!where.isEmpty())
            text += QStringLiteral(", ") + where;
        if (rethrow)
            throw TmError(error.number(), text, error.source(), error.step());
        MsgBox(text);
        return false;
    }
}

} // namespace tally
