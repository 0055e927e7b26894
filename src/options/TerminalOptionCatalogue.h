#pragma once

#include "common/Settings.h"

#include <QString>
#include <vector>

namespace tally {

// The kind of control that edits a terminal option.
enum class OptionWidget {
    Check,      // a check box
    List,       // a fixed-choice list, stored as its position
    NumberList, // a list of numbers, stored as the number shown (position + 1)
    TextList,   // a list of texts, stored as the text chosen
    Text,       // a text box
    Number,     // a text box holding a whole number
    Group,      // option buttons <control>_0 .. <control>_<choices - 1>, stored as the index
    Rule        // the number-validation box with its rule list: 0 none, else rule position + 1
};

// How the session database's `Settings` field becomes the control's value.
enum class DatabaseKind { None, Check, List, ListMinusOne, Text, Pin, Group, Rule };

// Where the value of an option goes in a profile file.
enum class ProfileSection { None, Tallymaker, TallymakerII };

// One terminal option: its settings key (with default and `Settings` twin), the control that
// edits it, its place in the profile file, how the database value converts, its position in
// the pass over the database, and whether the save in locked mode skips it when the database
// locked its control.
struct TerminalOption {
    const SettingKey* setting;
    OptionWidget widget;
    const char* control; // object name; for a group the buttons' common name
    int choices;         // buttons of a group; 0 otherwise
    ProfileSection section;
    DatabaseKind databaseKind;
    int databaseOrder; // 1.. in the database pass; 0 when the database never sets it
    bool lockedSaveSkips;

    QString key() const { return QString::fromLatin1(setting->key); }
    QString controlName() const { return QString::fromLatin1(control); }
    QString twin() const { return QString::fromLatin1(setting->twin); }
    // "Tallymaker", or the second model's section as the profile addresses it.
    QString sectionName() const;
};

// Every option of the terminal options dialog and of the profile files, in the profile file's
// order: the 23 options of section "Tallymaker", then the 30 of "TallymakerII".
const std::vector<TerminalOption>& TerminalOptions();
// The options the database pass reads, in the pass's order (a governing option before the
// options it governs).
std::vector<const TerminalOption*> DatabaseOrderedOptions();
// The option of a key; nullptr when the catalogue has none.
const TerminalOption* FindTerminalOption(const QString& key);
// The option of a settings key that the catalogue holds; any other key raises TmError.
const TerminalOption& TerminalOptionOf(const SettingKey& key);

// The number a text box holds as the save reads it: its leading numeric part, rounded half to
// even; 0 without one.
int LeadingNumber(const QString& text);

} // namespace tally
