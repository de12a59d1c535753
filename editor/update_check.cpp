/*
 * Fetches the newest build number and the change log over plain http on a socket of its own, then
 * turns the reply into the text and buttons of an alert window. checkForUpdates and showChangeLog
 * start a WEB_FETCH through startFetch. Its worker thread runs exchange, which opens a CONNECTION,
 * sends the request text, reads the head and body with REPLY_READER and follows up to three
 * redirections. A watchdog thread sets the cancelled flag at the deadline. Results cross to the
 * message thread through a shared DELIVERY that a cancel marks dropped, and shown windows are
 * listed per panel so closeWindowsOf can delete them.
 */
#include "editor/update_check.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace update_check
{
namespace
{
constexpr const char* connectionNote = "Connection error, check program has internet access.";
constexpr const char* buildNote = "error getting online build number";
constexpr const char* newerVerdict = "A newer version is available,\r\nDo you want to download ?";
constexpr const char* latestVerdict = "Your version is latest one :)";
// Nine decimal digits stay below the int range (999999999 fits, while ten digits could exceed
// 2147483647), so getIntValue in parseBuildNumber cannot overflow.
constexpr int maxBuildDigits = 9;
// An online build text longer than this is cut in the window.
constexpr int maxShownBuildLength = 24;
// A change log longer than this is cut in its window (the whole of it would not fit a screen).
constexpr int maxShownChangeLog = 20000;
// Bytes asked of each recv in REPLY_READER::more; the buffer lives on the worker thread's stack.
constexpr int readChunk = 4096;
// exchange follows three redirections: a fourth 3xx reply arrives with redirectsLeft at 0 and is
// reported as a failed status.
constexpr int maxRedirects = 3;
// Waits on the network poll in slices this long, so a cancelled fetch frees its thread within
// one.
constexpr int pollSliceMs = 20;

// ok stays false; status stays 0 unless a server status is known, as for a non-200 reply.
FETCH_RESULT failed(const juce::String& why, int status = 0)
{
    FETCH_RESULT r;
    r.status = status;
    r.error = why;
    return r;
}

// A thread that runs one function.
class FN_THREAD : public juce::Thread
{
  public:
    FN_THREAD(const juce::String& name, std::function<void()> toRun)
        : juce::Thread(name), body(std::move(toRun))
    {
    }
    void run() override { body(); }

  private:
    // The body captures its owner's this, so the owner must join the thread before its own members
    // go, as WEB_FETCH's destructor does.
    std::function<void()> body;
};

// Where the socket connects: the proxy of http_proxy when one is set (as the framework's own
// connection does), else the URL's host.
bool connectionTarget(const juce::URL& url, juce::String& host, int& port, bool& viaProxy)
{
    const auto proxy = juce::String::fromUTF8(std::getenv("http_proxy"));
    viaProxy = proxy.startsWithIgnoreCase("http://");
    const juce::URL target = viaProxy ? juce::URL(proxy) : url;
    host = target.getDomain();
    // Port 80 when the URL names none, since every request goes over plain http.
    port = target.getPort() > 0 ? target.getPort() : 80;
    // false for a URL without a host; exchange turns that into a failure naming the URL.
    return host.isNotEmpty();
}

// A TCP connection whose waits poll in short slices and end as soon as shouldStop says so: the
// framework's sockets wait in one piece for a connection, so a check could not be cancelled
// while it connects (a server whose queue is full leaves it waiting the whole time-out).
class CONNECTION
{
  public:
    using CLOCK = std::chrono::steady_clock;
    // ready covers any event poll reports, errors and hang-ups included; failed is a poll error
    // other than EINTR or a refused connection.
    enum class WAIT
    {
        ready,
        stopped,
        timedOut,
        failed
    };

    // stopWhen is asked before every poll slice on the waiting thread, so it must be cheap;
    // WEB_FETCH passes a read of its atomic cancelled flag.
    explicit CONNECTION(std::function<bool()> stopWhen) : shouldStop(std::move(stopWhen)) {}
    ~CONNECTION() { close(); }
    CONNECTION(const CONNECTION&) = delete;
    CONNECTION& operator=(const CONNECTION&) = delete;

    // Connects to host:port within timeoutMs (the name lookup itself is not cancellable);
    // false with the reason in why.
    bool open(const juce::String& host, int port, int timeoutMs, juce::String& why)
    {
        // Closes any earlier socket first, so a CONNECTION can be opened again.
        close();
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        // The port is passed as its decimal text, so no service-name lookup takes place.
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        if (::getaddrinfo(host.toRawUTF8(), juce::String(port).toRawUTF8(), &hints, &found) != 0 ||
            found == nullptr)
        {
            why = "could not find " + host;
            return false;
        }
        // One deadline for all addresses together: a slow first address leaves less time for the
        // next rather than a fresh timeoutMs each.
        const auto until = CLOCK::now() + std::chrono::milliseconds(timeoutMs);
        auto outcome = WAIT::failed;
        // Tries each address in turn until one connects or the check is stopped; once the deadline
        // has passed, each later address times out at its first wait.
        for (auto* a = found; a != nullptr && outcome != WAIT::ready && outcome != WAIT::stopped;
             a = a->ai_next)
        {
            close();
            // Non-blocking so connect returns at once and the wait happens in waitFor's slices;
            // close-on-exec keeps the socket out of child processes.
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                          a->ai_protocol);
            if (fd < 0)
                continue;
            if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
                outcome = WAIT::ready;
            else if (errno == EINPROGRESS)
            {
                // A non-blocking connect finishes when the socket turns writable; SO_ERROR then
                // tells whether it succeeded or was refused.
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
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, so a broken connection comes
            // back as an error instead; a partial send loops for the rest.
            const auto n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += (size_t)n;
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            {
                // Each stall gets a fresh timeoutMs, so a slow but moving send is bounded only by
                // the watchdog's deadline.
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
                // A send returning 0 or failing with any other errno ends the request.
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
        // One deadline for the whole call, so interrupted or spurious wake-ups do not extend it.
        const auto until = CLOCK::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            // The socket is non-blocking, so recv returns at once: data, 0 once the peer has
            // closed, or EAGAIN when nothing has come yet.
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
            // Checked before each slice, so a cancel is seen within about pollSliceMs.
            if (shouldStop())
                return WAIT::stopped;
            // With 45 ms left the slices are 20, 20 and then about 5 ms, after which left reaches
            // 0 and the wait times out.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - CLOCK::now()).count();
            if (left <= 0)
                return WAIT::timedOut;
            pollfd waiting{fd, events, 0};
            const int ready = ::poll(&waiting, 1, (int)std::min<long long>(left, pollSliceMs));
            // An error or hang-up counts as ready: the call that follows reports it.
            if (ready > 0)
                return WAIT::ready;
            // EINTR, or a slice that ran out with nothing ready, loops into another slice.
            if (ready < 0 && errno != EINTR)
                return WAIT::failed;
        }
    }

  private:
    // timedOut supplies the caller's own wording for a time-out; failed always reads as a broken
    // connection.
    static juce::String describe(WAIT outcome, const juce::String& timedOut)
    {
        return outcome == WAIT::stopped    ? juce::String("cancelled")
               : outcome == WAIT::timedOut ? timedOut
                                           : juce::String("the connection broke");
    }

    // Safe to call twice: fd becomes -1, which later calls skip.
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
    // Holds the connection by reference, so it must outlive the reader; exchange declares the
    // connection first on its stack.
    REPLY_READER(CONNECTION& from, int waitMs) : connection(from), timeoutMs(waitMs) {}

    // length -1 means no Content-Length header; status 0 means an unreadable status line.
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
        // end is the earliest blank line of either form, so a head with bare \n line ends is read
        // too; endLength is how many bytes that blank line takes.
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
            // Checked only while no blank line has been found, so a head may pass 32 KiB by at
            // most one read before it is refused.
            if (pending.size() > maxHeadBytes)
                return fail("the reply's head is too long");
            // When receive already put the connection's own failure in why, fail keeps that reason
            // and drops this one.
            if (!more())
                return fail(pending.empty() ? "no reply" : "the reply's head was cut short");
        }
        const auto lines =
            juce::StringArray::fromLines(juce::String::fromUTF8(pending.data(), (int)end));
        // Bytes after the blank line stay in pending as the start of the body.
        pending.erase(0, end + endLength);
        if (!lines[0].startsWithIgnoreCase("HTTP/"))
            return fail("not an http reply");
        // The three characters after the first space: "HTTP/1.1 404 Not Found" gives 404; anything
        // unreadable gives 0, which exchange treats as a non-200 failure.
        head.status =
            lines[0].fromFirstOccurrenceOf(" ", false, false).substring(0, 3).getIntValue();
        for (int i = 1; i < lines.size(); ++i)
        {
            const auto name = lines[i].upToFirstOccurrenceOf(":", false, false).trim();
            const auto value = lines[i].fromFirstOccurrenceOf(":", false, false).trim();
            if (name.equalsIgnoreCase("Content-Length"))
            {
                // At most 18 digits keeps the value within int64, so getLargeIntValue cannot
                // overflow; an empty or signed value is refused rather than read as 0.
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
        // Chunked coding wins over Content-Length when both are given.
        if (head.chunked)
        {
            for (;;)
            {
                std::string line;
                if (!readLine(line))
                    return false;
                const auto size =
                    juce::String(line).upToFirstOccurrenceOf(";", false, false).trim();
                // At most 15 hex digits keeps the size within 60 bits, so getHexValue64 reads it
                // exactly; chunk extensions after ";" were cut off above.
                if (size.isEmpty() || !size.containsOnly("0123456789abcdefABCDEF") ||
                    size.length() > 15)
                    return fail("a chunk's size is not a number");
                const auto chunk = (size_t)size.getHexValue64();
                // A zero-size chunk ends the body; any trailer lines after it stay in pending
                // unread.
                if (chunk == 0)
                    return true;
                // Checked before the chunk is read, so an oversized body is refused without
                // receiving it: with maxBytes 65536, chunks of 40000 and 30000 fail at the second.
                if (body.size() + chunk > maxBytes)
                    return fail(tooLong);
                // The data of each chunk is followed by a line break; a non-empty line there means
                // the size and the data disagree.
                if (!readExactly(chunk, body) || !readLine(line) || !line.empty())
                    return fail("the reply was cut short");
            }
        }
        if (head.length >= 0)
        {
            if ((juce::uint64)head.length > maxBytes)
                return fail(tooLong);
            // When readExactly fails, fail records the reason and still returns false.
            return readExactly((size_t)head.length, body) || fail("the reply was cut short");
        }
        // Without a length or chunking the body runs to the end of the stream, which the request's
        // Connection: close makes the server provide.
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

    // The first failure reason, for exchange to report; empty while everything has gone well.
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
            // Records whether the stop was a clean close, which a body read to the end of the
            // stream relies on.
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
        // Bytes beyond count stay in pending for the next line or chunk.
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
                // Drops the \n and a \r before it, so both \r\n and \n line ends work.
                line = pending.substr(0, at > 0 && pending[at - 1] == '\r' ? at - 1 : at);
                pending.erase(0, at + 1);
                return true;
            }
            // Bounds a chunk-size line: without a line break within about 1 KiB plus one read, the
            // reply is refused.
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
std::string requestText(const juce::URL& target, bool viaProxy, bool withQuery, bool post,
                        const juce::String& body)
{
    const int port = target.getPort();
    // getPort gives 0 when the URL names none; the port joins the Host header only when it is not
    // 80, so port 8080 gives "host:8080".
    const auto host = target.getDomain() + (port > 0 && port != 80 ? ":" + juce::String(port) : "");
    // Through a proxy the request line carries the whole URL; sent straight to the server it
    // carries only the path, with a leading slash added.
    const auto path = viaProxy ? target.toString(withQuery) : "/" + target.getSubPath(withQuery);
    // Connection: close makes the server end the stream after the reply, which lets a body without
    // a length be read to its end.
    auto text = juce::String(post ? "POST " : "GET ") + path + " HTTP/1.1\r\n" + "Host: " + host +
                "\r\nUser-Agent: Kestrun/" + ownVersion + "\r\nConnection: close\r\n";
    if (post)
        text << "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: "
             << (int)body.getNumBytesAsUTF8() << "\r\n";
    // The blank line ends the head; for a GET the body is empty.
    text << "\r\n" << body;
    return text.toStdString();
}

// Where a redirection leads: an http URL, or a path on the same server; nothing for the rest.
std::optional<juce::URL> redirectTarget(const juce::URL& from, const juce::String& location)
{
    // An https location or any other scheme gives nothing, and exchange then reports the 3xx
    // status as a failure.
    if (location.startsWithIgnoreCase("http://"))
        return juce::URL(location);
    // A location beginning with "//" names another host, so it is refused.
    if (location.startsWithChar('/') && !location.startsWith("//"))
    {
        const int port = from.getPort();
        return juce::URL("http://" + from.getDomain() + (port > 0 ? ":" + juce::String(port) : "") +
                         location);
    }
    return std::nullopt;
}

// Results reach the message thread through this, which outlives the fetch: a cancelled
// fetch's result is dropped there.
struct DELIVERY
{
    // Set by cancel; read on the worker before posting and again on the message thread before
    // onDone runs.
    std::atomic<bool> dropped{false};
    std::function<void(const FETCH_RESULT&)> onDone;
};
} // namespace

juce::String serverBase()
{
    // An unset, empty or blank variable falls back to defaultServer.
    auto base = juce::String::fromUTF8(std::getenv(serverVariable)).trim();
    if (base.isEmpty())
        base = defaultServer;
    while (base.endsWithChar('/'))
        base = base.dropLastCharacters(1);
    return base;
}

juce::URL versionUrl()
{
    return juce::URL(serverBase() + versionPath);
}

juce::URL changeLogUrl()
{
    return juce::URL(serverBase() + changeLogPath);
}

juce::URL downloadsUrl()
{
    return juce::URL(serverBase() + downloadsPath);
}

// One request on a worker thread, with a watchdog that cancels it at the deadline.
class WEB_FETCH final : public TASK
{
  public:
    // Builds both threads without starting them; start() must follow. Both lambdas capture this,
    // so the destructor joins them before members go.
    WEB_FETCH(const juce::URL& target, bool usePost, FETCH_LIMITS fetchLimits,
              std::function<void(const FETCH_RESULT&)> onDone)
        : url(target), post(usePost), limits(fetchLimits), delivery(std::make_shared<DELIVERY>()),
          worker("Kestrun update check", [this] { runWorker(); }),
          watchdog("Kestrun update deadline", [this] { runWatchdog(); })
    {
        delivery->onDone = std::move(onDone);
    }

    // Cancels first so the worker's waits and the watchdog's wait end within a slice, then joins
    // both threads without a time limit.
    ~WEB_FETCH() override
    {
        cancel();
        worker.waitForThreadToExit(-1);
        watchdog.waitForThreadToExit(-1);
    }

    void start()
    {
        worker.startThread();
        watchdog.startThread();
    }

    // Marks the delivery dropped as well as cancelling, so a result already queued for the message
    // thread is not delivered; signalling wake ends the watchdog's wait early.
    void cancel() override
    {
        delivery->dropped.store(true);
        cancelled.store(true);
        wake.signal();
    }

    bool isDone() const override { return done.load(); }

    // finished is manual-reset (constructed with true), so once signalled every later call returns
    // at once with the same result.
    FETCH_RESULT waitForResult()
    {
        finished.wait(-1);
        return result;
    }

  private:
    void runWatchdog()
    {
        // wait returns false only when the deadline passes unsignalled; cancelled then stops the
        // connection's next slice, and timedOut lets runWorker replace the "cancelled" reason with
        // a deadline message.
        if (!wake.wait(limits.deadlineMs) && !done.load())
        {
            timedOut.store(true);
            cancelled.store(true);
        }
    }

    void runWorker()
    {
        auto outcome = fetch();
        if (timedOut.load())
            outcome = failed("no complete reply within " +
                             juce::String(limits.deadlineMs / 1000.0) + " s");
        // result and done are set before finished is signalled, so waitForResult and isDone see a
        // finished result; signalling wake lets the watchdog exit without waiting out the
        // deadline.
        result = outcome;
        done.store(true);
        finished.signal();
        wake.signal();
        // onDone is null for fetchNow, which reads the result through waitForResult instead.
        if (delivery->dropped.load() || !delivery->onDone)
            return;
        // The lambda holds the DELIVERY by shared pointer, so it stays valid after the WEB_FETCH
        // is gone; dropped is checked again because a cancel may come after the call was queued.
        juce::MessageManager::callAsync(
            [keep = delivery, outcome]
            {
                if (!keep->dropped.load())
                    keep->onDone(outcome);
            });
    }

    FETCH_RESULT fetch()
    {
        // A POST carries the parameters as its body; the path it asks for goes without them.
        const auto body = post ? url.getQueryString()
                                     .fromFirstOccurrenceOf("?", false, false)
                                     .upToFirstOccurrenceOf("#", false, false)
                               : juce::String();
        return exchange(url, !post, body, maxRedirects);
    }

    // One request and its reply; a redirection repeats the request at the new place.
    FETCH_RESULT exchange(const juce::URL& target, bool withQuery, const juce::String& body,
                          int redirectsLeft)
    {
        juce::String host, why;
        int port = 0;
        bool viaProxy = false;
        if (!connectionTarget(target, host, port, viaProxy))
            return failed("no server in \"" + target.toString(false) + "\"");
        // A fresh connection for each exchange, redirections included, each stopped by the same
        // cancelled flag.
        CONNECTION connection([this] { return cancelled.load(); });
        if (!connection.open(host, port, limits.connectTimeoutMs, why))
            return failed(why);
        if (!connection.sendAll(requestText(target, viaProxy, withQuery, post, body),
                                limits.readTimeoutMs, why))
            return failed(why);

        REPLY_READER reader(connection, limits.readTimeoutMs);
        REPLY_READER::HEAD head;
        if (!reader.readHead(head))
            return failed(reader.why);
        const bool redirected = head.status == 301 || head.status == 302 || head.status == 303 ||
                                head.status == 307 || head.status == 308;
        // A redirected request keeps its method and body but always puts the query in the path; a
        // redirection without a usable Location falls to the status check and fails.
        if (redirected && redirectsLeft > 0)
            if (const auto next = redirectTarget(target, head.location))
                return exchange(*next, true, body, redirectsLeft - 1);
        if (head.status != 200)
            return failed("the server answered with status " + juce::String(head.status),
                          head.status);
        std::string text;
        // A negative maxBytes is treated as 0.
        if (!reader.readBody(head, (size_t)juce::jmax(0, limits.maxBytes), text))
            return failed(reader.why, head.status);
        FETCH_RESULT r;
        r.ok = true;
        r.status = head.status;
        r.body = juce::String::fromUTF8(text.data(), (int)text.size());
        return r;
    }

    const juce::URL url;
    const bool post;
    const FETCH_LIMITS limits;
    std::shared_ptr<DELIVERY> delivery;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false}, timedOut{false};
    // wake is auto-reset and is signalled by cancel and by the worker, each ending the watchdog's
    // wait.
    juce::WaitableEvent wake, finished{true};
    FETCH_RESULT result;
    // Declared last, so the flags and events the threads' lambdas use are constructed before the
    // threads.
    FN_THREAD worker, watchdog;
};

// The returned task owns both threads; destroying it cancels the fetch and joins them.
std::unique_ptr<TASK> startFetch(const juce::URL& url, bool post, FETCH_LIMITS limits,
                                 std::function<void(const FETCH_RESULT&)> onDone)
{
    auto fetch = std::make_unique<WEB_FETCH>(url, post, limits, std::move(onDone));
    fetch->start();
    return fetch;
}

// Passes no onDone, so nothing is posted to the message thread; leaving the scope joins both
// threads, the watchdog woken by the worker's signal.
FETCH_RESULT fetchNow(const juce::URL& url, bool post, FETCH_LIMITS limits)
{
    WEB_FETCH fetch(url, post, limits, nullptr);
    fetch.start();
    return fetch.waitForResult();
}

// "2.0.10" gives 2010, while "." gives nothing because no digits remain.
std::optional<int> parseBuildNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789."))
        return std::nullopt;
    const auto digits = trimmed.removeCharacters(".");
    if (digits.isEmpty() || digits.length() > maxBuildDigits)
        return std::nullopt;
    return digits.getIntValue();
}

std::optional<juce::String> onlineBuildText(const juce::String& body)
{
    const auto root = juce::parseXML(body);
    if (root == nullptr)
        return std::nullopt;
    // A body without a BUILD child gives "0", which judgeReply reports as an unreadable online
    // build.
    if (auto* build = root->getChildByName("BUILD"))
        return build->getAllSubText();
    return juce::String("0");
}

UPDATE_VERDICT judgeReply(const FETCH_RESULT& reply)
{
    UPDATE_VERDICT v;
    // A failed fetch and a body that is not XML both end up as the connection note, with the
    // online text left empty.
    const auto online = reply.ok ? onlineBuildText(reply.body) : std::nullopt;
    if (!online)
        v.note = connectionNote;
    else
    {
        v.onlineText = online->trim();
        const auto number = parseBuildNumber(v.onlineText);
        const auto own = parseBuildNumber(ownVersion);
        if (!number || *number == 0)
            v.note = buildNote;
        else
        {
            // When this build's own text cannot be read it counts as 0, so any positive online
            // number counts as newer.
            v.newer = own.value_or(0) < *number;
            v.verdict = v.newer ? newerVerdict : latestVerdict;
        }
    }
    auto shown = v.onlineText;
    // A 30-character online text shows as its first 24 characters and "...".
    if (shown.length() > maxShownBuildLength)
        shown = shown.substring(0, maxShownBuildLength) + "...";
    v.message = v.note + "\r\nYour build:    " + ownVersion + "\r\nOnline build: " + shown +
                "\r\n\r\n" + v.verdict;
    // The download button, bound to Return, is offered only for a newer build; change log and
    // close, bound to Escape, are always offered.
    if (v.newer)
        v.buttons.push_back(
            {"go to downloads", resultDownload, juce::KeyPress(juce::KeyPress::returnKey)});
    v.buttons.push_back({"show change log", resultChangeLog, juce::KeyPress()});
    v.buttons.push_back({"close", resultClose, juce::KeyPress(juce::KeyPress::escapeKey)});
    return v;
}

std::unique_ptr<juce::AlertWindow> makeVersionsWindow(const UPDATE_VERDICT& verdict,
                                                      juce::Component* associated)
{
    auto window = std::make_unique<juce::AlertWindow>(
        "Versions:", verdict.message, juce::MessageBoxIconType::QuestionIcon, associated);
    for (const auto& b : verdict.buttons)
        window->addButton(b.text, b.result, b.key);
    return window;
}

std::unique_ptr<juce::AlertWindow> makeChangeLogWindow(const juce::String& text,
                                                       juce::Component* associated)
{
    auto window = std::make_unique<juce::AlertWindow>(
        "Change log:", juce::String(), juce::MessageBoxIconType::InfoIcon, associated);
    window->addButton("ok", 0, juce::KeyPress(juce::KeyPress::returnKey));
    window->addTextBlock(
        text.length() > maxShownChangeLog ? text.substring(0, maxShownChangeLog) + "\n..." : text);
    return window;
}
} // namespace update_check

