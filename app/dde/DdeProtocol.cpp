/*
 * Carries DDE-style conversations between processes of one user over a Unix domain socket. A
 * message is one line of tab-separated fields, escaped so that binary data fits in it too.
 * CDdeClient connects, checks which user serves the socket, sends CONNECT and from then on
 * exchanges one request line for one answer line through Transact. Its m_buffer holds bytes
 * received beyond the current line and has to be emptied when a conversation ends. A lock file
 * beside the socket tells whether a service process is alive, which decides whether waiting for it
 * makes sense.
 */
#include "app/dde/DdeProtocol.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/System.h"

namespace {
std::string UserId()
{
    return std::to_string(static_cast<unsigned long>(::getuid()));
}

std::string OctalMode(mode_t mode)
{
    // The mask leaves at most four octal digits, so the text fits with its end mark; a mode of
    // 040755 is shown as 0755.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}
} // namespace

std::string DdeSocketFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset and an empty variable are treated alike. The fallback carries the user id, so users
    // sharing the temporary folder get different names.
    std::string folder = (runtime && *runtime) ? runtime : GetTemporaryFolder() + "/zentrafel-" + UserId();
    // With trailing slashes removed, "/run/x/" and "/run/x" lead to the same socket path; the size
    // test keeps a bare "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string DdeSocketPath()
{
    return DdeSocketFolder() + "/zentrafel-" + UserId() + ".sock";
}

std::string PrepareDdeSocketFolder(const std::string& folder)
{
    // A folder that exists already is no error here, but it has to pass the same tests as a new
    // one. An empty result means that the folder may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return "the folder " + folder + " cannot be made: " + std::strerror(errno);
    // The folder itself is looked at, never what a link there points to.
    struct stat st { };
    if (::lstat(folder.c_str(), &st) != 0)
        return "the folder " + folder + " cannot be read: " + std::strerror(errno);
    // lstat does not report a link as a folder, so the next test would refuse it as well; this one
    // gives the clearer reason.
    if (S_ISLNK(st.st_mode))
        return folder + " is a link, not a folder of its own";
    if (!S_ISDIR(st.st_mode))
        return folder + " is not a folder";
    if (st.st_uid != ::getuid())
        return "the folder " + folder + " belongs to another user (uid "
            + std::to_string(static_cast<unsigned long>(st.st_uid)) + "), not to this one (uid " + UserId() + ")";
    // The mask covers the bits of the group and of all others: 0750 is refused because of 050,
    // while 0700 passes.
    if ((st.st_mode & 077) != 0)
        return "the folder " + folder + " is open to other users (mode " + OctalMode(st.st_mode)
            + "); only its owner may use it (mode 0700)";
    return std::string();
}

bool GetSocketPeer(int fd, unsigned long& uid, long& pid)
{
    ucred peer {};
    socklen_t length = sizeof peer;
    // On failure uid and pid keep the caller's values, so the result has to be looked at before
    // them.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || length != sizeof peer)
        return false;
    uid = static_cast<unsigned long>(peer.uid);
    pid = static_cast<long>(peer.pid);
    return true;
}

// ---------------------------------------------------------------------------
// Lines and fields

std::string EscapeField(const std::string& bytes)
{
    // The output holds no raw tab or line end, which SplitFields and ReadSocketLine rely on to
    // find where fields and lines stop. The backslash is doubled so that a backslash followed by
    // the letter t stays different from an escaped tab.
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c; break;
        }
    }
    return out;
}

std::string UnescapeField(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing after it to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        switch (text[++i]) {
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        // Handles the doubled backslash; before any other character the backslash is dropped and
        // the character kept.
        default: out += text[i]; break;
        }
    }
    return out;
}

std::string JoinFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            line += '\t';
        line += EscapeField(fields[i]);
    }
    // This is the one raw newline in the line and marks its end for the reader.
    return line + "\n";
}

