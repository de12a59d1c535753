#pragma once
// A small HTTP/1.1 exchange over a socket of its own, for the update check: the framework's
// sockets wait in one piece for a connection and its request head ends in one line break too
// many, so the check opens, writes and reads its connection itself. Every wait polls in short
// slices against a stop condition, so a cancelled exchange frees its thread at once (only a
// name lookup runs to its end). Any thread; one connection per thread.

#include <juce_core/juce_core.h>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace http_connection
{
constexpr int readChunk = 4096;
// Waits on the network poll in slices this long, so a cancelled exchange frees its thread within
// one.
constexpr int pollSliceMs = 20;

// Where the socket connects: the proxy of http_proxy when one is set (as the framework's own
// connection does), else the URL's host.
inline bool connectionTarget(const juce::URL& url, juce::String& host, int& port, bool& viaProxy)
{
    const auto proxy = juce::String::fromUTF8(std::getenv("http_proxy"));
    viaProxy = proxy.startsWithIgnoreCase("http://");
    const juce::URL target = viaProxy ? juce::URL(proxy) : url;
    host = target.getDomain();
    port = target.getPort() > 0 ? target.getPort() : 80;
    return host.isNotEmpty();
}

// A TCP connection whose waits poll in short slices and end as soon as shouldStop says so: the
// framework's sockets wait in one piece for a connection, so a check could not be cancelled
// while it connects (a server whose queue is full leaves it waiting the whole time-out).
class CONNECTION
{
  public:
    using CLOCK = std::chrono::steady_clock;
    enum class WAIT
    {
        ready,
        stopped,
        timedOut,
        failed
    };

    explicit CONNECTION(std::function<bool()> stopWhen) : shouldStop(std::move(stopWhen)) {}
    ~CONNECTION() { close(); }
    CONNECTION(const CONNECTION&) = delete;
    CONNECTION& operator=(const CONNECTION&) = delete;

    // Connects to host:port within timeoutMs (the name lookup itself is not cancellable);
    // false with the reason in why.
    bool open(const juce::String& host, int port, int timeoutMs, juce::String& why)
    {
        close();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.toRawUTF8(), juce::String(port).toRawUTF8(), &hints, &found) != 0 ||
            found == nullptr)
        {
            why = "could not find " + host;
            return false;
        }
        const auto until = CLOCK::now() + std::chrono::milliseconds(timeoutMs);
        auto outcome = WAIT::failed;
        for (auto* a = found; a != nullptr && outcome != WAIT::ready && outcome != WAIT::stopped;
             a = a->ai_next)
        {
            close();
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          a->ai_protocol);
            if (fd < 0)
                continue;
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
                outcome = WAIT::ready;
            else if (errno == EINPROGRESS)
            {
                outcome = waitFor(POLLOUT, until);
                int error = 0;
                socklen_t size = sizeof(error);
                if (outcome == WAIT::ready &&
                    (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0))
                    outcome = WAIT::failed;
            }
            else
                outcome = WAIT::failed;
        }
        ::freeaddrinfo(found);
        if (outcome == WAIT::ready)
            return true;
        close();
        why = outcome == WAIT::stopped ? juce::String("cancelled")
                                       : "could not connect to " + host + ":" + juce::String(port);
        return false;
    }

    // Sends all of data, each wait at most timeoutMs.
    bool sendAll(const std::string& data, int timeoutMs, juce::String& why)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += (size_t)n;
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                const auto outcome =
                    waitFor(POLLOUT, CLOCK::now() + std::chrono::milliseconds(timeoutMs));
                if (outcome != WAIT::ready)
                {
                    why = describe(outcome, "no room to send the request");
                    return false;
                }
            }
            else
            {
                why = "the connection broke while sending";
                return false;
            }
        }
        return true;
    }

    // Receives up to size bytes, waiting at most timeoutMs for the first: the count, 0 at the
    // end of the stream, -1 when none came (why says why).
    int receive(char* dest, size_t size, int timeoutMs, juce::String& why)
    {
        const auto until = CLOCK::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            const auto n = ::recv(fd, dest, size, 0);
            if (n >= 0)
                return (int)n;
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
            {
                why = "the connection broke";
                return -1;
            }
            const auto outcome = waitFor(POLLIN, until);
            if (outcome != WAIT::ready)
            {
                why = describe(outcome,
                               "no answer within " + juce::String(timeoutMs / 1000.0) + " s");
                return -1;
            }
        }
    }

    // Waits until the socket is ready for events, the time is up or shouldStop says so.
    WAIT waitFor(short events, CLOCK::time_point until)
    {
        for (;;)
        {
            if (shouldStop())
                return WAIT::stopped;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - CLOCK::now()).count();
            if (left <= 0)
                return WAIT::timedOut;
            pollfd waiting{fd, events, 0};
            const int ready = ::poll(&waiting, 1, (int)std::min<long long>(left, pollSliceMs));
            // An error or hang-up counts as ready: the call that follows reports it.
            if (ready > 0)
                return WAIT::ready;
            if (ready < 0 && errno != EINTR)
                return WAIT::failed;
        }
    }

  private:
    static juce::String describe(WAIT outcome, const juce::String& timedOut)
    {
        return outcome == WAIT::stopped    ? juce::String("cancelled")
               : outcome == WAIT::timedOut ? timedOut
                                           : juce::String("the connection broke");
    }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    std::function<bool()> shouldStop;
};

