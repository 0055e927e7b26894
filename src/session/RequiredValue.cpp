/*
 * Hands back the same reference it was given, so a conversion can be chained onto the check.
 */
#include "session/RequiredValue.h"

#include "platform/Error.h"

namespace tally {

const db::Value& Required(const db::Value& value, const QString& field) {
    if (value.isNull())
        throw TmError(ErrorNumber::InvalidUseOfNull,
                      QStringLiteral("Invalid use of Null: ") + field);
    return value;
}

} // namespace tally