namespace
{
using namespace update_check;

// Looks for the editor in the panel itself or its parents; null when there is none or its
// processor is of another type.
KestrunAudioProcessor* processorOf(juce::Component& panel)
{
    auto* editor = dynamic_cast<juce::AudioProcessorEditor*>(&panel);
    if (editor == nullptr)
        editor = panel.findParentComponentOfClass<juce::AudioProcessorEditor>();
    return editor != nullptr ? dynamic_cast<KestrunAudioProcessor*>(editor->getAudioProcessor())
                             : nullptr;
}

// The windows shown for each panel, so the panel can close them when it goes.
struct SHOWN_WINDOW
{
    const juce::Component* panel;
    juce::Component::SafePointer<juce::AlertWindow> window;
};
std::vector<SHOWN_WINDOW>& shownWindows()
{
    // Function-local, so it is built on first use; it is only touched through the calls below.
    static std::vector<SHOWN_WINDOW> windows;
    return windows;
}

// Shows a window without blocking; it deletes itself when closed and calls back with the
// result code of the button that closed it.
void showAsync(const juce::Component& panel, std::unique_ptr<juce::AlertWindow> window,
               std::function<void(int)> onResult)
{
    // The window owns itself from here: the true given last to enterModalState deletes it when
    // dismissed, and the list's SafePointer then turns null.
    auto* shown = window.release();
    auto& windows = shownWindows();
    // Drops entries whose windows are already gone before adding the new one, so the list does not
    // grow with every window shown.
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](const SHOWN_WINDOW& w) { return w.window == nullptr; }),
                  windows.end());
    windows.push_back({&panel, shown});
    shown->enterModalState(true, juce::ModalCallbackFunction::create(std::move(onResult)), true);
}

