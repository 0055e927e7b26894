#pragma once

#include <algorithm>
#include <iterator>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tmtest {

// While it lives, the calling thread checks file permissions as an ordinary user does: the
// override of file permissions that root (tests may run as root) has is put aside, so that a
// read-only file or folder refuses this thread's writes. Without the override nothing changes.
class FileAccessAsUser {
public:
    FileAccessAsUser() {
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        std::copy(std::begin(m_saved), std::end(m_saved), std::begin(data));
        data[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        m_dropped = syscall(SYS_capset, &m_header, data) == 0;
    }
    ~FileAccessAsUser() {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    FileAccessAsUser(const FileAccessAsUser&) = delete;
    FileAccessAsUser& operator=(const FileAccessAsUser&) = delete;

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[_LINUX_CAPABILITY_U32S_3] = {};
    bool m_dropped = false;
};

} // namespace tmtest
