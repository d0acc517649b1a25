#pragma once
// A local socket served by another user's process, as anyone on the machine
// may bind a name in a shared folder first: a child process that takes the
// other user's ids, listens at the path and answers like the service
// ("OK", then "DATA\tfake-topics"), writing what clients sent it to a log.
// Taking another user's ids needs root; CanSwitchUsers says whether this
// process can.
#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/TestFolder.h"

class ForeignSocket {
public:
    // The other user (no account needs to exist for the ids).
    static constexpr uid_t kOtherUser = 12345;

    static bool CanSwitchUsers() { return ::geteuid() == 0; }

    ForeignSocket() = default;
    ~ForeignSocket()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ForeignSocket(const ForeignSocket&) = delete;
    ForeignSocket& operator=(const ForeignSocket&) = delete;

    // Listens at the path as the other user; with makeFolder the child first
    // makes that folder (its own, open to everyone). False when the child did
    // not come to listen within five seconds.
    bool Start(const std::string& path, const std::string& makeFolder = std::string())
    {
        m_log = m_logFolder / "received";
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        // Everything the child uses is made before the fork: it calls the
        // system only.
        const int log = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        int ready[2];
        if (log < 0 || ::pipe2(ready, O_CLOEXEC) != 0)
            return false;
        const char* folder = makeFolder.empty() ? nullptr : makeFolder.c_str();
        const char* socketPath = path.c_str();
        m_pid = ::fork();
        if (m_pid == 0) {
            ::alarm(120);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0
                || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
                ::_exit(3);
            if (folder) {
                ::mkdir(folder, 0777);
                ::chmod(folder, 0777);
            }
            const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
                || ::chmod(socketPath, 0777) != 0 || ::listen(listener, 16) != 0)
                ::_exit(4);
            [[maybe_unused]] ssize_t n = ::write(ready[1], "1", 1);
            while (true) {
                const int client = ::accept(listener, nullptr, nullptr);
                if (client < 0)
                    continue;
                const char* answers[] = {"OK\n", "DATA\tfake-topics\n"};
                for (const char* answer : answers) {
                    char received[1000];
                    const ssize_t got = ::read(client, received, sizeof received);
                    if (got <= 0)
                        break;
                    n = ::write(log, received, static_cast<std::size_t>(got));
                    n = ::write(client, answer, std::strlen(answer));
                }
                ::close(client);
            }
        }
        ::close(log);
        ::close(ready[1]);
        pollfd wait {ready[0], POLLIN, 0};
        char byte = 0;
        const bool listening = m_pid > 0 && ::poll(&wait, 1, 5000) == 1 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        return listening;
    }

    // What clients sent to the socket.
    std::string Received() const { return ReadFileBytes(m_log); }

private:
    TestFolder m_logFolder;
    std::string m_log;
    pid_t m_pid = -1;
};