void showChangeLog(juce::Component& panel)
{
    auto* p = processorOf(panel);
    // Refuses while another fetch is running, so each processor holds at most one update check or
    // change-log fetch at a time.
    if (p == nullptr || (p->updateCheck != nullptr && !p->updateCheck->isDone()))
        return;
    // The finished task is destroyed here, joining its threads, before the new one takes its
    // place.
    p->updateCheck.reset();
    juce::Component::SafePointer<juce::Component> safe(&panel);
    FETCH_LIMITS limits;
    limits.maxBytes = changeLogMaxBytes;
    p->updateCheck = startFetch(changeLogUrl(), false, limits,
                                [safe](const FETCH_RESULT& r)
                                {
                                    // The panel may have gone while the fetch ran; then nothing is
                                    // shown.
                                    if (safe == nullptr)
                                        return;
                                    // A change log that cannot be read shows an empty text.
                                    showAsync(*safe,
                                              makeChangeLogWindow(r.ok ? r.body : juce::String(),
                                                                  safe->getTopLevelComponent()),
                                              [](int) {});
                                });
}

void showVersions(juce::Component& panel, const UPDATE_VERDICT& verdict)
{
    juce::Component::SafePointer<juce::Component> safe(&panel);
    showAsync(panel, makeVersionsWindow(verdict, panel.getTopLevelComponent()),
              [safe](int result)
              {
                  // Opening the browser needs no panel; the change log does, so it is skipped once
                  // the panel has gone.
                  if (result == resultDownload)
                      downloadsUrl().launchInDefaultBrowser();
                  else if (result == resultChangeLog && safe != nullptr)
                      showChangeLog(*safe);
              });
}
} // namespace

