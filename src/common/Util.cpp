/*
 * Gathers helpers for text, numbers, dates, paths and files around one FileSystemObject. A
 * conversion that fails either gives a fallback value or raises TmError, while the Try operations
 * run through attempt, which turns a TmError into false and a stored message. Those messages are
 * state that a Util object carries from call to call, so a caller reads them before a later
 * failure overwrites them. AllwaysAdd joins several members: it lists the folder, picks a free
 * name from that list and copies the file under it.
 */
#include "common/Util.h"

#include "common/SystemFolders.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

namespace tally {

namespace {

// The highest number GetNumberedFileName puts in a name; when that name is taken too, it raises
// the overflow error.
constexpr int kMaxNumberedTries = 32767;
constexpr qsizetype kMaxDuplicateScan = 32767;

Qt::CaseSensitivity sensitivity(bool ignoreCase) {
    return ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// The text that Valall hands to Val. Floating-point values get 15 significant digits and a "."
// whatever the locale, so 0.1 + 0.2 reads as "0.3" and not as a long binary remainder.
QString variantText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return BoolText(value.toBool());
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

// Two-digit years as the platform reads them: 0 to 29 in this century, 30 to 99 in the last.
int fullYear(int year, qsizetype digits) {
    // The digit count comes from the text because the number alone has lost its leading zeros:
    // "24" becomes 2024, but "0024" stays the year 24.
    if (digits > 2)
        return year;
    return year < 30 ? 2000 + year : 1900 + year;
}

// Three numbers separated by "-", "/", "." or spaces, in the order of the locale's short date.
QDate numericDate(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d{1,4})\\s*[-/. ]\\s*(\\d{1,2})\\s*[-/. ]\\s*(\\d{1,4})\\s*$"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    // Lower case lets one search find the month, which the format writes as "M". Only the relative
    // positions of d, m and y matter, not how often each letter is repeated.
    const QString order = QLocale().dateFormat(QLocale::ShortFormat).toLower();
    const qsizetype dayAt = order.indexOf(QLatin1Char('d'));
    const qsizetype monthAt = order.indexOf(QLatin1Char('m'));
    const qsizetype yearAt = order.indexOf(QLatin1Char('y'));
    QStringList parts = {match.captured(1), match.captured(2), match.captured(3)};
    if (parts[0].size() > 2) // a year first always means year, month, day
        return QDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt());
    struct Field {
        qsizetype at;
        char kind;
    };
    std::vector<Field> fields = {{dayAt, 'd'}, {monthAt, 'm'}, {yearAt, 'y'}};
    // After sorting by position, fields[i] tells what the i-th number means. With the format
    // d-M-yyyy, "5-3-24" gives day 5, month 3 and year 2024; with M/d/yy the same text gives 3 May
    // 2024.
    std::sort(fields.begin(), fields.end(),
              [](const Field& a, const Field& b) { return a.at < b.at; });
    int day = 0, month = 0, year = 0;
    for (size_t i = 0; i < 3; ++i) {
        const int number = parts[static_cast<qsizetype>(i)].toInt();
        if (fields[i].kind == 'd')
            day = number;
        else if (fields[i].kind == 'm')
            month = number;
        else
            year = fullYear(number, parts[static_cast<qsizetype>(i)].size());
    }
    // Numbers that form no real date, such as month 13, make an invalid QDate, which SafeCDate
    // takes as a failure.
    return QDate(year, month, day);
}

} // namespace

void Dictionary::Add(const QString& key, const QVariant& item) {
    // The test comes before either container changes, so a refused key leaves the key list and the
    // hash holding the same keys.
    if (m_items.contains(key))
        throw TmError(ErrorNumber::KeyAlreadyUsed,
                      QStringLiteral("This key is already associated with an element of this "
                                     "collection: ") +
                          key,
                      QStringLiteral("Dictionary.Add"));
    m_keys.append(key);
    m_items.insert(key, item);
}

QString Util::GetDesktopFilePath() const {
    return SystemFoldersWrapper().Desktop();
}

