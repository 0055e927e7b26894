#pragma once

#include "platform/db/Value.h"

#include <QString>

namespace tally {

// A field that the scoring program must have filled: an empty (null) value raises the
// invalid-use-of-null error (94) naming the field.
const db::Value& Required(const db::Value& value, const QString& field);

} // namespace tally
