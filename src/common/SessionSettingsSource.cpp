/*
 * Decides whether a value from the session database replaces a program setting, and converts such
 * a value. Callers ask for a field first, get nullopt where the program's own value stands, and
 * pass anything else to a converter that raises an error on null or unusable values.
 */
#include "common/SessionSettingsSource.h"

#include "common/Settings.h"
#include "platform/Error.h"
#include "platform/VbHelpers.h"

namespace tally {

namespace {

class NoSession final : public SessionSettingsSource {
public:
    bool sessionOpen() const override { return false; }
    bool useSessionSettings() const override { return false; }
    bool settingsTableExists() const override { return false; }
    bool settingsFieldExists(const QString&) const override { return false; }
    std::optional<QVariant> firstRowValue(const QString&) const override { return {}; }
    std::optional<QVariant> sectionRowValue(const QString&, int) const override { return {}; }
};

// Must run before a conversion, since QVariant turns a null into 0 or false without complaint.
void refuseNull(const QVariant& value) {
    if (value.isNull())
        throw TmError(ErrorNumber::InvalidUseOfNull, QStringLiteral("Invalid use of Null"));
}

bool isNumber(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

} // namespace

SessionSettingsSource& SessionSettingsSource::fallback() {
    static NoSession none;
    return none;
}

bool SessionSettingsApply() {
    return !GetOverrideDbSettings() || SessionSettingsSource::current().useSessionSettings();
}

bool SessionSettingsReadable(const SessionSettingQuery& query) {
    const SessionSettingsSource& source = SessionSettingsSource::current();
    if (query.requireOpenSession && !source.sessionOpen())
        return false;
    return SessionSettingsApply() && source.settingsTableExists();
}

std::optional<QVariant> SessionSettingValue(const QString& field,
                                            const SessionSettingQuery& query) {
    const SessionSettingsSource& source = SessionSettingsSource::current();
    // The table is checked before the field, so a missing table is never asked about its fields.
    if (!SessionSettingsReadable(query) || !source.settingsFieldExists(field))
        return std::nullopt;
    switch (query.row) {
    case SettingsRow::First:
        return source.firstRowValue(field);
    case SettingsRow::Section:
        return source.sectionRowValue(field, query.section);
    case SettingsRow::SectionOrFirst:
        // A section row whose field is null still counts as found, so the first row is not tried.
        if (auto value = source.sectionRowValue(field, query.section))
            return value;
        return source.firstRowValue(field);
    }
    return std::nullopt;
}

bool SessionValueToBoolean(const QVariant& value) {
    refuseNull(value);
    // Any nonzero number is true, so -1 and 1 both are.
    if (isNumber(value))
        return value.toDouble() != 0;
    return BooleanFromText(value.toString());
}

int16_t SessionValueToInt16(const QVariant& value) {
    refuseNull(value);
    // True becomes -1, as in Visual Basic; the number branch below would make it 1, so this test
    // comes first.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1 : 0;
    if (isNumber(value))
        return ToInt16(value.toDouble());
    return ToInt16(NumberFromText(value.toString()));
}

} // namespace tally