std::vector<std::string> SplitFields(const std::string& line)
{
    // The result has at least one field, an empty one for an empty line, so callers may read the
    // first field without a test.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        // The line is cut before the fields are unescaped; the other way round, a tab within a
        // field would be taken for a separator.
        fields.push_back(UnescapeField(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    return fields;
}

unsigned DdeFormatFromName(const std::string& name)
{
    std::string upper;
    for (char c : name)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "TEXT" || upper == "CF_TEXT")
        return CF_TEXT;
    if (upper == "UNICODETEXT" || upper == "CF_UNICODETEXT")
        return CF_UNICODETEXT;
    // A number of up to five digits is taken as it stands, so "13" gives 13; the length limit
    // keeps atoi within the range of int. Other unknown names give 0.
    if (!upper.empty() && upper.find_first_not_of("0123456789") == std::string::npos && upper.size() < 6)
        return static_cast<unsigned>(std::atoi(upper.c_str()));
    return 0;
}

// ---------------------------------------------------------------------------
// Text conversions

std::string Utf8ToUtf16Le(const std::string& text)
{
    std::string out;
    auto unit = [&out](unsigned u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The replacement character and a length of 1 hold until a sequence proves valid, so after
        // a bad byte decoding resumes at the very next one.
        unsigned cp = 0xFFFD;
        std::size_t length = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            length = 2;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
        }
        if (length > 1) {
            bool valid = i + length <= text.size();
            // The mask leaves the lead byte's value bits: 0x1F for two bytes, 0x0F for three, 0x07
            // for four. For E2 82 AC the value starts at 2, becomes 0x82 and ends as 0x20AC.
            unsigned value = c & (0x7F >> length);
            for (std::size_t k = 1; valid && k < length; ++k) {
                const auto next = static_cast<unsigned char>(text[i + k]);
                valid = (next & 0xC0) == 0x80;
                value = (value << 6) | (next & 0x3F);
            }
            // Surrogate values and those above 0x10FFFF are no characters, so they too end as the
            // replacement character.
            if (valid && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF))
                cp = value;
            else
                length = 1;
        }
        if (cp >= 0x10000) {
            // Characters beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
        i += length;
    }
    return out;
}

std::string Utf16LeToUtf8(const std::string& bytes)
{
    std::string out;
    auto put = [&out](unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    };
    // Takes two bytes at a time, low byte first; an odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        unsigned u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const unsigned low = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 3])) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                put(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Steps over the low half of the pair; the loop's own step then passes the high
                // half.
                i += 2;
                continue;
            }
        }
        // A surrogate without its partner cannot be written as a character and is replaced.
        if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        put(u);
    }
    return out;
}

std::string MakeDdeData(const std::string& text, unsigned format)
{
    // Both formats get an end mark as wide as their character, one zero byte or two, which
    // ReadDdeData looks for. Any other format yields no bytes at all, not even the mark.
    if (format == CF_TEXT)
        return text + std::string(1, '\0');
    if (format == CF_UNICODETEXT)
        return Utf8ToUtf16Le(text) + std::string(2, '\0');
    return std::string();
}

std::string ReadDdeData(const std::string& bytes, unsigned format)
{
    if (bytes.empty())
        return std::string();
    if (format == CF_UNICODETEXT) {
        std::size_t end = 0;
        // Moves by whole units, since in 41 00 00 01 the two zeros side by side belong to
        // different characters. Without an end mark all whole units are used.
        while (end + 1 < bytes.size() && !(bytes[end] == '\0' && bytes[end + 1] == '\0'))
            end += 2;
        return Utf16LeToUtf8(bytes.substr(0, end));
    }
    // Every format but CF_UNICODETEXT is read as plain bytes up to the first zero byte, or to the
    // end if there is none.
    return bytes.substr(0, bytes.find('\0'));
}

// ---------------------------------------------------------------------------
// Sockets

