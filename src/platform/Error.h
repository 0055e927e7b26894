#pragma once

#include <QString>
#include <stdexcept>

namespace tally {

// Run-time error numbers that callers test for, with the values the logs and error box show.
namespace ErrorNumber {
constexpr long InvalidArgument = 5;
constexpr long Overflow = 6;
constexpr long SubscriptOutOfRange = 9;
constexpr long TypeMismatch = 13;
constexpr long FileNotFound = 53;
constexpr long FileAlreadyOpen = 55;
constexpr long FileExists = 58;
constexpr long PermissionDenied = 70;
constexpr long PathFileAccess = 75;
constexpr long PathNotFound = 76;
constexpr long InvalidUseOfNull = 94;
} // namespace ErrorNumber

// An error as the logs and the error box report it: a number, a description, and where it
// happened (the procedure and, for long procedures, the step it had reached).
class TmError : public std::runtime_error {
public:
    TmError(long number, const QString& description, const QString& source = {}, int step = 0);

    long number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    int step() const { return m_step; }

    // The same error, located in another procedure and step (keeps the number and text).
    TmError at(const QString& source, int step = 0) const;

private:
    long m_number;
    QString m_description;
    QString m_source;
    int m_step;
};

} // namespace tally
