/*
 * Builds errors that hold their text twice, as what() and as a QString; at() returns a relocated
 * copy.
 */
#include "platform/Error.h"

namespace tally {

TmError::TmError(long number, const QString& description, const QString& source, int step)
    : std::runtime_error(description.toStdString()), m_number(number), m_description(description),
      m_source(source), m_step(step) {}

TmError TmError::at(const QString& source, int step) const {
    return TmError(m_number, m_description, source, step);
}

} // namespace tally
