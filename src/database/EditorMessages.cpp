/*
 * Puts the error number after text 1044 and the description after text 1045, on two lines of one
 * message box.
 */
#include "database/EditorMessages.h"

#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/PromptService.h"

namespace tally {

void ReportEditorError(const TmError& error) {
    MsgBox(GetText(1044) + QLatin1Char(' ') + QString::number(error.number()) + QChar(13) +
               GetText(1045) + QLatin1Char(' ') + error.description(),
           PromptButtons::Ok, PromptIcon::Exclamation);
}

} // namespace tally
