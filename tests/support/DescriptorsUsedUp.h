#pragma once
// Uses up the process's descriptors for a while, as a process that has
// opened too many files finds itself: the soft limit of open files is
// lowered to just above the highest descriptor open now and what is free
// below it is filled, so that the next open fails with EMFILE. Release (or
// the destructor) closes the fillers and puts the limit back.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

class DescriptorsUsedUp {
public:
    DescriptorsUsedUp() = default;
    ~DescriptorsUsedUp() { Release(); }
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

    // False (nothing changed) when the limit cannot be lowered or a
    // descriptor is still free afterwards.
    bool Take()
    {
        if (m_taken || ::getrlimit(RLIMIT_NOFILE, &m_previous) != 0)
            return false;
        int highest = -1;
        if (DIR* folder = ::opendir("/proc/self/fd")) {
            const int own = ::dirfd(folder);
            while (const dirent* entry = ::readdir(folder)) {
                const int fd = std::atoi(entry->d_name);
                if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9' && fd != own && fd > highest)
                    highest = fd;
            }
            ::closedir(folder);
        }
        if (highest < 0)
            return false;
        rlimit lowered = m_previous;
        lowered.rlim_cur = static_cast<rlim_t>(highest) + 1;
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0)
            return false;
        m_taken = true;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_fillers.push_back(fd);
        }
        if (errno != EMFILE) {
            Release();
            return false;
        }
        return true;
    }
    // Gives the descriptors back.
    void Release()
    {
        for (const int fd : m_fillers)
            ::close(fd);
        m_fillers.clear();
        if (m_taken)
            ::setrlimit(RLIMIT_NOFILE, &m_previous);
        m_taken = false;
    }

private:
    rlimit m_previous {};
    bool m_taken = false;
    std::vector<int> m_fillers;
};