// Reads a reply off a connection: its head, then its body by its length, in chunks or to the
// end of the stream. Each wait is at most timeoutMs.
class REPLY_READER
{
  public:
    REPLY_READER(CONNECTION& from, int waitMs) : connection(from), timeoutMs(waitMs) {}

    struct HEAD
    {
        int status = 0;
        juce::int64 length = -1;
        bool chunked = false;
        juce::String location;
    };

    // The status line and the headers that matter here; false for anything but an http head.
    bool readHead(HEAD& head)
    {
        size_t end = std::string::npos, endLength = 0;
        while (end == std::string::npos)
        {
            for (const char* blank : {"\r\n\r\n", "\n\n"})
            {
                const auto at = pending.find(blank);
                if (at < end)
                {
                    end = at;
                    endLength = std::strlen(blank);
                }
            }
            if (end != std::string::npos)
                break;
            if (pending.size() > maxHeadBytes)
                return fail("the reply's head is too long");
            if (!more())
                return fail(pending.empty() ? "no reply" : "the reply's head was cut short");
        }
        const auto lines =
            juce::StringArray::fromLines(juce::String::fromUTF8(pending.data(), (int)end));
        pending.erase(0, end + endLength);
        if (!lines[0].startsWithIgnoreCase("HTTP/"))
            return fail("not an http reply");
        head.status =
            lines[0].fromFirstOccurrenceOf(" ", false, false).substring(0, 3).getIntValue();
        for (int i = 1; i < lines.size(); ++i)
        {
            const auto name = lines[i].upToFirstOccurrenceOf(":", false, false).trim();
            const auto value = lines[i].fromFirstOccurrenceOf(":", false, false).trim();
            if (name.equalsIgnoreCase("Content-Length"))
            {
                if (value.isEmpty() || !value.containsOnly("0123456789") || value.length() > 18)
                    return fail("the reply's length is not a number");
                head.length = value.getLargeIntValue();
            }
            else if (name.equalsIgnoreCase("Transfer-Encoding"))
                head.chunked = value.containsIgnoreCase("chunked");
            else if (name.equalsIgnoreCase("Location"))
                head.location = value;
        }
        return true;
    }

