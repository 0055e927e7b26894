/*
 * Opens the terminal options dialog for a test and reaches its controls by object name, both in
 * the dialog and in its name settings form. Tests store settings first, construct OptionsDialog,
 * work the controls and end with ok() or cancel(), then read the result back from the same
 * "Settings" section.
 */
#pragma once

// The terminal options dialog opened in a test, with its controls found by name, and the
// settings it reads and writes.

#include "common/Settings.h"
#include "options/frmNameSettings.h"
#include "options/frmOptionsTallymaker.h"
#include "platform/SettingsStore.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <memory>

namespace tmtest {

class OptionsDialog {
public:
    OptionsDialog() : m_dialog(std::make_unique<tally::frmOptionsTallymaker>()) {}

    tally::frmOptionsTallymaker& dialog() { return *m_dialog; }
    // Searches the main dialog before the name settings, and in each form direct children before
    // nested ones, so the outer control wins when a name occurs twice. Returns nullptr if neither
    // form has a match of type T.
    template <typename T = QWidget> T* control(const QString& name) const {
        for (QWidget* form : {static_cast<QWidget*>(m_dialog.get()),
                              static_cast<QWidget*>(m_dialog->nameSettings())}) {
            for (T* found : form->findChildren<T*>(name, Qt::FindDirectChildrenOnly))
                return found;
            if (T* found = form->findChild<T*>(name))
                return found;
        }
        return nullptr;
    }
    QCheckBox* check(const QString& name) const { return control<QCheckBox>(name); }
    QComboBox* combo(const QString& name) const { return control<QComboBox>(name); }
    QLineEdit* text(const QString& name) const { return control<QLineEdit>(name); }
    QAbstractButton* button(const QString& name) const { return control<QAbstractButton>(name); }
    // Goes through the button's own click(), so connected handlers run as for a user, and a
    // disabled button does nothing.
    void click(const QString& name) const { button(name)->click(); }
    void ok() const { click(QStringLiteral("cmdClose")); }
    void cancel() const { click(QStringLiteral("cmdCancel")); }

private:
    std::unique_ptr<tally::frmOptionsTallymaker> m_dialog;
};

inline void storeSetting(const QString& key, const QString& value) {
    tally::SettingsStore::save(tally::kSettingsApp, QStringLiteral("Settings"), key, value);
}

// "<missing>" keeps an absent key apart from a stored empty value.
inline QString storedSetting(const QString& key) {
    return tally::SettingsStore::get(tally::kSettingsApp, QStringLiteral("Settings"), key,
                                     QStringLiteral("<missing>"));
}

} // namespace tmtest
