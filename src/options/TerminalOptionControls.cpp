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

const QString kYes = QStringLiteral("yes");
const QString kNo = QStringLiteral("no");

QString yesNo(bool on) {
    return on ? kYes : kNo;
}

bool inRange(int value, int count) {
    return value >= 0 && value < count;
}

// Two-button groups whose profile form is "0" for button 0 and "1" otherwise.
bool zeroOrOne(const TerminalOption& option) {
    return option.setting == &SettingKeys::Contract ||
           option.setting == &SettingKeys::ScorePerspective;
}

// The rule list that goes with the number-validation box.
const QString kRuleList = QStringLiteral("cboValidationRule");

} // namespace

void SelectComboItem(QComboBox* list, const QString& value) {
    for (int index = 0; index < list->count(); ++index) {
        if (list->itemText(index) == value) {
            list->setCurrentIndex(index);
            return;
        }
    }
}

TerminalOptionControls::TerminalOptionControls(QList<QWidget*> forms,
                                               QHash<QString, QButtonGroup*> groups)
    : m_forms(std::move(forms)), m_groups(std::move(groups)) {}

template <typename T> T* TerminalOptionControls::find(const QString& name) const {
    for (QWidget* form : m_forms) {
        if (T* control = form->findChild<T*>(name))
            return control;
    }
    throw TmError(ErrorNumber::ObjectVariableNotSet,
                  QStringLiteral("No control named %1 in the terminal options").arg(name));
}

QCheckBox* TerminalOptionControls::check(const QString& name) const {
    return find<QCheckBox>(name);
}

QComboBox* TerminalOptionControls::combo(const QString& name) const {
    return find<QComboBox>(name);
}

QLineEdit* TerminalOptionControls::text(const QString& name) const {
    return find<QLineEdit>(name);
}

QButtonGroup* TerminalOptionControls::group(const QString& name) const {
    QButtonGroup* group = m_groups.value(name);
    if (!group)
        throw TmError(ErrorNumber::ObjectVariableNotSet,
                      QStringLiteral("No option group named %1 in the terminal options").arg(name));
    return group;
}

QWidget* TerminalOptionControls::lockControl(const TerminalOption& option) const {
    switch (option.widget) {
    case OptionWidget::Check:
    case OptionWidget::Rule:
        return check(option.controlName());
    case OptionWidget::List:
    case OptionWidget::NumberList:
    case OptionWidget::TextList:
        return combo(option.controlName());
    case OptionWidget::Text:
    case OptionWidget::Number:
        return text(option.controlName());
    case OptionWidget::Group:
        return group(option.controlName())->button(0);
    }
    return nullptr;
}

void TerminalOptionControls::selectGroupButton(QButtonGroup* group, int index) {
    if (QAbstractButton* button = group->button(index)) {
        button->setChecked(true);
        return;
    }
    clearGroup(group);
}

void TerminalOptionControls::clearGroup(QButtonGroup* group) {
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(false);
    group->setExclusive(true);
}

bool TerminalOptionControls::isLocked(const QWidget* control) {
    return control->property(kTagProperty).toString().contains(QLatin1Char('X'));
}

void TerminalOptionControls::lock(QWidget* control) {
    control->setEnabled(false);
    control->setProperty(kTagProperty,
                         control->property(kTagProperty).toString() + QLatin1Char('X'));
}

std::optional<int> TerminalOptionControls::strictNumber(const QString& text) {
    try {
        return ToInt16(NumberFromText(text));
    } catch (const TmError&) {
        return std::nullopt;
    }
}

int TerminalOptionControls::ruleValue(const TerminalOption& option) const {
    if (!check(option.controlName())->isChecked())
        return 0;
    return combo(kRuleList)->currentIndex() + 1;
}

void TerminalOptionControls::setRule(const TerminalOption& option, int value) {
    QComboBox* rules = combo(kRuleList);
    if (value == 0) {
        check(option.controlName())->setChecked(false);
        rules->setCurrentIndex(-1);
        return;
    }
    check(option.controlName())->setChecked(true);
    rules->setEnabled(true);
    rules->setCurrentIndex(inRange(value - 1, rules->count()) ? value - 1 : -1);
}

QString TerminalOptionControls::storedForm(const TerminalOption& option) const {
    const QString name = option.controlName();
    switch (option.widget) {
    case OptionWidget::Check:
        return yesNo(check(name)->isChecked());
    case OptionWidget::List:
        return QString::number(combo(name)->currentIndex());
    case OptionWidget::NumberList:
    case OptionWidget::TextList:
        return combo(name)->currentText();
    case OptionWidget::Text:
        return text(name)->text();
    case OptionWidget::Number:
        return QString::number(LeadingNumber(text(name)->text()));
    case OptionWidget::Group: {
        const int checked = group(name)->checkedId();
        return QString::number(checked < 0 ? 0 : checked);
    }
    case OptionWidget::Rule:
        return QString::number(ruleValue(option));
    }
    return {};
}