QString Util::RemoveExtension(const QString& fileName) const {
    // The last dot counts even when it stands in a folder name or at the start: "a.b/c" gives "a"
    // and ".profile" gives an empty text.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

int32_t Util::Valall(const QVariant& value) const {
    // Invalid and null values are settled here, so they never reach the text conversion.
    if (!value.isValid() || value.isNull())
        return 0;
    return ToInt32(Val(variantText(value)));
}

QString Util::ValAllToString(const QVariant& value) const {
    return QString::number(Valall(value));
}

QString Util::UniekPC(const QString& postcode, const QString& address) const {
    const QString code = TrimSpaces(postcode);
    // Both parts are padded to a fixed width, so the house number always starts at the seventh
    // character before the final trim. A postcode shorter than six characters can use the same
    // characters in both parts: "12" gives "12", two spaces and "12".
    const QString key = code.left(4).leftJustified(4, QLatin1Char(' ')) +
                        code.right(2).rightJustified(2, QLatin1Char(' '));
    // This key is returned untrimmed and keeps its padding; an address that has text but no digits
    // goes through the trim below instead.
    if (address.isEmpty())
        return key;
    // Two backward scans find the number: end stops just after the last digit, then start moves
    // back over the digits before it. In "Dorpsstraat 12a" they enclose "12", and in "Kade 12-14"
    // they enclose "14". Without any digit both reach 0 and nothing is added to the key.
    qsizetype end = address.size();
    while (end > 0 &&
           !(address[end - 1] >= QLatin1Char('0') && address[end - 1] <= QLatin1Char('9')))
        --end;
    qsizetype start = end;
    while (start > 0 && address[start - 1] >= QLatin1Char('0') &&
           address[start - 1] <= QLatin1Char('9'))
        --start;
    return TrimSpaces(key + address.mid(start, end - start));
}

bool Util::StartsWith(const QString& text, const QString& start, bool ignoreCase) const {
    return text.startsWith(start, sensitivity(ignoreCase));
}

bool Util::EndsWith(const QString& text, const QString& end, bool ignoreCase) const {
    return text.endsWith(end, sensitivity(ignoreCase));
}

bool Util::Contains(const QString& text, const QString& part, bool ignoreCase) const {
    // An empty part is found in any text but the empty one.
    return !text.isEmpty() && text.contains(part, sensitivity(ignoreCase));
}

bool Util::Exists(const QVariantHash& collection, const QString& key) const {
    // A QHash lookup compares keys exactly, so the keys are walked one by one. The first match
    // decides the answer: a value that is no QObject, or a null pointer, gives false without
    // looking further.
    for (auto it = collection.cbegin(); it != collection.cend(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value().canConvert<QObject*>() && it.value().value<QObject*>() != nullptr;
    }
    return false;
}

QString Util::BuildPath(const QString& folder, const QString& fileName) const {
    return m_fso.BuildPath(folder, fileName);
}

QString Util::BuildMultiElementPath(const QStringList& elements) const {
    if (elements.isEmpty())
        return {};
    // The path grows from left to right, each result being the folder for the next element; a
    // single element is returned as it is.
    QString path = elements.first();
    for (qsizetype i = 1; i < elements.size(); ++i)
        path = BuildPath(path, elements[i]);
    return path;
}

int16_t Util::ParseStringToInteger(const QString& text, int16_t defaultValue) const {
    // Text that is no number and a number outside the 16-bit range both end in the default, as
    // long as the conversion reports them with TmError.
    try {
        return ToInt16(NumberFromText(text));
    } catch (const TmError&) {
        return defaultValue;
    }
}

bool Util::ContainsPathInfo(const QString& fileName) const {
    return fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\'));
}

QString Util::GetFilename(const QString& path) const {
    return m_fso.GetFileName(path);
}

QString Util::GetParentFolderName(const QString& path) const {
    return m_fso.GetParentFolderName(path);
}

QString Util::GetSafeSearchString(const QString& text) const {
    // Works on a copy, so "O'Brien" becomes "O''Brien" and the argument stays as it was. Apply it
    // once per text: a second pass doubles the apostrophes again.
    return QString(text).replace(QLatin1Char('\''), QStringLiteral("''"));
}

QDateTime Util::SafeCDate(const QString& text) const {
    const QLocale locale;
    const QString trimmed = text.trimmed();
    // The first reading that succeeds wins, so the order matters: the locale's short format, its
    // long format, ISO, and last the loose numeric form. Within a format the date with a time is
    // tried before the bare date, which gets midnight.
    for (const auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDateTime when = locale.toDateTime(trimmed, format);
        if (when.isValid())
            return when;
        const QDate date = locale.toDate(trimmed, format);
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
    }
    const QDateTime iso = QDateTime::fromString(trimmed, Qt::ISODate);
    if (iso.isValid())
        return iso;
    const QDate date = numericDate(trimmed);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    return QDateTime(QDate(1900, 1, 1), QTime(0, 0));
}

bool Util::FileExists(const QString& path) const {
    return m_fso.FileExists(path);
}

bool Util::TryDeleteFolder(const QString& path) {
    return attempt([&] { m_fso.DeleteFolder(path); }, {&m_folderErrorMessage});
}

bool Util::TryDeleteFile(const QString& path) {
    return attempt([&] { m_fso.DeleteFile(path); }, {&m_fileErrorMessage});
}

bool Util::TryCreateFolder(const QString& path) {
    return attempt([&] { m_fso.CreateFolder(path); }, {&m_folderErrorMessage});
}

bool Util::TryCopyFile(const QString& source, const QString& destination, bool overwrite) {
    return attempt([&] { m_fso.CopyFile(source, destination, overwrite); },
                   {&m_folderErrorMessage, &m_fileErrorMessage});
}

bool Util::attempt(const std::function<void()>& operation,
                   std::initializer_list<QString*> messages) {
    // Only TmError is trapped; other exceptions pass to the caller. Success leaves the messages
    // alone, so an older description can still be there after a call that returned true.
    try {
        operation();
        return true;
    } catch (const TmError& error) {
        for (QString* message : messages)
            *message = error.description();
        return false;
    }
}

Dictionary Util::SubtractDictionaries(const Dictionary& left, const Dictionary& right) const {
    Dictionary result;
    // Keys of left are unique, so Add cannot meet a duplicate here. Keys that differ only in
    // letter case count as different.
    for (const QString& key : left.Keys())
        if (!right.Exists(key))
            result.Add(key, left.Item(key));
    return result;
}

QString Util::GetParameterString(const Dictionary& dictionary, const QString& separator) const {
    return dictionary.Keys().join(separator);
}

bool Util::AllwaysAdd(const QString& file, const QString& folder) {
    // Cleared first, so that after this call the message is empty unless this very copy failed.
    m_fileErrorMessage.clear();
    return attempt(
        [&] {
            const Dictionary present = GetFileNamesInFolder(folder);
            const QString name = GetNumberedFileName(present, GetFilename(file));
            // Overwriting stays off, so a file that takes the chosen name after the folder was
            // listed is not replaced.
            m_fso.CopyFile(file, BuildPath(folder, name), false);
        },
        {&m_fileErrorMessage});
}

QString Util::GetNumberedFileName(const Dictionary& names, const QString& fileName) const {
    QString candidate = fileName;
    for (int n = 1; names.Exists(candidate); ++n) {
        if (n > kMaxNumberedTries)
            throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow"),
                          QStringLiteral("GetNumberedFileName"));
        const QString extension = m_fso.GetExtensionName(candidate);
        // Each try starts again from the original name, so "a.pdf" is followed by "a(1).pdf" and
        // "a(2).pdf", never by "a(1)(2).pdf".
        candidate =
            RemoveExtension(fileName) + QLatin1Char('(') + QString::number(n) + QLatin1Char(')');
        if (!extension.isEmpty())
            candidate += QLatin1Char('.') + extension;
    }
    return candidate;
}

Dictionary Util::GetFileNamesInFolder(const QString& folder, const QString& extension) const {
    Dictionary names;
    const QDir dir(QString(folder).replace(QLatin1Char('\\'), QLatin1Char('/')));
    // Hidden and system files are listed as well, since their names are just as taken when
    // AllwaysAdd looks for a free one. A folder that does not exist gives an empty list and no
    // error.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The extension is compared as a plain ending: "pdf" also takes a file called "notpdf", while
    // ".pdf" does not.
    for (const QString& name : files)
        if (extension.isEmpty() || EndsWith(name, extension, true))
            names.Add(name, true);
    return names;
}

bool Util::HasDuplicates(QString& text, QChar* duplicate, bool caseSensitive) const {
    // The search below is exact, so folding the text first is what makes "abcA" report "A".
    if (!caseSensitive)
        text = text.toUpper();
    // A text beyond the limit counts as having duplicates without being scanned, and duplicate is
    // then left unwritten.
    if (text.size() > kMaxDuplicateScan)
        return true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.indexOf(text[i], i + 1) >= 0) {
            if (duplicate)
                *duplicate = text[i];
            return true;
        }
    }
    return false;
}

QString Util::RemoveInvalidFilenameCharacters(const QString& proposedFileName,
                                              const QString& replacement) const {
    QString name;
    for (const QChar c : proposedFileName) {
        // The replacement goes in once for each character found and is not checked itself; an
        // empty one simply drops them, turning "a:b?" into "ab".
        if (QStringLiteral("<>:\"/\\|?*").contains(c))
            name += replacement;
        else
            name += c;
    }
    return name;
}

} // namespace tally
