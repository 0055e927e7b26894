/*
 * Answers session options from the session database or from this computer's settings. The first
 * two getters ask SessionSettingValue and fall back on the computer's setting only when it returns
 * no value. The movement flags go through sessionFlag, which reads the open session's database on
 * each call, so a changed flag shows at the next call.
 */
#include "session/EffectiveSettings.h"

#include "common/FileHelpers.h"
#include "common/SessionSettingsSource.h"
#include "common/Settings.h"
#include "database/DatabaseUtilities.h"
#include "database/SessionHandle.h"
#include "platform/Paths.h"

namespace tally {

namespace {

// The flag is set only by the database's own true (-1); 1 or a text is not true.
bool sessionFlag(const QString& field) {
    const db::TableDef session = OpenSession.SessionDatabase.tableDef(QStringLiteral("Session"));
    // Tested before the query is built, because the query names the field.
    if (!FieldExists(session, field))
        return false;
    db::Recordset rows = OpenSession.SessionDatabase.openForwardOnly(
        QStringLiteral(R"(SELECT "%1" FROM "Session" ORDER BY "ID")").arg(field));
    if (rows.eof())
        return false;
    const QVariant value = rows[0].variant();
    // A boolean must be handled before the numeric test: its true converts to 1, which the
    // comparison with -1 would reject.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    bool number = false;
    return value.toLongLong(&number) == -1 && number;
}

} // namespace

int16_t GetEffectiveShowPlayerNames() {
    const auto value =
        SessionSettingValue(QStringLiteral("TM2ShowPlayerNames"), {SettingsRow::First, 0, false});
    return value ? SessionValueToInt16(*value) : GetShowPlayerNames();
}

bool GetEffectiveNumberEntryEachRound(SectionId section) {
    const auto value = SessionSettingValue(QStringLiteral("TM2NumberEntryEachRound"),
                                           {SettingsRow::SectionOrFirst, section.value, true});
    return value ? SessionValueToBoolean(*value) : GetMemberNumberEachRound();
}

bool GetPairsMoveAcrossField() {
    return sessionFlag(QStringLiteral("PairsMoveAcrossField"));
}

bool GetEWReturnHome() {
    return sessionFlag(QStringLiteral("EWReturnHome"));
}

void PlayTDCallSound() {
    PlayWaveSound(JoinPath(ProgramFolder(), QStringLiteral("Sounds\\TDcall.wav")));
}

} // namespace tally
