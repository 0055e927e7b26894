#pragma once

// Access lists a test gives its folders, as a file system that keeps them would: the mode alone
// elsewhere.

#include "platform/AccessLists.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace tmtest {

class GivenAccessLists final : public tally::AccessLists {
public:
    // The list of the folder `folder`; nothing: one that cannot be read.
    void give(const QString& folder, std::optional<std::vector<tally::AclEntry>> entries) {
        m_lists.insert(QFileInfo(folder).canonicalFilePath(), std::move(entries));
    }
    void clear() { m_lists.clear(); }

    // Asked by any name of the folder (a link to it, its descriptor's /proc path).
    std::optional<std::vector<tally::AclEntry>> entriesOf(const QByteArray& path) const override {
        const auto found = m_lists.find(QFileInfo(QFile::decodeName(path)).canonicalFilePath());
        return found == m_lists.end() ? std::vector<tally::AclEntry>() : found.value();
    }

private:
    QHash<QString, std::optional<std::vector<tally::AclEntry>>> m_lists;
};

// A list as the system writes it: the owner's rights, the owning group's and the others' from
// `mode`, the `named` entries, and the mask `mask` when there are any.
inline std::vector<tally::AclEntry> AccessListOf(mode_t mode,
                                                 const std::vector<tally::AclEntry>& named,
                                                 unsigned mask = 7) {
    using Tag = tally::AclEntry::Tag;
    std::vector<tally::AclEntry> entries{{Tag::Owner, 0, unsigned(mode >> 6) & 7},
                                         {Tag::OwningGroup, 0, unsigned(mode >> 3) & 7}};
    entries.insert(entries.end(), named.begin(), named.end());
    if (!named.empty())
        entries.push_back({Tag::Mask, 0, mask});
    entries.push_back({Tag::Others, 0, unsigned(mode) & 7});
    return entries;
}

} // namespace tmtest
