#pragma once
// The wire of the "Zentrafel" scripting service: a local (AF_UNIX) stream
// socket in a folder that only its user may enter, and a line protocol of
// our own. Both ends check who is at the other end: the server talks only to
// its own user's programs, and a client only to a server of its own user.
//
// Each request and each answer is one line ending in "\n"; its fields are
// separated by tabs, and inside a field "\\", "\t", "\n", "\r" and "\0" stand
// for a backslash, a tab, a line feed, a carriage return and a NUL byte.
//
//   CONNECT <service> <topic>      -> OK | REFUSED | BUSY
//   EXECUTE <command>              -> ACK | NACK [<reason>]
//   POKE <item> <format> <data>    -> ACK | NACK [<reason>]
//   REQUEST <item> <format>        -> DATA <bytes> | NODATA
//   DISCONNECT                     -> BYE (the server then closes)
// REFUSED: no such service or topic; BUSY: the service holds another
// program's conversation (ask again later). A NACK may carry the reason the
// program gave. A request before CONNECT, or one the server does not know, gets
// "ERROR <text>". Formats are the clipboard numbers: 1 text, 13 Unicode text
// (UTF-16, little-endian). The data of POKE and DATA are the bytes of the
// data handle as they are: text with its NUL, Unicode text with its NUL
// character.
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* kDdeServiceName = "Zentrafel";
constexpr unsigned CF_TEXT = 1;
constexpr unsigned CF_UNICODETEXT = 13;

// The folder of the service's socket: $XDG_RUNTIME_DIR, else
// "<temporary folder>/zentrafel-<uid>" (the temporary folder is shared by
// every user, so the socket gets a folder of its own there).
std::string DdeSocketFolder();
// DdeSocketFolder() + "/zentrafel-<uid>.sock".
std::string DdeSocketPath();
// Makes the folder when it is missing (mode 0700) and checks it: a folder
// (not a link to one) owned by this user that no other user may enter or
// change. Empty when it is fit for the socket, else why it is not.
std::string PrepareDdeSocketFolder(const std::string& folder);
// The user and the process at the other end of a connected local socket (for
// a client: the process that made the server's socket listen); false when
// the system does not say.
bool GetSocketPeer(int fd, unsigned long& uid, long& pid);
// True while a running service holds the name of the socket (the default
// path when empty): its lock beside the socket is taken.
bool DdeServiceIsHeld(const std::string& socketPath = std::string());
// How long a client tries again to connect while the service's queue is
// full or it refuses (milliseconds).
constexpr int kDdeConnectRetryMs = 2000;
// The longest queue of pending connections the system allows a listening
// socket (net.core.somaxconn; SOMAXCONN when it cannot be read).
int SystemListenBacklog();

// Field escaping and line splitting.
std::string EscapeField(const std::string& bytes);
std::string UnescapeField(const std::string& text);
std::string JoinFields(const std::vector<std::string>& fields);
std::vector<std::string> SplitFields(const std::string& line);

// The format's number from its name ("TEXT", "UNICODETEXT", or a number);
// 0 when unknown.
unsigned DdeFormatFromName(const std::string& name);

// Text (UTF-8, the program's own code page) and UTF-16LE bytes.
std::string Utf8ToUtf16Le(const std::string& text);
std::string Utf16LeToUtf8(const std::string& bytes);

// The bytes of a data handle in the format: the text and its NUL (text), or
// the text converted with its NUL character (Unicode text); empty for any
// other format.
std::string MakeDdeData(const std::string& text, unsigned format);
// The text of a data handle: up to the first NUL (or character NUL) or the
// end; Unicode text is converted first.
std::string ReadDdeData(const std::string& bytes, unsigned format);

// Reads one line from the socket (without its "\n"); false at the end of the
// stream or on an error. buffer keeps what was read past the line.
bool ReadSocketLine(int fd, std::string& buffer, std::string& line);
bool WriteSocketAll(int fd, const std::string& bytes);

// A client's conversation with the service.
class CDdeClient {
public:
    CDdeClient() = default;
    ~CDdeClient();
    CDdeClient(const CDdeClient&) = delete;
    CDdeClient& operator=(const CDdeClient&) = delete;

    // Busy: a running service holds the name but took no connection, or
    // held another program's conversation, for kDdeConnectRetryMs;
    // NoService: no process answers to the name; Foreign: the socket is
    // served by another user's process (this client does not talk to it).
    enum class Result { Ok, Refused, NoService, Busy, Foreign, Failed };
    // Connects to the service's socket (the default path when empty) and asks
    // for the topic.
    Result Connect(const std::string& topic, const std::string& socketPath = std::string());
    bool IsConnected() const { return m_fd >= 0; }
    // True when the server acknowledged; otherwise GetError() says why,
    // with the reason the program gave when it gave one.
    bool Execute(const std::string& command);
    bool Poke(const std::string& item, const std::string& value, unsigned format = CF_TEXT);
    // The data handle's bytes; false when the server gave no data.
    bool Request(const std::string& item, unsigned format, std::string& data);
    void Disconnect();
    // The last error in words (empty when none).
    const std::string& GetError() const { return m_error; }

private:
    bool Transact(const std::vector<std::string>& request, std::vector<std::string>& answer);
    // True for ACK; a NACK's reason becomes the error.
    bool Acknowledged(const std::vector<std::string>& answer);

    int m_fd = -1;
    std::string m_buffer;
    std::string m_error;
};
