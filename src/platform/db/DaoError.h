#pragma once

#include "platform/Error.h"

namespace tally::db {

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
