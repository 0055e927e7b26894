/*
 * Builds property names that keep clients and instances apart, and writes memo properties to the
 * session database.
 */
#include "session/InstanceProperties.h"

#include "common/ProgramState.h"
#include "database/SessionHandle.h"

namespace tally {

namespace {
constexpr int kMemoPropertyType = 12;
} // namespace

QString InstancePropertyName(const QString& stem) {
    return stem + u'.' + QString::number(OpenSession.ThisClientID) +
           (ProgramStatus.ConcurrentInstanceMode ? QStringLiteral(".PA") : QString());
}

void WriteMemoProperty(db::Database& database, const QString& name, const QString& value) {
    // An existing property is overwritten even with an empty value, which is how it gets cleared;
    // a missing one is not created just to hold nothing.
    if (database.property(name))
        database.setProperty(name, value);
    else if (!value.isEmpty())
        database.appendProperty({name, kMemoPropertyType, value});
}

} // namespace tally
