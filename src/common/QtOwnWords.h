#pragma once

#include <QByteArray>
#include <QString>
#include <QTranslator>
#include <array>
#include <memory>

namespace tally {

// The words of Qt's own widgets (the buttons of every message box and input box, the file
// dialog's labels, columns and buttons, the print dialogs) in the language of the program's
// texts, following each change of language as it happens: a window made after the change reads
// in the new language. OK and Cancel are the text table's own words (ids 5 and 6), so that a
// button reads as the box's text names it; every other word comes from Qt's translation for the
// language where the system has one, and stays English where it has none.
//
// Installs itself into the application for its lifetime; one at a time.
class QtOwnWords final : public QTranslator {
public:
    // Qt's translations are read from `folder`: the system's by default.
    explicit QtOwnWords(const QString& folder = systemFolder());
    ~QtOwnWords() override;
    QtOwnWords(const QtOwnWords&) = delete;
    QtOwnWords& operator=(const QtOwnWords&) = delete;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    // Never empty: OK and Cancel are the table's in every language.
    bool isEmpty() const override { return false; }

    // Where the system keeps Qt's translations.
    static QString systemFolder();
    // Whether the system has Qt's translation for `language`.
    bool hasQtTranslation(int language) const;

private:
    // Qt's translation of one language; the translator reads the bytes in place.
    struct Catalogue {
        QByteArray bytes;
        QTranslator translator;
    };
    static std::unique_ptr<Catalogue> load(const QString& folder, int language);

    std::array<std::unique_ptr<Catalogue>, 10> m_catalogues;
};

} // namespace tally
