#pragma once

#include <QString>

namespace tally {

// The language of every user-interface text, for the whole process (0 English .. 9 Danish).
inline int CurrentLanguage = 0;

// The text of an id in the current language; "???" falls back to English.
QString GetText(int id);

} // namespace tally
