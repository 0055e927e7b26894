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
constexpr long DivisionByZero = 11;
constexpr long TypeMismatch = 13;
constexpr long FileNotFound = 53;
constexpr long FileAlreadyOpen = 55;
constexpr long FileExists = 58;
constexpr long InputPastEndOfFile = 62;
constexpr long PermissionDenied = 70;
constexpr long PathFileAccess = 75;
constexpr long PathNotFound = 76;
constexpr long ObjectVariableNotSet = 91;
constexpr long InvalidUseOfNull = 94;
constexpr long ResourceNotFound = 326; // a text id with no entry in the text table
constexpr long InvalidPropertyValue = 380;
constexpr long PropertyNotSupported = 438; // a control that cannot take the property asked of it
constexpr long CannotCreateObject = 429;   // a component that cannot be created
constexpr long AutomationError = 440; // an error of a component that gives no number of its own
constexpr long KeyAlreadyUsed = 457;
constexpr long PrinterError = 482;
constexpr long NoDefaultPrinter = 28663;

// The serial port, as the port control reports it.
constexpr long PortCannotOpen = 8002; // the device is missing, busy or not a serial port
constexpr long PortAlreadyOpen = 8005;
constexpr long PortNotOpen = 8018;    // the port can no longer be used: it is not open
constexpr long PortIoFailed = 8020;   // a read, write or line change failed for another reason
constexpr long PortDeviceGone = 8021; // the port can no longer be used: the device went away

// Data access. Errors of the storage engine that have no such number carry `EngineError` and
// keep the engine's own text.
constexpr long EngineError = 3000;
constexpr long TableExists = 3010;
constexpr long ObjectExists = 3012;
constexpr long NoCurrentIndex = 3019;
constexpr long UpdateWithoutEdit = 3020;
constexpr long NoCurrentRecord = 3021;
constexpr long DuplicateKey = 3022;
constexpr long DatabaseFileNotFound = 3024;
constexpr long DiskFull = 3026;
constexpr long ReadOnly = 3027;
constexpr long DiskError = 3043;
constexpr long FileInUse = 3045;
constexpr long DamagedDatabase = 3049;
constexpr long CannotLockFile = 3050;
constexpr long TooFewParameters = 3061;
constexpr long InputNotFound = 3078;
constexpr long InvalidBookmark = 3159;
constexpr long FieldTooSmall = 3163;
constexpr long RecordDeleted = 3167;
constexpr long FieldDefinedTwice = 3191;
constexpr long DatabaseExists = 3204;
constexpr long Locked = 3218;
constexpr long NotSupported = 3251;
constexpr long ItemNotFound = 3265;
constexpr long IndexExists = 3284;
constexpr long FieldRequired = 3314;
constexpr long UnrecognizedFormat = 3343;
constexpr long NameExists = 3367;
constexpr long ObjectClosed = 3420;

// The component error range, as the report dialogs show it: ODBC data sources.
constexpr long ObjectErrorBase = -2147221504;
constexpr long CannotReadDataSources = ObjectErrorBase + 1013;  // hexadecimal 800403F5
constexpr long CannotCreateDataSource = ObjectErrorBase + 1014; // hexadecimal 800403F6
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
