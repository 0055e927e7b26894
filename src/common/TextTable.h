#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace tally {

// The table of user-interface texts: entries numbered language x 4000 + text id, read from
// the data file compiled into the program (resources/texts/texts.tsv). Read-only.
class TextTable {
public:
    static constexpr int kLanguageCount = 10;
    static constexpr int kEntriesPerLanguage = 4000;
    static constexpr int kMaxTextLength = 247;
    // The text standing for an entry not yet translated.
    static inline const QString kUntranslated = QStringLiteral("???");

    // The table built into the program, loaded at first use.
    static const TextTable& builtIn();
    // A table from the file's text: "entry<TAB>text" lines; blank lines and lines starting
    // with "#" are skipped. Malformed and repeated lines are kept as problems.
    static TextTable parse(const QString& data);

    std::optional<QString> entry(int entryNumber) const;
    // The text of `id` in `language`, English where that language's entry is not translated;
    // none when the table lacks it.
    std::optional<QString> shown(int language, int id) const;
    int size() const { return static_cast<int>(m_entries.size()); }

    // Every fault of the table: a malformed line, an id of a block missing in a language, an
    // entry outside the blocks, a text too long, a column width that is not a number, an entry
    // not translated, a translation whose placeholders, access keys, blanks at its ends or line
    // breaks differ from those of its English entry. Empty when sound.
    QStringList problems() const;

    // The ids that every language holds, in order (931 ids in eight blocks).
    static const QList<int>& textIds();
    static bool isTextId(int id);
    // The placeholders of a text ("%s", "%st", "%re", ...), sorted.
    static QStringList placeholders(const QString& text);
    // How many access keys ("&" before a letter) a caption has.
    static int accessKeys(const QString& text);

private:
    QHash<int, QString> m_entries;
    QStringList m_parseProblems;
};

} // namespace tally
