/*
 * Moves the values of the terminal options between their controls and three outside forms: the
 * stored settings, the profile file and the session database. The dialog's controls are first
 * registered with add, keyed by the address of the settings key. The conversions then take a
 * catalogue row and let its widget or database kind choose the control and the format. The three
 * sources treat bad input differently: stored values may raise an error or clear a selection,
 * profile values leave the control alone, and database values are reported as not taken.
 */
#include "options/TerminalOptionControls.h"

#include "common/SessionSettingsSource.h"
#include "common/Texts.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QWidget>

namespace tally {

namespace {

// Read back by exact comparison, so a check box turns on for "yes" but not for "Yes" or "1".
const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

QString yesNo(bool on) {
    return on ? kYes : kNo;
}

bool inRange(int value, int count) {
    // The count itself is out of range, and an empty list has no valid position.
    return value >= 0 && value < count;
}

// Two-button groups whose profile form is "0" for button 0 and "1" otherwise.
bool zeroOrOne(const TerminalOption& option) {
    return option.setting == &SettingKeys::Contract ||
           option.setting == &SettingKeys::ScorePerspective;
}

} // namespace

void SelectComboItem(QComboBox* list, const QString& value) {
    // The first item with exactly this text wins; without a match the selection stays as it was.
    for (int index = 0; index < list->count(); ++index) {
        if (list->itemText(index) == value) {
            list->setCurrentIndex(index);
            return;
        }
    }
}

void TerminalOptionControls::add(const SettingKey& key, QCheckBox* box) {
    // The map keeps the address of the key, so the key object must outlive it and lookups must use
    // the same object. Adding a second control of the same kind for a key replaces the first.
    m_controls[&key].check = box;
}

void TerminalOptionControls::add(const SettingKey& key, QComboBox* list) {
    m_controls[&key].list = list;
}

void TerminalOptionControls::add(const SettingKey& key, QLineEdit* box) {
    m_controls[&key].text = box;
}

void TerminalOptionControls::add(const SettingKey& key, QButtonGroup* group) {
    m_controls[&key].group = group;
}

// The member pointer names the kind of control wanted, such as &Control::list. A key that is
// unknown or has only another kind of control raises an error, so callers use the result without a
// null check.
template <typename T>
T* TerminalOptionControls::found(const SettingKey& key, T* Control::*member) const {
    const auto control = m_controls.constFind(&key);
    if (control == m_controls.cend() || !((*control).*member))
        throw TmError(ErrorNumber::ObjectVariableNotSet,
                      QStringLiteral("The terminal options have no such control for %1")
                          .arg(QLatin1String(key.key)));
    return (*control).*member;
}

QCheckBox* TerminalOptionControls::check(const SettingKey& key) const {
    return found(key, &Control::check);
}

QComboBox* TerminalOptionControls::combo(const SettingKey& key) const {
    return found(key, &Control::list);
}

QLineEdit* TerminalOptionControls::text(const SettingKey& key) const {
    return found(key, &Control::text);
}

QButtonGroup* TerminalOptionControls::group(const SettingKey& key) const {
    return found(key, &Control::group);
}

QComboBox* TerminalOptionControls::rules() const {
    if (!m_rules)
        throw TmError(ErrorNumber::ObjectVariableNotSet,
                      QStringLiteral("The terminal options have no rule list"));
    return m_rules;
}

// Gives the one widget that stands for an option when it is locked. The catalogue decides its
// kind, so a key outside the catalogue raises an error. A rule answers with its check box, not its
// rule list.
QWidget* TerminalOptionControls::lockControl(const SettingKey& key) const {
    switch (TerminalOptionOf(key).widget) {
    case OptionWidget::Check:
    case OptionWidget::Rule:
        return check(key);
    case OptionWidget::List:
    case OptionWidget::NumberList:
    case OptionWidget::TextList:
        return combo(key);
    case OptionWidget::Text:
    case OptionWidget::Number:
        return text(key);
    case OptionWidget::Group:
        // Button ids are the stored indexes, so this is the button for value 0.
        return group(key)->button(0);
    }
    return nullptr;
}

void TerminalOptionControls::selectGroupButton(QButtonGroup* group, int index) {
    // The index is looked up as a button id. An id that no button has clears the whole group
    // instead of keeping the old choice.
    if (QAbstractButton* button = group->button(index)) {
        button->setChecked(true);
        return;
    }
    clearGroup(group);
}

void TerminalOptionControls::clearGroup(QButtonGroup* group) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while the buttons are cleared.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

bool TerminalOptionControls::isLocked(const QWidget* control) {
    // Reads the tag and not the enabled state, so a control disabled for another reason does not
    // count as locked.
    return control->property(kTagProperty).toString().contains(QLatin1Char('X'));
}

void TerminalOptionControls::lock(QWidget* control) {
    control->setEnabled(false);
    // Appends the mark, so other text in the tag survives. Locking twice gives two marks, which
    // isLocked reads the same way.
    control->setProperty(kTagProperty,
                         control->property(kTagProperty).toString() + QLatin1Char('X'));
}

// Turns a failed conversion into an empty result, so that a bad number in a profile can be skipped
// without an exception reaching the caller.
std::optional<int> TerminalOptionControls::strictNumber(const QString& text) {
    try {
        return ToInt16(NumberFromText(text));
    } catch (const TmError&) {
        return std::nullopt;
    }
}

int TerminalOptionControls::ruleValue(const TerminalOption& option) const {
    if (!check(*option.setting)->isChecked())
        return 0;
    // The third rule has index 2 and gives 3. A checked box with no rule selected has index -1 and
    // gives 0, the same as an unchecked box.
    return rules()->currentIndex() + 1;
}

void TerminalOptionControls::setRule(const TerminalOption& option, int value) {
    QComboBox* list = rules();
    if (value == 0) {
        check(*option.setting)->setChecked(false);
        list->setCurrentIndex(-1);
        return;
    }
    check(*option.setting)->setChecked(true);
    list->setEnabled(true);
    // Value 3 selects position 2. A value beyond the list leaves the box checked with no rule
    // selected.
    list->setCurrentIndex(inRange(value - 1, list->count()) ? value - 1 : -1);
}

QString TerminalOptionControls::storedForm(const TerminalOption& option) const {
    const SettingKey& key = *option.setting;
    switch (option.widget) {
    case OptionWidget::Check:
        return yesNo(check(key)->isChecked());
    case OptionWidget::List:
        // A list without a selection is stored as "-1", which both readers accept and turn back
        // into no selection.
        return QString::number(combo(key)->currentIndex());
    case OptionWidget::NumberList:
    case OptionWidget::TextList:
        return combo(key)->currentText();
    case OptionWidget::Text:
        return text(key)->text();
    case OptionWidget::Number:
        return QString::number(LeadingNumber(text(key)->text()));
    case OptionWidget::Group: {
        const int checked = group(key)->checkedId();
        // checkedId is -1 when no button is checked; this is stored as 0.
        return QString::number(checked < 0 ? 0 : checked);
    }
    case OptionWidget::Rule:
        return QString::number(ruleValue(option));
    }
    return {};
}

void TerminalOptionControls::setFromStored(const TerminalOption& option, const QString& stored) {
    const SettingKey& key = *option.setting;
    // Whole-number settings need text that converts as a whole, while the others take the leading
    // number. Unlike strictNumber, this lets a TmError pass to the caller. Each case calls it
    // before changing its control, so a failure leaves that control as it was.
    const auto number = [&] {
        return option.setting->kind == SettingKind::WholeNumber ? ToInt16(NumberFromText(stored))
                                                                : ToInt16(Val(stored));
    };
    switch (option.widget) {
    case OptionWidget::Check:
        check(key)->setChecked(stored == kYes);
        return;
    case OptionWidget::List: {
        const int index = number();
        combo(key)->setCurrentIndex(inRange(index, combo(key)->count()) ? index : -1);
        return;
    }
    case OptionWidget::NumberList: {
        // The stored number is the position plus 1: "3" selects position 2, and "0" gives -1 and
        // clears the selection.
        const int index = number() - 1;
        combo(key)->setCurrentIndex(inRange(index, combo(key)->count()) ? index : -1);
        return;
    }
    case OptionWidget::TextList:
        // findText gives -1 for an unknown text, which clears the selection, where setFromProfile
        // would keep it.
        combo(key)->setCurrentIndex(combo(key)->findText(stored, Qt::MatchExactly));
        return;
    case OptionWidget::Text:
        text(key)->setText(stored);
        return;
    case OptionWidget::Number:
        text(key)->setText(QString::number(number()));
        return;
    case OptionWidget::Group: {
        int index = number();
        // Every value but 0 means button 1 here, so a stored -1 selects it instead of clearing the
        // group.
        if (option.setting == &SettingKeys::ScorePerspective)
            index = index != 0 ? 1 : 0;
        selectGroupButton(group(key), index);
        return;
    }
    case OptionWidget::Rule:
        setRule(option, number());
        return;
    }
}

// Matches storedForm except for number lists, written as a plain number, and the groups named in
// zeroOrOne.
QString TerminalOptionControls::profileForm(const TerminalOption& option) const {
    const SettingKey& key = *option.setting;
    switch (option.widget) {
    case OptionWidget::NumberList:
        return QString::number(LeadingNumber(combo(key)->currentText()));
    case OptionWidget::Group:
        if (zeroOrOne(option))
            return group(key)->button(0)->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
        return storedForm(option);
    default:
        return storedForm(option);
    }
}

void TerminalOptionControls::setFromProfile(const TerminalOption& option,
                                            const std::optional<QString>& text) {
    const SettingKey& key = *option.setting;
    // A check box is the one control that a missing key changes: it is unchecked. The other kinds
    // keep their value when the profile has no line for them.
    if (option.widget == OptionWidget::Check) {
        check(key)->setChecked(text.value_or(QString()) == kYes);
        return;
    }
    if (!text)
        return;
    switch (option.widget) {
    case OptionWidget::List: {
        const std::optional<int> index = strictNumber(*text);
        // -1 is allowed because storedForm writes it for a list without a selection. Text that is
        // no number, or a position past the end, changes nothing.
        if (index && *index >= -1 && *index < combo(key)->count())
            combo(key)->setCurrentIndex(*index);
        return;
    }
    case OptionWidget::NumberList:
    case OptionWidget::TextList:
        SelectComboItem(combo(key), *text);
        return;
    case OptionWidget::Text:
    case OptionWidget::Number:
        this->text(key)->setText(*text);
        return;
    case OptionWidget::Group: {
        const std::optional<int> index = strictNumber(*text);
        // The check against the catalogue's button count keeps selectGroupButton from clearing the
        // group for an unknown index.
        if (index && inRange(*index, option.choices))
            selectGroupButton(group(key), *index);
        return;
    }
    case OptionWidget::Rule: {
        const std::optional<int> value = strictNumber(*text);
        // The upper limit is included because the value is the rule position plus 1: with three
        // rules, 0 to 3 are valid.
        if (value && *value >= 0 && *value <= rules()->count())
            setRule(option, *value);
        return;
    }
    // Check boxes are handled before the switch, so this case is not reached.
    case OptionWidget::Check:
        return;
    }
}

// Returns true when the value was put into the control. With false the control keeps what it had,
// so the caller can tell that the database gave nothing usable.
bool TerminalOptionControls::setFromDatabase(const TerminalOption& option, const QVariant& value) {
    const SettingKey& key = *option.setting;
    if (option.databaseKind == DatabaseKind::Check) {
        bool on = false;
        if (!value.isNull()) {
            try {
                // Only -1 after the conversion means on. Null, another number or a failed
                // conversion switches the box off, and the result is still true.
                on = SessionValueToInt16(value) == -1;
            } catch (const TmError&) {
                on = false;
            }
        }
        check(key)->setChecked(on);
        return true;
    }
    if (value.isNull())
        return false;
    if (option.databaseKind == DatabaseKind::Text) {
        text(key)->setText(value.toString());
        return true;
    }
    // A failed conversion is kept as an empty number instead of returning at once, because a PIN
    // can still use the raw text.
    std::optional<int> number;
    try {
        number = SessionValueToInt16(value);
    } catch (const TmError&) {
        number = std::nullopt;
    }
    switch (option.databaseKind) {
    case DatabaseKind::Pin:
        // Restores leading zeros that a number loses: 42 becomes "0042". A longer number is not
        // cut.
        text(key)->setText(number ? QStringLiteral("%1").arg(*number, 4, 10, QLatin1Char('0'))
                                  : value.toString());
        return true;
    case DatabaseKind::List:
    case DatabaseKind::ListMinusOne: {
        if (!number)
            return false;
        // ListMinusOne fields count from 1, so 1 selects position 0, and 0 falls out of range and
        // is refused.
        const int index = option.databaseKind == DatabaseKind::List ? *number : *number - 1;
        if (!inRange(index, combo(key)->count()))
            return false;
        combo(key)->setCurrentIndex(index);
        return true;
    }
    case DatabaseKind::Group:
        if (!number || !inRange(*number, option.choices))
            return false;
        selectGroupButton(group(key), *number);
        return true;
    case DatabaseKind::Rule:
        if (!number || *number < 0 || *number > rules()->count())
            return false;
        setRule(option, *number);
        return true;
    default:
        return false;
    }
}

// Joins the state of the controls into one string in catalogue order, so two calls can be compared
// to see whether an entry changed. It asks for the control of each catalogue option, so a missing
// one raises an error.
QString TerminalOptionControls::fingerprint() const {
    QString print;
    const QString separator = QStringLiteral("~");
    for (const TerminalOption& option : TerminalOptions()) {
        const SettingKey& key = *option.setting;
        switch (option.widget) {
        case OptionWidget::Check:
            print +=
                (check(key)->isChecked() ? QStringLiteral("1") : QStringLiteral("0")) + separator;
            break;
        case OptionWidget::Rule:
            // The rule text is added even when the box is unchecked.
            print += (check(key)->isChecked() ? QStringLiteral("1") : QStringLiteral("0")) +
                     separator + rules()->currentText() + separator;
            break;
        case OptionWidget::List:
        case OptionWidget::NumberList:
        case OptionWidget::TextList:
            // Uses the shown text, not the position, so a list without a selection adds an empty
            // part.
            print += combo(key)->currentText() + separator;
            break;
        case OptionWidget::Text:
        case OptionWidget::Number:
            print += text(key)->text() + separator;
            break;
        case OptionWidget::Group:
            // One part for each button, so a group with nothing checked differs from one with
            // button 0 checked, which storedForm writes alike.
            for (QAbstractButton* button : group(key)->buttons())
                print += BoolText(button->isChecked()) + separator;
            break;
        }
    }
    return print;
}

} // namespace tally
