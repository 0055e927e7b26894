#pragma once

#include <QString>
#include <QTranslator>

namespace tally {

// The words the platform layer shows the director (its questions and captions) in the language
// of the program's texts. The platform sits below the text table and cannot read it: it asks
// the application's translators for each of its texts, under a context of its own, and this
// answers from the table, following each change of language as it happens. A text the table
// holds no words for stays English as the platform wrote it.
//
// Installs itself into the application for its lifetime; one at a time.
class PlatformWords final : public QTranslator {
public:
    PlatformWords();
    ~PlatformWords() override;
    PlatformWords(const PlatformWords&) = delete;
    PlatformWords& operator=(const PlatformWords&) = delete;

    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace tally
