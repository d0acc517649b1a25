// zentrafel-dde: talks to the running program's scripting service.
//
//   zentrafel-dde [--socket PATH] TOPIC execute COMMAND...
//   zentrafel-dde [--socket PATH] TOPIC poke ITEM VALUE...
//   zentrafel-dde [--socket PATH] TOPIC request ITEM [TEXT|UNICODETEXT]
//   zentrafel-dde [--socket PATH] TOPIC
//
// The last form keeps the conversation open and takes one operation a line
// from standard input ("execute ...", "poke ITEM VALUE", "request ITEM
// [FORMAT]"), answering each with a line: ACK, NACK, DATA <escaped bytes> or
// NODATA; it prints "CONNECTED" once the service has accepted it.
//
// A text request prints the text and a line break; a Unicode text request
// writes the data as it came (UTF-16, little-endian, with its NUL
// character). A command or poke the program turns down prints its reason,
// when it gave one, on standard error. Exit status: 0 done, 1 not processed
// or no data, 2 no service, the conversation was refused (no such service
// or topic) or the socket is another user's, 3 the service is busy (it runs
// but took no connection, or held another program's conversation, for two
// seconds), 64 wrong arguments.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/dde/DdeProtocol.h"

namespace {
constexpr int kNotProcessed = 1;
constexpr int kNoConversation = 2;
constexpr int kBusy = 3;
constexpr int kUsage = 64;

int Usage()
{
    std::fprintf(stderr,
        "usage: zentrafel-dde [--socket PATH] TOPIC execute COMMAND\n"
        "       zentrafel-dde [--socket PATH] TOPIC poke ITEM VALUE\n"
        "       zentrafel-dde [--socket PATH] TOPIC request ITEM [TEXT|UNICODETEXT]\n"
        "       zentrafel-dde [--socket PATH] TOPIC    (operations from standard input)\n");
    return kUsage;
}

std::string JoinWords(const std::vector<std::string>& words, std::size_t from)
{
    std::string text;
    for (std::size_t i = from; i < words.size(); ++i)
        text += (i > from ? " " : "") + words[i];
    return text;
}

std::vector<std::string> SplitBlanks(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// One operation; the words after the topic. -1: not an operation.
// The answer of an execute or a poke: ACK or NACK on standard output when
// interactive, the reason of a NACK on standard error.
int Acknowledge(const CDdeClient& client, bool ok, bool interactive)
{
    if (interactive) {
        std::printf("%s\n", ok ? "ACK" : "NACK");
        std::fflush(stdout);
    }
    if (!ok && !client.GetError().empty())
        std::fprintf(stderr, "zentrafel-dde: %s\n", client.GetError().c_str());
    return ok ? 0 : kNotProcessed;
}

int Perform(CDdeClient& client, const std::vector<std::string>& words, bool interactive)
{
    if (words.empty())
        return -1;
    const std::string& operation = words[0];
    if (operation == "execute" && words.size() >= 2)
        return Acknowledge(client, client.Execute(JoinWords(words, 1)), interactive);
    if (operation == "poke" && words.size() >= 2)
        return Acknowledge(client, client.Poke(words[1], JoinWords(words, 2)), interactive);
    if (operation == "request" && (words.size() == 2 || words.size() == 3)) {
        const unsigned format = words.size() == 3 ? DdeFormatFromName(words[2]) : CF_TEXT;
        if (format == 0)
            return -1;
        std::string data;
        const bool ok = client.Request(words[1], format, data);
        if (interactive) {
            if (ok)
                std::printf("DATA\t%s\n", EscapeField(data).c_str());
            else
                std::printf("NODATA\n");
        } else if (ok) {
            if (format == CF_TEXT)
                std::printf("%s\n", ReadDdeData(data, CF_TEXT).c_str());
            else
                std::fwrite(data.data(), 1, data.size(), stdout);
        }
        return ok ? 0 : kNotProcessed;
    }
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string socketPath;
    if (args.size() >= 2 && args[0] == "--socket") {
        socketPath = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args[0] == "--help" || args[0] == "-h")
        return Usage();
    const std::string topic = args[0];
    const std::vector<std::string> operation(args.begin() + 1, args.end());
    if (!operation.empty() && operation[0] != "execute" && operation[0] != "poke" && operation[0] != "request")
        return Usage();

    CDdeClient client;
    const CDdeClient::Result connected = client.Connect(topic, socketPath);
    if (connected != CDdeClient::Result::Ok) {
        std::fprintf(stderr, "zentrafel-dde: %s\n", client.GetError().c_str());
        return connected == CDdeClient::Result::Busy ? kBusy : kNoConversation;
    }
    if (!operation.empty()) {
        const int status = Perform(client, operation, false);
        client.Disconnect();
        return status < 0 ? Usage() : status;
    }
    std::printf("CONNECTED\n");
    std::fflush(stdout);
    std::string line;
    int status = 0;
    while (std::getline(std::cin, line)) {
        const int result = Perform(client, SplitBlanks(line), true);
        if (result < 0)
            std::printf("ERROR\tnot an operation: %s\n", line.c_str());
        if (!client.IsConnected()) {
            status = kNoConversation;
            break;
        }
        std::fflush(stdout);
    }
    client.Disconnect();
    return status;
}
