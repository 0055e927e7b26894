#include "common/QtOwnWords.h"

#include "common/TextTable.h"
#include "common/Texts.h"
#include "platform/FileGate.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <cstring>

namespace tally {

namespace {

static_assert(TextTable::kLanguageCount == 10);

// The name of each language in Qt's translation files, by language number; English has none.
// Norwegian is Bokmål: Nynorsk's words are not the director's.
constexpr const char* kLanguageCodes[] = {"", "nl", "fr", "de", "tr", "sv", "es", "it", "nb", "da"};

// The words of the standard buttons are asked for in this context; an older catalogue holds
// them under the button box's.
constexpr char kButtonContext[] = "QPlatformTheme";
constexpr char kOlderButtonContext[] = "QDialogButtonBox";

} // namespace

QtOwnWords::QtOwnWords(const QString& folder) {
    for (int language = 0; language < TextTable::kLanguageCount; ++language)
        m_catalogues[size_t(language)] = load(folder, language);
    QCoreApplication::installTranslator(this);
}

QtOwnWords::~QtOwnWords() {
    QCoreApplication::removeTranslator(this);
}

QString QtOwnWords::systemFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtOwnWords::hasQtTranslation(int language) const {
    return language >= 0 && language < TextTable::kLanguageCount &&
           m_catalogues[size_t(language)] != nullptr;
}

std::unique_ptr<QtOwnWords::Catalogue> QtOwnWords::load(const QString& folder, int language) {
    const QString code = QString::fromLatin1(kLanguageCodes[language]);
    if (code.isEmpty())
        return nullptr;
    // Qt's base modules first; where the system has none of those, the older catalogue of the
    // whole of Qt holds the words of the dialogs. A catalogue that only names others (its
    // dependencies) does not load from bytes, and is passed over.
    for (const QString& name : {QStringLiteral("qtbase_%1.qm"), QStringLiteral("qt_%1.qm")}) {
        auto catalogue = std::make_unique<Catalogue>();
        // The system's own file, which its package may well install as a link.
        if (TryReadFile(QDir(folder).filePath(name.arg(code)), catalogue->bytes, Links::Follow))
            continue;
        if (catalogue->translator.load(reinterpret_cast<const uchar*>(catalogue->bytes.constData()),
                                       int(catalogue->bytes.size())) &&
            !catalogue->translator.isEmpty())
            return catalogue;
    }
    return nullptr;
}

QString QtOwnWords::translate(const char* context, const char* sourceText,
                              const char* disambiguation, int n) const {
    const bool button = context && sourceText && std::strcmp(context, kButtonContext) == 0;
    if (button && std::strcmp(sourceText, "OK") == 0)
        return GetText(5);
    if (button && std::strcmp(sourceText, "Cancel") == 0)
        return GetText(6);
    const int language = GetLanguage();
    if (!hasQtTranslation(language))
        return {};
    const QTranslator& qt = m_catalogues[size_t(language)]->translator;
    const QString translated = qt.translate(context, sourceText, disambiguation, n);
    if (translated.isEmpty() && button)
        return qt.translate(kOlderButtonContext, sourceText, disambiguation, n);
    return translated;
}

} // namespace tally
