#pragma once

#include <QString>
#include <stdexcept>

namespace tally {

// The error numbers that callers test for, with the values the logs and error box show: one
// name for each number, whichever layer raises it.
namespace ErrorNumber {
// Run-time errors.
constexpr long InvalidArgument = 5;
constexpr long Overflow = 6;
constexpr long SubscriptOutOfRange = 9;
constexpr long TypeMismatch = 13;
constexpr long FileNotFound = 53;
constexpr long FileAlreadyOpen = 55;
constexpr long FileExists = 58;
constexpr long InputPastEndOfFile = 62;
constexpr long PermissionDenied = 70;
constexpr long PathFileAccess = 75;
constexpr long PathNotFound = 76;
constexpr long InvalidUseOfNull = 94;
constexpr long ResourceNotFound = 326; // a text id with no entry in the text table
constexpr long InvalidPropertyValue = 380;
constexpr long PropertyNotSupported = 438; // a control that cannot take the property asked of it
constexpr long KeyAlreadyUsed = 457;
constexpr long PrinterError = 482;
constexpr long NoDefaultPrinter = 28663;

// The serial port, as the port control reports it.
constexpr long PortCannotOpen = 8002; // the device is missing, busy or not a serial port
constexpr long PortAlreadyOpen = 8005;
constexpr long PortNotOpen = 8018;    // the port can no longer be used: it is not open
constexpr long PortIoFailed = 8020;   // a read, write or line change failed for another reason
constexpr long PortDeviceGone = 8021; // the port can no longer be used: the device went away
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
