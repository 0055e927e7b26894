#pragma once

// What the result intake shows in the windows, and the results filter it asks. The views and
// the results filter install their implementations when they are built; until then nothing is
// shown and no filter is on.

#include "platform/Installable.h"
#include "session/SectionTable.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tally {

struct ReceivedResult;

// The main window's received-results list and results matrix.
class ReceivedResultViews : public Installable<ReceivedResultViews> {
public:
    virtual ~ReceivedResultViews() = default;
    // A new row of the list `lvwReceivedData` for the stored result with that ID, shown as not
    // processed, and as erased when the result is an erasure entry.
    virtual void addListRow(int32_t id, const ReceivedResult& result) = 0;
    // Removes the first row of the list whose text is the ID, if there is one.
    virtual void removeListRow(int32_t id) = 0;
    // The texts (result IDs) of the selected rows of the list, in list order.
    virtual QStringList selectedListRows() const = 0;
    // The result in its cell of the results matrix `fleMatrix`.
    virtual void showInMatrix(int32_t id, const ReceivedResult& result) = 0;
    // Empties the matrix cell of the declaring pair for the board at the table.
    virtual void clearMatrixCell(SectionId section, int16_t table, int16_t declarer,
                                 int16_t board) = 0;

    static ReceivedResultViews& fallback();
};

// The director's filter of the received-results list.
class ResultsListFilter : public Installable<ResultsListFilter> {
public:
    virtual ~ResultsListFilter() = default;
    virtual bool active() const = 0;
    // True when every condition of the filter holds for the result.
    virtual bool compare(const QString& sectionLetters, int16_t table, int16_t round, int16_t board,
                         int16_t pairNS, int16_t pairEW) const = 0;

    static ResultsListFilter& fallback();
};

// The tables lists that show each table's log state as a picture (1 logged on, 2 logged off):
// the main window's `lvwTafels`, keyed by section ID, and the tables window's, keyed by the
// section's link number.
class TablesListViews : public Installable<TablesListViews> {
public:
    virtual ~TablesListViews() = default;
    // The 1-based index of the item for the table; 0 when the list has none, or when its
    // window is not open.
    virtual int mainListItem(const TableKey<SectionId>& key) const = 0;
    virtual int tablesWindowItem(const TableKey<SectionCode>& key) const = 0;
    // The status picture of an item that exists.
    virtual void showMainListLogState(int item, int16_t state) = 0;
    virtual void showTablesWindowLogState(int item, int16_t state) = 0;

    static TablesListViews& fallback();
};

// The main window's director-call list `lvwTDcalls`.
class DirectorCallList : public Installable<DirectorCallList> {
public:
    virtual ~DirectorCallList() = default;
    // A new first row: the section letter, table, round and time of the call, bold and red.
    virtual void addCallOnTop(const QString& sectionLetter, int16_t table, int16_t round,
                              const QString& time) = 0;
    // The call of the station record named `recordKey` (IntakeRecord::key): one the list shows
    // already for that record (kept by a run that ended before the record's acknowledge, and
    // shown again at the open) is not added again.
    virtual void addCallOfRecord(const QString& sectionLetter, int16_t table, int16_t round,
                                 const QString& time, const QString& recordKey) {
        (void)recordKey;
        addCallOnTop(sectionLetter, table, round, time);
    }

    static DirectorCallList& fallback();
};

} // namespace tally
