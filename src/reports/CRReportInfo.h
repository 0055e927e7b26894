#pragma once

#include <QString>
#include <memory>
#include <vector>

namespace tally {

// One report layout that the print and export dialog offers. Plain stored values.
struct CRReportInfo {
    bool IsBuiltIn = false;
    QString fileName; // without folder; the entry's key in a catalogue
    QString Description;
    bool CanShowOrHideSessions = false;
    bool HasCustomFieldParameter = false;
};

// The catalogue of layouts, keyed by file name (letter case ignored) and kept in the order of
// the descriptions (lower-cased, compared character code by character code; equal descriptions
// keep the order they were added in). Positions count from 1. Entries are shared: one removed
// or cleared stays valid for whoever still holds it.
class CRReportInfoCollection {
public:
    using Entry = std::shared_ptr<CRReportInfo>;

    // A file name that is already a key raises the duplicate-key error (457); nothing is added.
    void Add(const Entry& oReportinfo);
    // As Add, but returns false instead of raising.
    bool TryAdd(const Entry& clsReportInfo) noexcept;
    int Count() const { return int(m_entries.size()); }
    bool ExistsReport(const QString& fileName) const;
    bool ExistsReport(int position) const;
    // An unknown key or a position outside 1..Count raises error 5 (key) or 9 (position).
    void Remove(const QString& fileName);
    void Remove(int position);
    Entry Item(const QString& fileName) const;
    Entry Item(int position) const;
    void Clear() { m_entries.clear(); }
    // The entries in their order.
    std::vector<Entry> NewEnum() const;

    QString Name;

private:
    struct Keyed {
        QString key;
        Entry entry;
    };
    std::vector<Keyed>::const_iterator find(const QString& fileName) const;
    // The entry of that key; an unknown key raises error 5.
    std::vector<Keyed>::const_iterator existing(const QString& fileName) const;
    size_t checkedIndex(int position) const;

    std::vector<Keyed> m_entries;
};

} // namespace tally