bool ReadSocketLine(int fd, std::string& buffer, std::string& line)
{
    while (true) {
        // The buffer is searched before anything is received, as one recv may have brought several
        // lines. The caller must pass the same buffer for each read on a socket, or the start of
        // the next line is lost.
        const std::size_t end = buffer.find('\n');
        if (end != std::string::npos) {
            line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means that the other side has closed; a line begun without its newline is not
        // delivered.
        if (got <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
    }
}

bool WriteSocketAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // One call may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed peer into an error return instead of a SIGPIPE that could end the process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Client

int SystemListenBacklog()
{
    // Stays in force when the system's setting cannot be read or is not positive.
    int backlog = SOMAXCONN;
    if (std::FILE* file = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
        int value = 0;
        if (std::fscanf(file, "%d", &value) == 1 && value > 0)
            backlog = value;
        std::fclose(file);
    }
    return backlog;
}

bool DdeServiceIsHeld(const std::string& socketPath)
{
    // The service holds an exclusive lock on the file beside its socket as
    // long as its process runs (see the server); a shared lock that cannot
    // be had means a living process answers to the name.
    const std::string lockPath = (socketPath.empty() ? DdeSocketPath() : socketPath) + ".lock";
    // Without a lock file that can be opened, the service counts as not running.
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // Shared locks go together, so clients asking at the same moment do not block each other. A
    // lock that was granted is released by the close below.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

CDdeClient::~CDdeClient()
{
    // A client still connected says goodbye here, so destroying it can wait for the service's
    // reply.
    Disconnect();
}

CDdeClient::Result CDdeClient::Connect(const std::string& topic, const std::string& socketPath)
{
    // An object holds one conversation at a time. After this method the socket stays open for
    // Result::Ok alone; the other results leave m_fd at -1.
    Disconnect();
    m_error.clear();
    const std::string path = socketPath.empty() ? DdeSocketPath() : socketPath;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // A path exactly as long as the array is refused as well, because its terminating zero needs a
    // place.
    if (path.size() >= sizeof address.sun_path) {
        m_error = "the socket path is too long: " + path;
        return Result::NoService;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A refused connection, a full queue or a service busy with another
    // program's conversation is tried again for a while (each try takes a
    // new socket, as a failed connect leaves its socket unusable).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDdeConnectRetryMs);
    // The waits grow from 5 ms by 5 ms a try and stay at 50 ms from attempt 9 on, where 5 + 5 * 9
    // reaches the cap.
    auto pause
        = [](int attempt) { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(5 + 5 * attempt, 50))); };
    for (int attempt = 0;; ++attempt) {
        // Non-blocking for the connect, so that a full queue returns an error at once instead of
        // holding the caller past the deadline.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0) {
            m_error = std::strerror(errno);
            return Result::NoService;
        }
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            // Saved at once, since the calls that follow may change errno.
            const int lastError = errno;
            ::close(m_fd);
            m_fd = -1;
            const bool mayWait = lastError == ECONNREFUSED || lastError == EAGAIN || lastError == EWOULDBLOCK
                || lastError == EINTR || lastError == ENOENT;
            // Without a process holding the service's name there is nobody to wait for.
            if (!mayWait || !DdeServiceIsHeld(path) || std::chrono::steady_clock::now() >= deadline) {
                // A lock still held means that the service lives but could not be reached, which
                // is Busy; otherwise there is no service.
                if (DdeServiceIsHeld(path)) {
                    m_error = "the service is busy (" + path + ": " + std::strerror(lastError) + ")";
                    return Result::Busy;
                }
                m_error = "no service at " + path + ": " + std::strerror(lastError);
                return Result::NoService;
            }
            pause(attempt);
            continue;
        }
        // Blocking again for the conversation.
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        // Nothing is said to a socket that another user's process serves:
        // whoever took the name first is not the service.
        const unsigned long self = static_cast<unsigned long>(::getuid());
        unsigned long owner = self;
        long process = 0;
        const bool known = GetSocketPeer(m_fd, owner, process);
        if (!known || owner != self) {
            m_error = known
                ? "the socket " + path + " is served by another user (uid " + std::to_string(owner)
                    + "); this client talks only to a service of its own user (uid " + std::to_string(self) + ")"
                : "the system does not say who serves the socket " + path + "; this client does not talk to it";
            ::close(m_fd);
            m_fd = -1;
            return Result::Foreign;
        }
        std::vector<std::string> answer;
        if (!Transact({"CONNECT", kDdeServiceName, topic}, answer)) {
            // Transact has already closed the socket when it fails, so nothing more is sent and
            // its error text stays.
            Disconnect();
            return Result::Failed;
        }
        if (answer[0] == "OK")
            return Result::Ok;
        ::close(m_fd);
        m_fd = -1;
        // Bytes left over from this try must not be read as the answer to the next one.
        m_buffer.clear();
        if (answer[0] == "BUSY") {
            if (std::chrono::steady_clock::now() < deadline) {
                // A busy answer shares the deadline and the growing pauses of the failed connects.
                pause(attempt);
                continue;
            }
            m_error = "the service is busy: it holds another program's conversation";
            return Result::Busy;
        }
        m_error = answer[0] == "REFUSED" ? "the service refused the conversation (no such service or topic)"
                                         : "unexpected answer " + answer[0];
        return answer[0] == "REFUSED" ? Result::Refused : Result::Failed;
    }
}

