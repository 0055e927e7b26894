#pragma once

// The received-results list `lvwReceivedData`: every stored result of the tables this computer
// serves, filtered and sorted by the director's rows, suspicious results marked in colour.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTreeWidget;
class QWidget;

namespace tally {

struct ReceivedResult;
struct SectionEntry;

// The main window's controls that the list reads and writes.
struct ResultListControls {
    QTreeWidget* list = nullptr;
    std::array<QComboBox*, 4> cboFilter{};
    std::array<QComboBox*, 4> cboCompare{};
    std::array<QLineEdit*, 4> txtValue1{};
    std::array<QLineEdit*, 4> txtValue2{};
    QCheckBox* chkFilterSuspiciousContractsOnly = nullptr;
    std::array<QComboBox*, 4> cboSort{};
    std::array<QComboBox*, 4> cboAscDesc{};
    QWidget* fraLabelSuspiciousContract = nullptr;
};

// The query text and bound values of a rebuild, as the controls stand now.
struct ResultListQuery {
    QString sql;
    QList<QVariant> params;
};
ResultListQuery BuildReceivedDataQuery(const ResultListControls& controls);

// The texts of the rows last read, by ID, with a digest of the stored values they were made
// from: a row whose stored values did not change is neither read in full nor formatted again.
// The texts hold only for the result notation they were written in.
struct ReceivedDataListCache {
    struct Entry {
        qint64 stored = 0;
        QStringList texts;
        int16_t mark = 0;
    };
    QHash<int32_t, Entry> rows;
    int16_t notation = -1; // the setting ResultTPC the texts were written in; -1 none yet
};

// Rebuilds the whole list from the session database. A NULL number or date shows as an empty
// cell; a section number outside 1 to 78 raises the subscript error with the rows so far kept.
void FillReceivedDataList(const ResultListControls& controls,
                          ReceivedDataListCache* cache = nullptr);

// The list brought to what a rebuild would show, touching only the rows that were added,
// removed, changed or moved; selection and scroll position stay.
void UpdateReceivedDataList(const ResultListControls& controls,
                            ReceivedDataListCache* cache = nullptr);

// Appends one row for a stored result (not sorted or filtered into place).
void AddReceivedDataListItem(QTreeWidget* list, int32_t id, const SectionEntry& section,
                             const ReceivedResult& result, bool processed, bool erased);

// Marks the first row whose text is the ID: 0 black, 1 red and bold, other codes green and bold.
void MarkScoreListRow(QTreeWidget* list, int32_t id, int16_t code);

// Selects every row of the list.
void SelectAllListItems(QTreeWidget* list);

} // namespace tally
