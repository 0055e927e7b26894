#pragma once

// The columns of the main window's received-results list, in one table that the list's rows,
// its headers, the column options and the stored widths all read: a new column is added here
// and to the list's query.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <array>
#include <cstdint>
#include <optional>

namespace tally {

// The list's columns by place.
struct ResultColumn {
    enum : int {
        Id,
        Section,
        Table,
        Round,
        Board,
        PairNS,
        PairEW,
        Declarer,
        Direction,
        Contract,
        Result,
        Lead,
        Remarks,
        Date,
        Time,
        Processed,
        Erased,
        Processed1,
        Processed2,
        Processed3,
        Processed4,
        Count
    };
};
constexpr int kResultColumns = ResultColumn::Count;

// A stored result's values as its row shows them, in stored (English) notation. An empty
// number, date or time shows as an empty cell.
struct ResultRowValues {
    int32_t id = 0;
    QString section; // its letter
    std::optional<int16_t> table, round, board, pairNS, pairEW, declarer;
    QString direction; // NS/EW
    QString contract, result, leadCard, remarks;
    std::optional<QDate> date;
    std::optional<QTime> time;
    bool processed = false;
    bool erased = false;
};

struct ResultColumnSpec {
    const char* field;     // the ReceivedData column it shows
    int16_t caption;       // the text of its header and of its box in the column options
    int16_t designedWidth; // the text holding its designed width in twips, in every language
    bool shownByDefault;
    // Its cell's text in the current language and notation; none for a column that is never
    // filled.
    QString (*show)(const ResultRowValues& row);
};

extern const std::array<ResultColumnSpec, kResultColumns> kResultColumnSpecs;

// The texts of a row's filled columns, in column order.
QStringList ResultRowTexts(const ResultRowValues& row);

} // namespace tally
