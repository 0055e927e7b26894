#pragma once

#include "platform/Error.h"

#include <QString>

class QWidget;

namespace tally {

// Language numbers, as stored in the setting `Language` and passed everywhere.
enum Language : int {
    English = 0,
    Dutch,
    French,
    German,
    Turkish,
    Swedish,
    Spanish,
    Italian,
    Norwegian,
    Danish,
};

// The language of every user-interface text is ProgramStatus.CurrentLanguage.
int GetLanguage();
// Makes `language` current and stores it as the setting `Language` (no range check: callers
// pass 0 to 9). Texts already on screen keep their language. Whether the setting was stored.
bool SetLanguage(int language);

// The text of an id in the current language; "???" falls back to English. An id without an
// entry raises ResourceNotFound.
QString GetText(int id);
// One entry of the text table as it stands, without the fallback (language x 4000 + id).
QString TextEntry(int entryNumber);
// The English text of an id: entry `id` read directly.
inline QString EnglishText(int id) {
    return TextEntry(id);
}

// The control property that holds a control's tag ("\"Loc=3\"" localizes a Close button).
inline constexpr char kTagProperty[] = "tag";
// Tags the control so that LocalizeControls gives it the text of the id as its caption.
void TagCaption(QWidget* control, int textId);

// Gives every label, button, check box, option button, frame and text box of the form whose
// tag holds a "Loc=" token its text in the current language. A token that fails shows one
// message box and leaves that control as it was; the other controls are still localized.
void LocalizeControls(QWidget* form);

} // namespace tally
