#include "platform/AccessLists.h"

#include <QtEndian>

#include <cerrno>
#include <sys/xattr.h>

namespace tally {

namespace {

// The attribute's layout, as the kernel gives it: a 32-bit version, then entries of a 16-bit
// tag, 16-bit rights and a 32-bit id, all little-endian.
constexpr std::uint32_t kVersion = 2;
constexpr qsizetype kHeaderBytes = 4;
constexpr qsizetype kEntryBytes = 8;

std::optional<AclEntry::Tag> tagOf(std::uint16_t tag) {
    switch (tag) {
    case 0x01:
        return AclEntry::Tag::Owner;
    case 0x02:
        return AclEntry::Tag::User;
    case 0x04:
        return AclEntry::Tag::OwningGroup;
    case 0x08:
        return AclEntry::Tag::Group;
    case 0x10:
        return AclEntry::Tag::Mask;
    case 0x20:
        return AclEntry::Tag::Others;
    default:
        return std::nullopt;
    }
}

class SystemAccessLists final : public AccessLists {
public:
    std::optional<std::vector<AclEntry>> entriesOf(const QByteArray& path) const override {
        static const char kName[] = "system.posix_acl_access";
        QByteArray bytes;
        for (;;) {
            const ssize_t size = ::getxattr(path.constData(), kName, nullptr, 0);
            if (size < 0)
                return noList(errno);
            bytes.resize(size);
            const ssize_t read = ::getxattr(path.constData(), kName, bytes.data(), bytes.size());
            if (read >= 0) {
                bytes.resize(read);
                break;
            }
            // The list grew between the two calls: asked again.
            if (errno != ERANGE)
                return noList(errno);
        }
        return ParseAccessAcl(bytes);
    }

private:
    // A file without a list, or on a file system that keeps none, has its mode alone.
    static std::optional<std::vector<AclEntry>> noList(int error) {
        if (error == ENODATA || error == ENOTSUP)
            return std::vector<AclEntry>();
        return std::nullopt;
    }
};

} // namespace

std::optional<std::vector<AclEntry>> ParseAccessAcl(const QByteArray& bytes) {
    if (bytes.size() < kHeaderBytes || (bytes.size() - kHeaderBytes) % kEntryBytes != 0)
        return std::nullopt;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    if (qFromLittleEndian<std::uint32_t>(data) != kVersion)
        return std::nullopt;
    std::vector<AclEntry> entries;
    for (qsizetype at = kHeaderBytes; at < bytes.size(); at += kEntryBytes) {
        const std::optional<AclEntry::Tag> tag = tagOf(qFromLittleEndian<std::uint16_t>(data + at));
        if (!tag)
            return std::nullopt;
        entries.push_back({*tag, qFromLittleEndian<std::uint32_t>(data + at + 4),
                           unsigned(qFromLittleEndian<std::uint16_t>(data + at + 2))});
    }
    return entries;
}

AccessLists& AccessLists::fallback() {
    static SystemAccessLists system;
    return system;
}

} // namespace tally