    // The body that follows head, at most maxBytes; false when it is longer or incomplete.
    bool readBody(const HEAD& head, size_t maxBytes, std::string& body)
    {
        if (head.chunked)
        {
            for (;;)
            {
                std::string line;
                if (!readLine(line))
                    return false;
                const auto size =
                    juce::String(line).upToFirstOccurrenceOf(";", false, false).trim();
                if (size.isEmpty() || !size.containsOnly("0123456789abcdefABCDEF") ||
                    size.length() > 15)
                    return fail("a chunk's size is not a number");
                const auto chunk = (size_t)size.getHexValue64();
                if (chunk == 0)
                    return true;
                if (body.size() + chunk > maxBytes)
                    return fail(tooLong);
                if (!readExactly(chunk, body) || !readLine(line) || !line.empty())
                    return fail("the reply was cut short");
            }
        }
        if (head.length >= 0)
        {
            if ((juce::uint64)head.length > maxBytes)
                return fail(tooLong);
            return readExactly((size_t)head.length, body) || fail("the reply was cut short");
        }
        for (;;)
        {
            body += pending;
            pending.clear();
            if (body.size() > maxBytes)
                return fail(tooLong);
            if (!more())
                return ended;
        }
    }

    juce::String why;

  private:
    static constexpr size_t maxHeadBytes = 32 * 1024;
    static constexpr size_t maxLineBytes = 1024;
    static constexpr const char* tooLong = "the reply is too long";

    bool fail(const juce::String& reason)
    {
        if (why.isEmpty())
            why = reason;
        return false;
    }

    // Adds what arrives next to pending; false at the end of the stream or on failure.
    bool more()
    {
        char buffer[readChunk];
        const int got = connection.receive(buffer, sizeof(buffer), timeoutMs, why);
        if (got <= 0)
        {
            ended = got == 0;
            return false;
        }
        pending.append(buffer, (size_t)got);
        return true;
    }

    bool readExactly(size_t count, std::string& to)
    {
        while (pending.size() < count)
            if (!more())
                return false;
        to.append(pending, 0, count);
        pending.erase(0, count);
        return true;
    }

    bool readLine(std::string& line)
    {
        for (;;)
        {
            const auto at = pending.find('\n');
            if (at != std::string::npos)
            {
                line = pending.substr(0, at > 0 && pending[at - 1] == '\r' ? at - 1 : at);
                pending.erase(0, at + 1);
                return true;
            }
            if (pending.size() > maxLineBytes)
                return fail("a line of the reply is too long");
            if (!more())
                return fail("the reply was cut short");
        }
    }

    CONNECTION& connection;
    const int timeoutMs;
    std::string pending;
    bool ended = false;
};

// The request's text. The body is written out by us: the framework's request head ends in one
// line break too many, so a server that reads the announced length takes that line break for
// the body's start and cuts off its end.
inline std::string requestText(const juce::URL& target, bool viaProxy, bool withQuery, bool post,
                               const juce::String& body, const juce::String& userAgent)
{
    const int port = target.getPort();
    const auto host = target.getDomain() + (port > 0 && port != 80 ? ":" + juce::String(port) : "");
    const auto path = viaProxy ? target.toString(withQuery) : "/" + target.getSubPath(withQuery);
    auto text = juce::String(post ? "POST " : "GET ") + path + " HTTP/1.1\r\n" + "Host: " + host +
                "\r\nUser-Agent: " + userAgent + "\r\nConnection: close\r\n";
    if (post)
        text << "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
             << (int)body.getNumBytesAsUTF8() << "\r\n";
    text << "\r\n" << body;
    return text.toStdString();
}

// Where a redirection leads: an http URL, or a path on the same server; nothing for the rest.
inline std::optional<juce::URL> redirectTarget(const juce::URL& from, const juce::String& location)
{
    if (location.startsWithIgnoreCase("http://"))
        return juce::URL(location);
    if (location.startsWithChar('/') && !location.startsWith("//"))
    {
        const int port = from.getPort();
        return juce::URL("http://" + from.getDomain() + (port > 0 ? ":" + juce::String(port) : "") +
                         location);
    }
    return std::nullopt;
}
} // namespace http_connection
