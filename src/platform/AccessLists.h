#pragma once

#include "platform/Installable.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <vector>

namespace tally {

// One entry of a file's access list (a POSIX ACL): whom it names and the rights it grants.
struct AclEntry {
    enum class Tag { Owner, User, OwningGroup, Group, Mask, Others };
    Tag tag = Tag::Others;
    std::uint32_t id = 0; // the user or group a User or Group entry names
    unsigned rights = 0;  // read 4, write 2, search 1

    bool operator==(const AclEntry&) const = default;
};

// The access lists of files as the system keeps them, beyond their modes: behind an interface so
// that tests can give a folder the entries of a file system that takes none here.
class AccessLists : public Installable<AccessLists> {
public:
    virtual ~AccessLists() = default;
    // The entries of the access list of the file at `path` (links followed); an empty list when
    // its mode alone says who may do what, nothing when the list cannot be read.
    virtual std::optional<std::vector<AclEntry>> entriesOf(const QByteArray& path) const = 0;

    // The system's: the extended attribute "system.posix_acl_access".
    static AccessLists& fallback();
};

// The entries the bytes of a "system.posix_acl_access" attribute hold; nothing when they are no
// such list.
std::optional<std::vector<AclEntry>> ParseAccessAcl(const QByteArray& bytes);

} // namespace tally
