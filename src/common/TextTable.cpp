/*
 * Turns the text file into a hash from entry number to text, looks texts up in it and checks it.
 * parse does not stop at a bad line: it notes it in m_parseProblems, and problems() lists those
 * notes ahead of the faults it finds itself by going through the languages and the ids of kBlocks.
 * English is language 0, so an English entry's number equals its text id; both the fallback in
 * shown() and the comparisons in problems() rely on that.
 */
#include "common/TextTable.h"

#include "platform/FileGate.h"

#include <QRegularExpression>
#include <algorithm>

namespace tally {

namespace {

struct Block {
    int first;
    int last;
};
// Inclusive id ranges that each language has to fill. textIds, isTextId and problems() all work
// from them, so an entry with an id outside is reported until a block covers it. Keep them
// ascending and apart: textIds lists the ids in this order without sorting or removing repeats.
constexpr Block kBlocks[] = {{1, 35},      {200, 256},   {400, 445},   {600, 780},  {1000, 1177},
                             {1400, 1736}, {2400, 2507}, {2700, 2717}, {2740, 2784}};

// Entries that hold default column widths in twips rather than words.
bool isWidthId(int id) {
    return (id >= 2450 && id <= 2470) || (id >= 2494 && id <= 2497);
}

// Splits the number back into its parts: 8003 is language 2, id 3.
QString describe(int entryNumber) {
    return QStringLiteral("entry %1 (language %2, id %3)")
        .arg(entryNumber)
        .arg(entryNumber / TextTable::kEntriesPerLanguage)
        .arg(entryNumber % TextTable::kEntriesPerLanguage);
}

} // namespace

const TextTable& TextTable::builtIn() {
    static const TextTable table = [] {
        QByteArray bytes;
        // TryReadFile returns a failure or nothing, so this branch is the failed read. It gives an
        // empty table, in which every lookup finds no entry.
        if (TryReadFile(QStringLiteral(":/texts/texts.tsv"), bytes, Links::Refuse))
            return TextTable{};
        return parse(QString::fromUtf8(bytes));
    }();
    return table;
}

TextTable TextTable::parse(const QString& data) {
    TextTable table;
    const QStringList lines = data.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Lets a file with CR LF line ends read like one with LF. Only one CR at the end goes; a
        // CR inside a text stays as its line break.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        // Without a tab, or with the tab in first place, `ok` stays false and the line is reported
        // as malformed.
        const int number = tab > 0 ? line.left(tab).toInt(&ok) : 0;
        if (!ok || number < 0) {
            table.m_parseProblems
                << QStringLiteral("line %1 is not an entry: %2").arg(i + 1).arg(line);
            continue;
        }
        // The first line for a number wins; a later one is only reported.
        if (table.m_entries.contains(number)) {
            table.m_parseProblems
                << QStringLiteral("line %1 repeats %2").arg(i + 1).arg(describe(number));
            continue;
        }
        // Only the first tab separates, so further tabs belong to the text. An empty text is
        // stored too and counts as present.
        table.m_entries.insert(number, line.mid(tab + 1));
    }
    return table;
}

