#pragma once

#include "options/TerminalOptionCatalogue.h"

#include <QHash>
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

// The controls of the catalogue's options, each known by its settings key, and the conversions
// between their values and the three stores: the settings (stored form), the profile files and
// the session database's `Settings` row. A value a control cannot take leaves it as it was,
// except where a store's form says otherwise.
class TerminalOptionControls {
public:
    // Takes the control built for an option, of the kind the catalogue gives it: a check box
    // (also the number-validation box), a list, a text box or a group of option buttons.
    void add(const SettingKey& key, QCheckBox* box);
    void add(const SettingKey& key, QComboBox* list);
    void add(const SettingKey& key, QLineEdit* box);
    void add(const SettingKey& key, QButtonGroup* group);
    // The rule list that goes with the number-validation box.
    void setRuleList(QComboBox* rules) { m_rules = rules; }

    // An option's control; an option whose control is of another kind, or not built, raises
    // TmError naming the key.
    QCheckBox* check(const SettingKey& key) const;
    QComboBox* combo(const SettingKey& key) const;
    QLineEdit* text(const SettingKey& key) const;
    QButtonGroup* group(const SettingKey& key) const;
    // The control that carries an option's lock: its check box, list or text box, or button 0
    // of its group.
    QWidget* lockControl(const SettingKey& key) const;
    QWidget* lockControl(const TerminalOption& option) const {
        return lockControl(*option.setting);
    }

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
    // The control of one option: one of the four, by the option's kind.
    struct Control {
        QCheckBox* check = nullptr;
        QComboBox* list = nullptr;
        QLineEdit* text = nullptr;
        QButtonGroup* group = nullptr;
    };
    template <typename T> T* found(const SettingKey& key, T* Control::*member) const;
    QComboBox* rules() const;
    void setRule(const TerminalOption& option, int value);
    int ruleValue(const TerminalOption& option) const;
    static std::optional<int> strictNumber(const QString& text);

    QHash<const SettingKey*, Control> m_controls;
    QComboBox* m_rules = nullptr;
};

// Selects the first entry whose text equals `value` exactly; no such entry leaves the
// selection as it was.
void SelectComboItem(QComboBox* list, const QString& value);

} // namespace tally
