/*
 * Holds the do-nothing implementations that the interfaces return from fallback, so that code can
 * call a view or filter before one is installed. Each is a function-local static, built at the
 * first request, and the returned reference stays valid afterwards.
 */
#include "session/IntakeViews.h"

namespace tally {

namespace {

class NoResultViews final : public ReceivedResultViews {
public:
    void addListRow(int32_t, const ReceivedResult&) override {}
    void removeListRow(int32_t) override {}
    QStringList selectedListRows() const override { return {}; }
    void showInMatrix(int32_t, const ReceivedResult&) override {}
    void clearMatrixCell(SectionId, int16_t, int16_t, int16_t) override {}
};

// compare accepts every result, in keeping with active being false: no filter hides nothing.
class NoFilter final : public ResultsListFilter {
public:
    bool active() const override { return false; }
    bool compare(const QString&, int16_t, int16_t, int16_t, int16_t, int16_t) const override {
        return true;
    }
};

// Item 0 means that the list has no such table, so there is no item whose state could be shown.
class NoTablesLists final : public TablesListViews {
public:
    int mainListItem(const TableKey<SectionId>&) const override { return 0; }
    int tablesWindowItem(const TableKey<SectionCode>&) const override { return 0; }
    void showMainListLogState(int, int16_t) override {}
    void showTablesWindowLogState(int, int16_t) override {}
};

// addCallOfRecord needs no override, since the base version ends in addCallOnTop and is dropped
// there too.
class NoDirectorCallList final : public DirectorCallList {
public:
    void addCallOnTop(const QString&, int16_t, int16_t, const QString&) override {}
};

} // namespace

DirectorCallList& DirectorCallList::fallback() {
    static NoDirectorCallList none;
    return none;
}

ReceivedResultViews& ReceivedResultViews::fallback() {
    static NoResultViews none;
    return none;
}

ResultsListFilter& ResultsListFilter::fallback() {
    static NoFilter none;
    return none;
}

TablesListViews& TablesListViews::fallback() {
    static NoTablesLists none;
    return none;
}

} // namespace tally