std::optional<QString> TextTable::entry(int entryNumber) const {
    const auto it = m_entries.constFind(entryNumber);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

const QList<int>& TextTable::textIds() {
    static const QList<int> ids = [] {
        QList<int> all;
        for (const Block& block : kBlocks)
            for (int id = block.first; id <= block.last; ++id)
                all << id;
        return all;
    }();
    return ids;
}

bool TextTable::isTextId(int id) {
    return std::any_of(std::begin(kBlocks), std::end(kBlocks),
                       [id](const Block& b) { return id >= b.first && id <= b.last; });
}

int TextTable::accessKeys(const QString& text) {
    // "&&" shows one "&"; an "&" before a blank is the word "and" ("Section & table").
    static const QRegularExpression key(QStringLiteral("&[^&\\s]"));
    // The "&&" pairs must go first: in "A&&B" the second "&" stands before a letter and would
    // count as a key. "Save && &Quit" has one key.
    return int(QString(text).remove(QStringLiteral("&&")).count(key));
}

std::optional<QString> TextTable::shown(int language, int id) const {
    const std::optional<QString> text = entry(language * kEntriesPerLanguage + id);
    if (text && *text == kUntranslated)
        return entry(id);
    return text;
}

namespace {
// The blanks before and after a text: a caption's room is kept with them.
std::pair<qsizetype, qsizetype> edgeBlanks(const QString& text) {
    qsizetype before = 0;
    while (before < text.size() && text[before] == QLatin1Char(' '))
        ++before;
    qsizetype after = 0;
    // The bound leaves out the blanks already counted in front, so a text of three blanks gives 3
    // and 0, not 3 and 3.
    while (after < text.size() - before && text[text.size() - 1 - after] == QLatin1Char(' '))
        ++after;
    return {before, after};
}
} // namespace

QStringList TextTable::placeholders(const QString& text) {
    // The lookahead refuses a match that runs on into another letter, so "%st" is not taken for
    // "%s", and "%size" holds no placeholder.
    static const QRegularExpression pattern(
        QStringLiteral("%(?:st|re|ch|tx|[stpfrhbc])(?![A-Za-z])"));
    QStringList found;
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found << it.next().captured(0);
    // Sorted so that a translation may put its placeholders in another order. Repeats are kept, so
    // "%s %s" differs from a single "%s".
    found.sort();
    return found;
}

QStringList TextTable::problems() const {
    QStringList found = m_parseProblems;
    QList<int> numbers = m_entries.keys();
    // A hash has no fixed key order; sorting keeps the report in entry order.
    std::sort(numbers.begin(), numbers.end());
    for (const int number : numbers) {
        // With 10 languages of 4000 entries, 40000 is the first number past the table.
        if (number >= kLanguageCount * kEntriesPerLanguage ||
            !isTextId(number % kEntriesPerLanguage))
            found << QStringLiteral("entry %1 is outside the text blocks").arg(number);
    }
    for (int language = 0; language < kLanguageCount; ++language) {
        for (const int id : textIds()) {
            const int number = language * kEntriesPerLanguage + id;
            const auto text = entry(number);
            if (!text) {
                found << describe(number) + QStringLiteral(" is missing");
                continue;
            }
            if (text->size() > kMaxTextLength)
                found << describe(number) +
                             QStringLiteral(" is longer than %1 characters").arg(kMaxTextLength);
            // The marker is no real text, so it skips the number check and the comparisons with
            // English.
            if (*text == kUntranslated) {
                found << describe(number) + (language == 0
                                                 ? QStringLiteral(" has no English text")
                                                 : QStringLiteral(" is not translated"));
                continue;
            }
            bool numeric = false;
            // Called only for its success flag: a width must be a whole number, so "12.5" is
            // reported.
            text->toInt(&numeric);
            if (isWidthId(id) && !numeric)
                found << describe(number) + QStringLiteral(" is not a column width: ") + *text;
            const auto english = entry(id);
            // English is not compared with itself, and a missing English entry was already
            // reported in the pass for language 0.
            if (language == 0 || !english)
                continue;
            if (placeholders(*text) != placeholders(*english))
                found << describe(number) + QStringLiteral(" has placeholders [%1], English [%2]")
                                                .arg(placeholders(*text).join(QLatin1Char(' ')),
                                                     placeholders(*english).join(QLatin1Char(' ')));
            if (accessKeys(*text) != accessKeys(*english))
                found << describe(number) +
                             QStringLiteral(" has %1 access keys, English %2")
                                 .arg(accessKeys(*text))
                                 .arg(accessKeys(*english));
            if (edgeBlanks(*text) != edgeBlanks(*english))
                found << describe(number) +
                             QStringLiteral(" has other blanks at its ends than English");
            // A CR inside a text is its line break, so equal counts mean equally many lines.
            if (text->count(QLatin1Char('\r')) != english->count(QLatin1Char('\r')))
                found << describe(number) +
                             QStringLiteral(" breaks its lines otherwise than English");
        }
    }
    return found;
}

} // namespace tally
