#pragma once

#include "platform/Error.h"

namespace tally::db {

// The data-access error numbers that callers test for. Errors of the storage engine that have no
// such number carry `EngineError` and keep the engine's own text.
namespace DaoErrorNumber {
constexpr long EngineError = 3000;
constexpr long TableExists = 3010;
constexpr long ObjectExists = 3012;
constexpr long NoCurrentIndex = 3019;
constexpr long UpdateWithoutEdit = 3020;
constexpr long NoCurrentRecord = 3021;
constexpr long DuplicateKey = 3022;
constexpr long FileNotFound = 3024;
constexpr long DiskFull = 3026;
constexpr long ReadOnly = 3027;
constexpr long DiskError = 3043;
constexpr long FileInUse = 3045;
constexpr long DamagedDatabase = 3049;
constexpr long TooFewParameters = 3061;
constexpr long InputNotFound = 3078;
constexpr long FieldTooSmall = 3163;
constexpr long RecordDeleted = 3167;
constexpr long FieldDefinedTwice = 3191;
constexpr long DatabaseExists = 3204;
constexpr long Locked = 3218;
constexpr long InvalidBookmark = 3159;
constexpr long NotSupported = 3251;
constexpr long ItemNotFound = 3265;
constexpr long IndexExists = 3284;
constexpr long FieldRequired = 3314;
constexpr long UnrecognizedFormat = 3343;
constexpr long NameExists = 3367;
constexpr long ObjectClosed = 3420;
} // namespace DaoErrorNumber

// An error of the database layer: a TmError with the data-access number and text.
class DaoError : public TmError {
public:
    DaoError(long number, const QString& description) : TmError(number, description) {}

    static DaoError noCurrentRecord();
    static DaoError itemNotFound(const QString& item);
    static DaoError notSupported(const QString& what);
    static DaoError updateWithoutEdit();
    static DaoError objectClosed();
};

} // namespace tally::db
