#pragma once

#include "options/TerminalOptionCatalogue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QWidget;

namespace tally {

// The controls of the catalogue's options, found by name, and the conversions between their
// values and the three stores: the settings (stored form), the profile files and the session
// database's `Settings` row. A value a control cannot take leaves it as it was, except where a
// store's form says otherwise.
class TerminalOptionControls {
public:
    // `forms`: the windows that hold the controls (the options dialog and its name-source
    // dialog); `groups`: every option-button group by its common name.
    TerminalOptionControls(QList<QWidget*> forms, QHash<QString, QButtonGroup*> groups);

    QCheckBox* check(const QString& name) const;
    QComboBox* combo(const QString& name) const;
    QLineEdit* text(const QString& name) const;
    QButtonGroup* group(const QString& name) const;
    // The control that carries an option's lock: its check box, list or text box, or button 0
    // of its group.
    QWidget* lockControl(const TerminalOption& option) const;

    // The settings' stored form of the value shown, and the value from a stored text.
    QString storedForm(const TerminalOption& option) const;
    void setFromStored(const TerminalOption& option, const QString& stored);
    // The profile file's form, and the value from a profile (nullopt: the key is missing).
    QString profileForm(const TerminalOption& option) const;
    void setFromProfile(const TerminalOption& option, const std::optional<QString>& text);
    // The value from the database; false when the value cannot be taken (Null, out of range)
    // outside a check box, which leaves the control as it was.
    bool setFromDatabase(const TerminalOption& option, const QVariant& value);

    // The options shown, joined, each followed by "~": a check box "0"/"1", a text box its
    // text, an option button "True"/"False", a list its text.
    QString fingerprint() const;

    static void selectGroupButton(QButtonGroup* group, int index); // -1: none
    static void clearGroup(QButtonGroup* group);
    static bool isLocked(const QWidget* control);
    static void lock(QWidget* control);

private:
    template <typename T> T* find(const QString& name) const;
    void setRule(const TerminalOption& option, int value);
    int ruleValue(const TerminalOption& option) const;
    static std::optional<int> strictNumber(const QString& text);

    QList<QWidget*> m_forms;
    QHash<QString, QButtonGroup*> m_groups;
};

// Selects the first entry whose text equals `value` exactly; no such entry leaves the
// selection as it was.
void SelectComboItem(QComboBox* list, const QString& value);

} // namespace tally
