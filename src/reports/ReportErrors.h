#pragma once

#include "platform/Error.h"

namespace tally::ReportError {

// A layout file that is not there (hexadecimal 80040641).
constexpr long ReportNotFound = ErrorNumber::ObjectErrorBase + 1601;
// The report engine's own failures: a layout it cannot read, a page it cannot draw.
constexpr long EngineError = ErrorNumber::ObjectErrorBase + 1602;

} // namespace tally::ReportError