void TerminalOptionControls::setFromStored(const TerminalOption& option, const QString& stored) {
    const QString name = option.controlName();
    const auto number = [&] {
        return option.setting->kind == SettingKind::WholeNumber ? ToInt16(NumberFromText(stored))
                                                                : ToInt16(Val(stored));
    };
    switch (option.widget) {
    case OptionWidget::Check:
        check(name)->setChecked(stored == kYes);
        return;
    case OptionWidget::List: {
        const int index = number();
        combo(name)->setCurrentIndex(inRange(index, combo(name)->count()) ? index : -1);
        return;
    }
    case OptionWidget::NumberList: {
        const int index = number() - 1;
        combo(name)->setCurrentIndex(inRange(index, combo(name)->count()) ? index : -1);
        return;
    }
    case OptionWidget::TextList:
        combo(name)->setCurrentIndex(combo(name)->findText(stored, Qt::MatchExactly));
        return;
    case OptionWidget::Text:
        text(name)->setText(stored);
        return;
    case OptionWidget::Number:
        text(name)->setText(QString::number(number()));
        return;
    case OptionWidget::Group: {
        int index = number();
        if (option.setting == &SettingKeys::ScorePerspective)
            index = index != 0 ? 1 : 0;
        selectGroupButton(group(name), index);
        return;
    }
    case OptionWidget::Rule:
        setRule(option, number());
        return;
    }
}

QString TerminalOptionControls::profileForm(const TerminalOption& option) const {
    const QString name = option.controlName();
    switch (option.widget) {
    case OptionWidget::NumberList:
        return QString::number(LeadingNumber(combo(name)->currentText()));
    case OptionWidget::Group:
        if (zeroOrOne(option))
            return group(name)->button(0)->isChecked() ? QStringLiteral("0") : QStringLiteral("1");
        return storedForm(option);
    default:
        return storedForm(option);
    }
}

void TerminalOptionControls::setFromProfile(const TerminalOption& option,
                                            const std::optional<QString>& text) {
    const QString name = option.controlName();
    if (option.widget == OptionWidget::Check) {
        check(name)->setChecked(text.value_or(QString()) == kYes);
        return;
    }
    if (!text)
        return;
    switch (option.widget) {
    case OptionWidget::List: {
        const std::optional<int> index = strictNumber(*text);
        if (index && *index >= -1 && *index < combo(name)->count())
            combo(name)->setCurrentIndex(*index);
        return;
    }
    case OptionWidget::NumberList:
    case OptionWidget::TextList:
        SelectComboItem(combo(name), *text);
        return;
    case OptionWidget::Text:
    case OptionWidget::Number:
        this->text(name)->setText(*text);
        return;
    case OptionWidget::Group: {
        const std::optional<int> index = strictNumber(*text);
        if (index && inRange(*index, option.choices))
            selectGroupButton(group(name), *index);
        return;
    }
    case OptionWidget::Rule: {
        const std::optional<int> value = strictNumber(*text);
        if (value && *value >= 0 && *value <= combo(kRuleList)->count())
            setRule(option, *value);
        return;
    }
    case OptionWidget::Check:
        return;
    }
}

bool TerminalOptionControls::setFromDatabase(const TerminalOption& option, const QVariant& value) {
    const QString name = option.controlName();
    if (option.databaseKind == DatabaseKind::Check) {
        bool on = false;
        if (!value.isNull()) {
            try {
                on = SessionValueToInt16(value) == -1;
            } catch (const TmError&) {
                on = false;
            }
        }
        check(name)->setChecked(on);
        return true;
    }
    if (value.isNull())
        return false;
    if (option.databaseKind == DatabaseKind::Text) {
        text(name)->setText(value.toString());
        return true;
    }
    std::optional<int> number;
    try {
        number = SessionValueToInt16(value);
    } catch (const TmError&) {
        number = std::nullopt;
    }
    switch (option.databaseKind) {
    case DatabaseKind::Pin:
        text(name)->setText(number ? QStringLiteral("%1").arg(*number, 4, 10, QLatin1Char('0'))
                                   : value.toString());
        return true;
    case DatabaseKind::List:
    case DatabaseKind::ListMinusOne: {
        if (!number)
            return false;
        const int index = option.databaseKind == DatabaseKind::List ? *number : *number - 1;
        if (!inRange(index, combo(name)->count()))
            return false;
        combo(name)->setCurrentIndex(index);
        return true;
    }
    case DatabaseKind::Group:
        if (!number || !inRange(*number, option.choices))
            return false;
        selectGroupButton(group(name), *number);
        return true;
    case DatabaseKind::Rule:
        if (!number || *number < 0 || *number > combo(kRuleList)->count())
            return false;
        setRule(option, *number);
        return true;
    default:
        return false;
    }
}

QString TerminalOptionControls::fingerprint() const {
    QString print;
    const QString separator = QStringLiteral("~");
    for (const TerminalOption& option : TerminalOptions()) {
        const QString name = option.controlName();
        switch (option.widget) {
        case OptionWidget::Check:
            print +=
                (check(name)->isChecked() ? QStringLiteral("1") : QStringLiteral("0")) + separator;
            break;
        case OptionWidget::Rule:
            print += (check(name)->isChecked() ? QStringLiteral("1") : QStringLiteral("0")) +
                     separator + combo(kRuleList)->currentText() + separator;
            break;
        case OptionWidget::List:
        case OptionWidget::NumberList:
        case OptionWidget::TextList:
            print += combo(name)->currentText() + separator;
            break;
        case OptionWidget::Text:
        case OptionWidget::Number:
            print += text(name)->text() + separator;
            break;
        case OptionWidget::Group:
            for (QAbstractButton* button : group(name)->buttons())
                print += (button->isChecked() ? QStringLiteral("True") : QStringLiteral("False")) +
                         separator;
            break;
        }
    }
    return print;
}

} // namespace tally