void update_check::closeWindowsOf(const juce::Component& panel)
{
    auto& windows = shownWindows();
    // deleteAndZero deletes each live window of this panel; the list is then pruned of the nulls
    // left behind.
    for (auto& w : windows)
        if (w.panel == &panel)
            w.window.deleteAndZero();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](const SHOWN_WINDOW& w) { return w.window == nullptr; }),
                  windows.end());
}

bool checkForUpdates(juce::Component& panel, std::function<void(const UPDATE_VERDICT&)> present)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* p = processorOf(panel);
    if (p == nullptr || (p->updateCheck != nullptr && !p->updateCheck->isDone()))
        return false;
    // Any finished task is destroyed before the new one starts, as in showChangeLog.
    p->updateCheck.reset();
    juce::Component::SafePointer<juce::Component> safe(&panel);
    // The product goes as a URL parameter, which fetch moves into the POST body; {} takes the
    // default limits.
    p->updateCheck = startFetch(versionUrl().withParameter("product", productName), true, {},
                                [safe, present = std::move(present)](const FETCH_RESULT& r)
                                {
                                    if (safe == nullptr)
                                        return;
                                    const auto verdict = judgeReply(r);
                                    // A caller's present replaces the window, as tests may do;
                                    // otherwise the "Versions:" window shows the verdict.
                                    if (present)
                                        present(verdict);
                                    else
                                        showVersions(*safe, verdict);
                                });
    return true;
}
