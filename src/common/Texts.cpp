/*
 * Fetches user-interface texts in the current language and puts them on a form's controls. GetText
 * reads ProgramStatus.CurrentLanguage at each call, so after SetLanguage a form changes only when
 * LocalizeControls runs on it again. TagCaption writes the tag that LocalizeControls splits into
 * tokens; textIdOfToken gets the id from a token, GetText finds the text and applyText sets it,
 * while a TmError on that path goes to reportTokenError.
 */
#include "common/Texts.h"

#include "common/ProgramState.h"
#include "common/Settings.h"
#include "common/TextHelpers.h"
#include "common/TextTable.h"
#include "platform/PromptService.h"
#include "platform/VbHelpers.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVariant>
#include <limits>

namespace tally {

int GetLanguage() {
    return ProgramStatus.CurrentLanguage;
}

bool SetLanguage(int language) {
    // Set before storing, so the new language holds for this run even when the result is false.
    ProgramStatus.CurrentLanguage = language;
    return RememberSetting(SettingKeys::Language, language, QStringLiteral("SetLanguage"));
}

QString TextEntry(int entryNumber) {
    const auto text = TextTable::builtIn().entry(entryNumber);
    if (!text)
        throw TmError(ErrorNumber::ResourceNotFound,
                      QStringLiteral("Resource with identifier '%1' not found").arg(entryNumber),
                      QStringLiteral("GetText"));
    return *text;
}

QString GetText(int id) {
    // Computed in 64 bits so that the range check sees the true product. It must come before
    // shown(), which multiplies in int.
    const qint64 number =
        qint64(ProgramStatus.CurrentLanguage) * TextTable::kEntriesPerLanguage + id;
    if (number > std::numeric_limits<int32_t>::max() ||
        number < std::numeric_limits<int32_t>::min())
        throw TmError(ErrorNumber::Overflow, QStringLiteral("Overflow"), QStringLiteral("GetText"));
    const std::optional<QString> text =
        TextTable::builtIn().shown(ProgramStatus.CurrentLanguage, id);
    return text ? *text : TextEntry(static_cast<int>(number));
}

namespace {

// The text id of one "Loc=" token: the text after the first "Loc=" up to the closing double
// quote, from it at most five characters (after its first "=" when it holds one).
int textIdOfToken(const QString& token) {
    static const QString marker = QStringLiteral("Loc=");
    QString rest = token.mid(token.indexOf(marker) + marker.size());
    // The token "Loc=3" in its double quotes leaves 3 and the closing quote in `rest`, and so the
    // id text "3". Without a closing quote the id text is empty.
    QString idText = SplitOffToken(rest, QLatin1Char('"'));
    const qsizetype equals = idText.indexOf(QLatin1Char('='));
    // With no "=" found, `equals` is -1 and the cut starts at 0.
    idText = idText.mid(equals + 1, 5);
    return ToInt32(NumberFromText(idText));
}

void applyText(QWidget* control, const QString& text) {
    // Check boxes and option buttons are QAbstractButtons. A control of a class not listed here is
    // left unchanged without an error.
    if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* frame = qobject_cast<QGroupBox*>(control))
        frame->setTitle(text);
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
    else if (auto* rich = qobject_cast<QTextEdit*>(control))
        rich->setPlainText(text);
}

void reportTokenError(const TmError& error) {
    QString text;
    // The message texts come from GetText too, so these ids must be in the table: an error raised
    // here leaves LocalizeControls.
    if (error.number() == ErrorNumber::PropertyNotSupported) {
        text = GetText(1087);
    } else {
        const QChar cr(13);
        text = GetText(1088) + cr + GetText(1045) + QLatin1Char(' ') + error.description() + cr +
               GetText(1044) + QLatin1Char(' ') + QString::number(error.number());
    }
    MsgBox(text, PromptButtons::Ok, PromptIcon::Critical, kProgramTitle);
}

} // namespace

void TagCaption(QWidget* control, int textId) {
    // The double quotes are part of the tag: textIdOfToken reads the id up to the closing one.
    control->setProperty(kTagProperty, QStringLiteral("\"Loc=%1\"").arg(textId));
}

void LocalizeControls(QWidget* form) {
    // Finds children at every depth, but not the form itself, whose own tag is not read.
    const QList<QWidget*> controls = form->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        // The added ";" lets SplitOffToken return the last token too; without it the loop would
        // not end, as `tag` would never become empty.
        QString tag = control->property(kTagProperty).toString() + QLatin1Char(';');
        while (!tag.isEmpty()) {
            const QString token = SplitOffToken(tag, QLatin1Char(';'));
            if (!token.contains(QLatin1String("Loc=")))
                continue;
            try {
                applyText(control, GetText(textIdOfToken(token)));
            } catch (const TmError& error) {
                reportTokenError(error);
            }
        }
    }
}

} // namespace tally