bool CDdeClient::Transact(const std::vector<std::string>& request, std::vector<std::string>& answer)
{
    if (m_fd < 0) {
        m_error = "not connected";
        return false;
    }
    std::string line;
    // One request waits for its one answer line, so answers need no number to be matched. After a
    // failure the two sides may be out of step, so the conversation is ended rather than resumed.
    if (!WriteSocketAll(m_fd, JoinFields(request)) || !ReadSocketLine(m_fd, m_buffer, line)) {
        m_error = "the service closed the conversation";
        ::close(m_fd);
        m_fd = -1;
        m_buffer.clear();
        return false;
    }
    answer = SplitFields(line);
    // Still returns true: the result says that an answer arrived, not that the service agreed, so
    // callers have to look at the first field.
    if (answer[0] == "ERROR")
        m_error = answer.size() > 1 ? answer[1] : "error";
    return true;
}

bool CDdeClient::Acknowledged(const std::vector<std::string>& answer)
{
    if (answer[0] == "ACK")
        return true;
    if (answer[0] == "NACK")
        m_error = answer.size() > 1 && !answer[1].empty() ? answer[1] : "not processed";
    // An ERROR answer also ends here and keeps the text that Transact stored.
    return false;
}

bool CDdeClient::Execute(const std::string& command)
{
    m_error.clear();
    std::vector<std::string> answer;
    return Transact({"EXECUTE", command}, answer) && Acknowledged(answer);
}

bool CDdeClient::Poke(const std::string& item, const std::string& value, unsigned format)
{
    m_error.clear();
    std::vector<std::string> answer;
    // The value travels in the bytes of its format, end mark included; the field escapes carry its
    // zero bytes through the line.
    return Transact({"POKE", item, std::to_string(format), MakeDdeData(value, format)}, answer) && Acknowledged(answer);
}

bool CDdeClient::Request(const std::string& item, unsigned format, std::string& data)
{
    // Emptied first, so a failed request leaves no earlier data with the caller.
    data.clear();
    std::vector<std::string> answer;
    if (!Transact({"REQUEST", item, std::to_string(format)}, answer) || answer[0] != "DATA" || answer.size() < 2)
        return false;
    // These are the raw bytes of the format asked for; ReadDdeData turns them into text.
    data = answer[1];
    return true;
}

void CDdeClient::Disconnect()
{
    // Makes a repeated call, or one after a broken conversation, do nothing.
    if (m_fd < 0)
        return;
    std::string line;
    // Waits for one line or the end of the stream before closing; what the line says is not looked
    // at.
    if (WriteSocketAll(m_fd, JoinFields({"DISCONNECT"})))
        ReadSocketLine(m_fd, m_buffer, line);
    ::close(m_fd);
    m_fd = -1;
    m_buffer.clear();
}
