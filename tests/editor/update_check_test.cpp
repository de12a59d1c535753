// The update check against an HTTP server of its own on 127.0.0.1: the request it sends (read
// the way a server that honours the announced length reads it), a table of replies (newer,
// same, no BUILD, not XML, another status, too long, an overlong BUILD, chunked, without a
// length, not http, redirected, refused, never answered, cut short) through to the verdict, the
// build-number rule, and closing the panel or deleting the processor while a check waits for an
// answer or for its connection.

#include "editor/update_check.h"
#include "support/editor_fixture.h"
#include "tools/host/message_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace
{
using namespace update_check;

// A request as a server reads it: the head up to the blank line, then exactly the number of
// bytes the head announces as its body; whatever follows is kept apart.
struct RECEIVED_REQUEST
{
    // head is everything before the first blank line, without it; body is the number of bytes the
    // head's Content-Length gives, or none if the head has no such header; extra is whatever
    // arrived past that body, which the request test expects to be empty.
    juce::String head, body, extra;
};

// Answers each connection with one canned reply (or holds it open unanswered until stopped).
class TEST_SERVER : public juce::Thread
{
  public:
    // The listener is bound before the thread starts, so port and base() are valid as soon as
    // construction ends; listening records whether binding worked, and the tests assert on it
    // before relying on the server.
    TEST_SERVER() : juce::Thread("test http server")
    {
        // Port 0 lets the system choose a free port, read back on the next line, so two servers at
        // once (server and elsewhere in the reply table) never collide.
        listening = socket.createListener(0, "127.0.0.1");
        port = socket.getBoundPort();
        startThread();
    }
    ~TEST_SERVER() override
    {
        // The exit flag is raised before the socket closes: closing makes waitForNextConnection
        // return null, and the flag also ends the hold-open loop, so stopThread normally returns
        // long before its 5 s limit.
        signalThreadShouldExit();
        socket.close();
        stopThread(5000);
    }

    // Connections are served one after another on this thread: read the request, store it, count
    // it, then either write the canned reply or hold the connection open; the client socket closes
    // when its unique_ptr goes at the end of each pass.
    void run() override
    {
        while (!threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client(socket.waitForNextConnection());
            // A null client means the listener was closed by the destructor, so the thread ends.
            if (client == nullptr)
                return;
            {
                // The read happens outside the lock, so a test calling lastRequest() is never held
                // up for the seconds readRequest may wait.
                const auto request = readRequest(*client);
                const juce::ScopedLock lock(requestLock);
                lastRequest_ = request;
            }
            // Counted only after the request is read and stored, so requests > 0 means the check
            // has already sent its request and is now waiting for the reply.
            ++requests;
            // The request is stored before the reply is written, so once a fetch has its reply,
            // lastRequest() already returns that fetch's request.
            if (answer)
            {
                const auto reply = reply_.toStdString();
                client->write(reply.data(), (int)reply.size());
            }
            else
                while (!threadShouldExit() && client->waitUntilReady(true, 20) >= 0)
                {
                    // With no reply, the connection stays open while the thread runs and the
                    // socket reports no error; input is drained a byte at a time, and a ready
                    // socket that reads nothing means the client hung up, which frees the thread
                    // for the next connection.
                    char c;
                    if (client->waitUntilReady(true, 0) == 1 && client->read(&c, 1, false) <= 0)
                        break;
                }
        }
    }

    // Reads until the head is complete and then until the announced body is in; it gives up after
    // 200 waits of 20 ms each, about 4 s.
    static RECEIVED_REQUEST readRequest(juce::StreamingSocket& client)
    {
        std::string in;
        char buffer[1024];
        for (int tries = 0; tries < 200; ++tries)
        {
            if (client.waitUntilReady(true, 20) != 1)
                continue;
            const int got = client.read(buffer, sizeof(buffer), false);
            if (got <= 0)
                break;
            in.append(buffer, (size_t)got);
            const auto end = in.find("\r\n\r\n");
            if (end == std::string::npos)
                continue;
            const auto head = juce::String(in.substr(0, end));
            // The header name is matched ignoring case; with no such header the rest is empty,
            // getIntValue gives 0 and the body is empty, and a negative length is clamped to 0 by
            // jmax.
            const auto lengthLine = head.fromFirstOccurrenceOf("Content-Length:", false, true);
            const auto length = (size_t)juce::jmax(0, lengthLine.getIntValue());
            // The 4 skips the CRLF CRLF itself: for "POST / HTTP/1.1\r\nContent-Length:
            // 3\r\n\r\nabc", the body is the 3 bytes "abc" right after it.
            const auto bodyStart = end + 4;
            if (in.size() < bodyStart + length)
                continue;
            // Bytes sent beyond the body arrive with it (one request, written at once).
            if (client.waitUntilReady(true, 20) == 1)
            {
                // Only this one more read of up to 1024 bytes is tried; bytes beyond the body that
                // came in the earlier reads are already in `in` and land in extra too.
                const int more = client.read(buffer, sizeof(buffer), false);
                if (more > 0)
                    in.append(buffer, (size_t)more);
            }
            return {head, juce::String(in.substr(bodyStart, length)),
                    juce::String(in.substr(bodyStart + length))};
        }
        // On time-out or a connection closed before the request completed, everything received is
        // returned as the head with empty body and extra.
        return {juce::String(in), {}, {}};
    }

    // Content-Length counts the body's UTF-8 bytes, not its characters, so the announced length
    // matches what is sent; the reason phrase is arbitrary, and Connection: close marks the end of
    // the exchange.
    void setReply(int status, const juce::String& body)
    {
        reply_ = "HTTP/1.1 " + juce::String(status) + " X\r\nContent-Type: text/xml\r\n" +
                 "Content-Length: " + juce::String(body.getNumBytesAsUTF8()) +
                 "\r\nConnection: close\r\n\r\n" + body;
        answer = true;
    }
    // Sent byte for byte, for replies setReply cannot form: chunked, cut short, without a length,
    // not HTTP, redirects.
    void setRaw(const juce::String& raw)
    {
        reply_ = raw;
        answer = true;
    }
    // Read after each request is stored, so it applies to the next connection's reply.
    void neverAnswer() { answer = false; }
    // Without a trailing slash; the URL helpers append their own paths.
    juce::String base() const { return "http://127.0.0.1:" + juce::String(port); }
    RECEIVED_REQUEST lastRequest() const
    {
        const juce::ScopedLock lock(requestLock);
        return lastRequest_;
    }

    juce::StreamingSocket socket;
    bool listening = false;
    int port = 0;
    // Atomic because the server thread counts while a test thread reads it in checkIsWaiting.
    std::atomic<int> requests{0};

  private:
    // Guards lastRequest_, which the server thread writes and test threads read.
    juce::CriticalSection requestLock;
    RECEIVED_REQUEST lastRequest_;
    juce::String reply_;
    std::atomic<bool> answer{true};
};

// A port on which nothing listens.
int closedPort()
{
    // A port just released by a listener that bound to port 0; with nothing listening there, the
    // check's connection is refused at once.
    juce::StreamingSocket s;
    s.createListener(0, "127.0.0.1");
    const int port = s.getBoundPort();
    s.close();
    return port;
}

// A listener that never accepts, its queue filled: the kernel drops further connection requests
// unanswered, so a connection to it hangs until the connecting side gives up.
class FULL_LISTENER
{
  public:
    // On any failure the constructor returns early with full still false, which the panel test
    // asserts on before using the listener.
    FULL_LISTENER()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // The port is left 0 so bind picks one; getsockname then writes the chosen port back into
        // address, which becomes the target every filler connects to.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (listener < 0 || ::bind(listener, (sockaddr*)&address, size) != 0 ||
            ::listen(listener, 0) != 0 || ::getsockname(listener, (sockaddr*)&address, &size) != 0)
            return;
        // From here on address holds the listener's own address and port, read back by
        // getsockname.
        port = ntohs(address.sin_port);
        // Connect until one connection stays unanswered: the queue is full from then on.
        for (int i = 0; i < 8 && !full; ++i)
        {
            // Non-blocking, so connect returns at once and the handshake's outcome is observed
            // through poll instead of blocking here.
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            fillers.push_back(filler);
            ::connect(filler, (sockaddr*)&address, size);
            // Writable within 200 ms means the kernel completed the handshake and queued the
            // connection; no event means it went unanswered, so the queue is full; at most 8
            // fillers are tried.
            pollfd wait{filler, POLLOUT, 0};
            full = ::poll(&wait, 1, 200) == 0;
        }
    }
    ~FULL_LISTENER()
    {
        for (const int filler : fillers)
            ::close(filler);
        if (listener >= 0)
            ::close(listener);
    }
    juce::String base() const { return "http://127.0.0.1:" + juce::String(port); }

    // Stays false if socket, bind, listen or getsockname failed, or if all 8 fillers were accepted
    // into the queue.
    bool full = false;

  private:
    int listener = -1, port = 0;
    std::vector<int> fillers;
};

// Points the update server at base for one scope.
struct SERVER_OVERRIDE
{
    // setenv with overwrite 1 replaces any value already set; the destructor removes the variable,
    // so after the scope serverBase() returns defaultServer again, as the endpoint test checks.
    explicit SERVER_OVERRIDE(const juce::String& base)
    {
        ::setenv(serverVariable, base.toRawUTF8(), 1);
    }
    ~SERVER_OVERRIDE() { ::unsetenv(serverVariable); }
};

// Short limits keep each table row well under the 3000 ms the test allows; maxBytes 4096 is below
// the "over the cap" reply, whose padding alone is 1000 × 8 = 8000 bytes.
FETCH_LIMITS quickLimits()
{
    FETCH_LIMITS limits;
    limits.connectTimeoutMs = 1000;
    limits.readTimeoutMs = 400;
    limits.deadlineMs = 800;
    limits.maxBytes = 4096;
    return limits;
}

juce::String buildReply(const juce::String& build)
{
    return "<?xml version=\"1.0\"?><VERSION><NAME>kestrun</NAME><BUILD>" + build +
           "</BUILD></VERSION>";
}

// Each button as "text=result", for example "close=0", so a whole button list compares as one
// vector.
std::vector<juce::String> buttonTexts(const UPDATE_VERDICT& v)
{
    std::vector<juce::String> texts;
    for (const auto& b : v.buttons)
        texts.push_back(b.text + "=" + juce::String(b.result));
    return texts;
}
} // namespace

TEST(UpdateCheck, BuildNumbersAreDigitsAndDotsOfAtMostNineDigits)
{
    struct Row
    {
        const char* text;
        std::optional<int> number;
    };
    // Dots are dropped and the digits read as one number, "1.1.04" giving 1104 and "1.2" giving
    // 12; surrounding whitespace is trimmed; nine digits are the most accepted, so "1234567890"
    // fails, as do text with no digit, a letter, or a sign.
    const Row rows[] = {{"1.1.04", 1104},
                        {" 1.1.05\n", 1105},
                        {"1.2", 12},
                        {"0", 0},
                        {"", std::nullopt},
                        {"1.1.x", std::nullopt},
                        {"-5", std::nullopt},
                        {"123456789", 123456789},
                        {"1234567890", std::nullopt},
                        {"99999999999999999999", std::nullopt},
                        {"...", std::nullopt}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(parseBuildNumber(row.text), row.number);
    }
}

TEST(UpdateCheck, EndpointIsPlainHttpAndTheEnvironmentOverridesIt)
{
    EXPECT_TRUE(juce::String(defaultServer).startsWith("http://"));
    {
        const SERVER_OVERRIDE local("http://127.0.0.1:9/");
        EXPECT_EQ(versionUrl().toString(false), "http://127.0.0.1:9/tarvok/public/version.php");
        EXPECT_EQ(changeLogUrl().toString(false),
                  "http://127.0.0.1:9/tarvok/public/kestrun_pro_change_log.txt");
        EXPECT_EQ(downloadsUrl().toString(false), "http://127.0.0.1:9/tarvok-user-area/");
    }
    // The override is out of scope here, so the variable is unset and the default server returns.
    EXPECT_EQ(serverBase(), defaultServer);
}

TEST(UpdateCheck, RepliesGiveNoteVerdictAndButtons)
{
    TEST_SERVER server, elsewhere;
    ASSERT_TRUE(server.listening);
    ASSERT_TRUE(elsewhere.listening);
    // Target of the "redirected elsewhere" row: its build 1.1.06 in the verdict shows the fetch
    // followed the redirect to another host and port.
    elsewhere.setReply(200, buildReply("1.1.06"));
    const juce::String connection = "Connection error, check program has internet access.";
    const juce::String noBuild = "error getting online build number";
    // The download button appears only when the online build is newer than the local 1.1.04.
    const std::vector<juce::String> withDownload{"go to downloads=1", "show change log=2",
                                                 "close=0"};
    const std::vector<juce::String> plain{"show change log=2", "close=0"};

    struct Row
    {
        const char* name;
        std::function<void()> serve;
        bool refused;
        juce::String note, online;
        bool newer;
        std::vector<juce::String> buttons;
    };
    // Build 1.1.05 would count as newer, so its verdict's connection note shows the reply was
    // refused for its size rather than judged.
    const juce::String huge = buildReply("1.1.05") + juce::String::repeatedString("<!-- -->", 1000);
    const Row rows[] = {
        {"a newer build",
         [&] { server.setReply(200, buildReply("1.1.05")); },
         false,
         {},
         "1.1.05",
         true,
         withDownload},
        {"the same build",
         [&] { server.setReply(200, buildReply("1.1.04")); },
         false,
         {},
         "1.1.04",
         false,
         plain},
        {"1.2 reads 12, older",
         [&] { server.setReply(200, buildReply("1.2")); },
         false,
         {},
         "1.2",
         false,
         plain},
        {"no BUILD", [&] { server.setReply(200, "<VERSION><NAME>x</NAME></VERSION>"); }, false,
         noBuild, "0", false, plain},
        {"not XML",
         [&] { server.setReply(200, "<html>oops"); },
         false,
         connection,
         {},
         false,
         plain},
        {"empty", [&] { server.setReply(200, {}); }, false, connection, {}, false, plain},
        {"status 500",
         [&] { server.setReply(500, buildReply("1.1.05")); },
         false,
         connection,
         {},
         false,
         plain},
        {"status 404",
         [&] { server.setReply(404, buildReply("1.1.05")); },
         false,
         connection,
         {},
         false,
         plain},
        {"over the cap", [&] { server.setReply(200, huge); }, false, connection, {}, false, plain},
        {"an overlong BUILD", [&] { server.setReply(200, buildReply("9999999999999.9")); }, false,
         noBuild, "9999999999999.9", false, plain},
        {"cut short",
         [&] { server.setRaw("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n<VERSION><BUILD>2"); },
         false,
         connection,
         {},
         false,
         plain},
        {"chunked",
         [&]
         {
             // The body is split at 10 characters into two chunks with hexadecimal sizes; the
             // second size line carries the extension ";x=y", which must be skipped, and the
             // zero-size chunk ends the body.
             const auto body = buildReply("1.1.05");
             const auto first = body.substring(0, 10), rest = body.substring(10);
             server.setRaw("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
                           juce::String::toHexString(first.length()) + "\r\n" + first + "\r\n" +
                           juce::String::toHexString(rest.length()) + ";x=y\r\n" + rest +
                           "\r\n0\r\n\r\n");
         },
         false,
         {},
         "1.1.05",
         true,
         withDownload},
        {"no length: read to the end",
         [&] { server.setRaw("HTTP/1.0 200 OK\r\n\r\n" + buildReply("1.1.05")); },
         false,
         {},
         "1.1.05",
         true,
         withDownload},
        {"not http",
         [&] { server.setRaw("<VERSION><BUILD>2</BUILD></VERSION>\r\n\r\n"); },
         false,
         connection,
         {},
         false,
         plain},
        {"redirected elsewhere",
         [&]
         {
             // The redirect goes to another server on its own port; its "1.1.06" in the verdict
             // shows it was followed.
             server.setRaw("HTTP/1.1 302 Found\r\nLocation: " + elsewhere.base() +
                           "/moved\r\nContent-Length: 0\r\n\r\n");
         },
         false,
         {},
         "1.1.06",
         true,
         withDownload},
        {"redirected in a loop",
         [&]
         { server.setRaw("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\n\r\n"); },
         false,
         connection,
         {},
         false,
         plain},
        {"never answered", [&] { server.neverAnswer(); }, false, connection, {}, false, plain},
        {"refused", [] {}, true, connection, {}, false, plain},
    };
    // serve runs before the override, setting the reply the next connection gets; the refused row
    // leaves the server untouched and points at a closed port instead.
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.serve();
        const SERVER_OVERRIDE local(row.refused ? "http://127.0.0.1:" + juce::String(closedPort())
                                                : server.base());
        const auto started = juce::Time::getMillisecondCounter();
        // true asks for a POST carrying the product parameter, as the request test checks; false,
        // used for the change log, asks for a GET.
        const auto reply =
            fetchNow(versionUrl().withParameter("product", productName), true, quickLimits());
        EXPECT_LT(juce::Time::getMillisecondCounter() - started, 3000u) << "bounded in time";
        const auto v = judgeReply(reply);
        EXPECT_EQ(v.note, row.note) << reply.error;
        EXPECT_EQ(v.onlineText, row.online);
        EXPECT_EQ(v.newer, row.newer);
        EXPECT_EQ(buttonTexts(v), row.buttons);
        // The local build line appears whatever the reply, errors included.
        EXPECT_TRUE(v.message.contains("Your build:    1.1.04\r\nOnline build: "));
        // The closing sentence is checked only for replies judged without a note.
        if (row.note.isEmpty())
        {
            EXPECT_TRUE(v.message.endsWith(row.newer ? "Do you want to download ?"
                                                     : "Your version is latest one :)"));
        }
    }
}

TEST(UpdateCheck, TheRequestsBodyIsExactlyWhatItsHeadAnnounces)
{
    TEST_SERVER server;
    server.setReply(200, buildReply("1"));
    const SERVER_OVERRIDE local(server.base());

    // The check: a POST of the product's name as a form parameter.
    EXPECT_TRUE(
        fetchNow(versionUrl().withParameter("product", productName), true, quickLimits()).ok);
    // The server stores a request before writing its reply, so the fetch having returned means
    // this is its request.
    auto request = server.lastRequest();
    EXPECT_TRUE(request.head.startsWith("POST /tarvok/public/version.php HTTP/1.1\r\n"))
        << request.head;
    EXPECT_TRUE(
        request.head.containsIgnoreCase("\r\nContent-Type: application/x-www-form-urlencoded"));
    EXPECT_TRUE(
        request.head.containsIgnoreCase("\r\nHost: 127.0.0.1:" + juce::String(server.port)));
    EXPECT_EQ(request.body.toStdString(), "product=kestrun");
    EXPECT_EQ(request.extra.toStdString(), "");

    // The change log: a GET without a body.
    EXPECT_TRUE(fetchNow(changeLogUrl(), false, quickLimits()).ok);
    request = server.lastRequest();
    EXPECT_TRUE(request.head.startsWith("GET /tarvok/public/kestrun_pro_change_log.txt HTTP/1.1"))
        << request.head;
    // A GET must announce no body at all, not a zero length.
    EXPECT_FALSE(request.head.containsIgnoreCase("Content-Length:"));
    EXPECT_EQ(request.body.toStdString(), "");
    EXPECT_EQ(request.extra.toStdString(), "");
}

TEST(UpdateCheck, ResultsArriveOnTheMessageThreadAndACancelledFetchDropsIt)
{
    TEST_SERVER server;
    server.setReply(200, buildReply("1.1.05"));
    int delivered = 0;
    // The callback checks on which thread it runs, and counting deliveries lets the second half
    // show a cancelled fetch adds none.
    auto fetch =
        startFetch(juce::URL(server.base() + versionPath), true, quickLimits(),
                   [&](const FETCH_RESULT& r)
                   {
                       EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
                       EXPECT_TRUE(r.ok);
                       ++delivered;
                   });
    // Runs the message loop up to 200 × 10 ms, stopping as soon as the result arrives.
    for (int i = 0; i < 200 && delivered == 0; ++i)
        message_loop::runFor(10);
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(fetch->isDone());

    server.neverAnswer();
    // Default limits, so only cancel can end this wait in time; the server holds the connection
    // open unanswered.
    auto waiting = startFetch(juce::URL(server.base() + versionPath), true, {},
                              [&](const FETCH_RESULT&) { ++delivered; });
    message_loop::runFor(100);
    const auto started = juce::Time::getMillisecondCounter();
    waiting->cancel();
    waiting.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 1000u) << "cancel frees the wait";
    // Gives a late delivery the chance to run, so delivered still being 1 shows the cancelled
    // fetch dropped its result.
    message_loop::runFor(50);
    EXPECT_EQ(delivered, 1);
}

TEST(UpdateCheck, ClosingThePanelOrDeletingTheProcessorMidCheckNeitherWaitsNorReports)
{
    // A server that accepts and never answers, and one that never accepts: the check waits for
    // the reply, or for its connection (which the connect time-out would end only after 5 s).
    TEST_SERVER silent;
    silent.neverAnswer();
    FULL_LISTENER full;
    ASSERT_TRUE(full.full) << "a listener whose queue is full";
    // Set per row before the check starts; the "never accepted" row has no server event to
    // observe, so 200 ms since the start is taken as the check waiting in connect.
    juce::uint32 checkStarted = 0;
    struct Row
    {
        const char* name;
        juce::String base;
        std::function<bool()> checkIsWaiting;
    };
    const Row rows[] = {
        {"never answered", silent.base(), [&] { return silent.requests.load() > 0; }},
        {"never accepted", full.base(),
         [&] { return juce::Time::getMillisecondCounter() - checkStarted > 200; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const SERVER_OVERRIDE local(row.base);
        EditorHarness h;
        auto& editor = h.open();
        int presented = 0;
        checkStarted = juce::Time::getMillisecondCounter();
        // A started check returns true; a second call while it runs returns false and starts
        // nothing.
        ASSERT_TRUE(checkForUpdates(editor.about, [&](const UPDATE_VERDICT&) { ++presented; }));
        EXPECT_FALSE(checkForUpdates(editor.about, [&](const UPDATE_VERDICT&) { ++presented; }))
            << "one check at a time";
        // Up to 50 × 10 ms of message loop for the check to reach its wait.
        for (int i = 0; i < 50 && !row.checkIsWaiting(); ++i)
            message_loop::runFor(10);
        ASSERT_TRUE(row.checkIsWaiting());

        auto started = juce::Time::getMillisecondCounter();
        h.close();
        EXPECT_LT(juce::Time::getMillisecondCounter() - started, 500u) << "closing never waits";
        // Lets any delivery queued during the close run, so presented staying 0 shows the closed
        // panel's check reports nothing.
        message_loop::runFor(100);
        EXPECT_EQ(presented, 0);

        // The processor joins the cancelled check before it goes, without waiting for the
        // network.
        started = juce::Time::getMillisecondCounter();
        h.processor.reset();
        EXPECT_LT(juce::Time::getMillisecondCounter() - started, 500u)
            << "deleting the processor never waits";
    }
}

TEST(UpdateCheck, APanelCheckReportsItsVerdict)
{
    TEST_SERVER server;
    server.setReply(200, buildReply("1.1.10"));
    const SERVER_OVERRIDE local(server.base());
    EditorHarness h;
    auto& editor = h.open();
    std::optional<UPDATE_VERDICT> verdict;
    ASSERT_TRUE(checkForUpdates(editor.about, [&](const UPDATE_VERDICT& v) { verdict = v; }));
    // Up to 300 × 10 ms of message loop for the verdict to be delivered.
    for (int i = 0; i < 300 && !verdict; ++i)
        message_loop::runFor(10);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_TRUE(verdict->newer);
    EXPECT_EQ(verdict->onlineText, "1.1.10");
}

TEST(UpdateCheckDisplay, TheVerdictShowsInAWindowThatClosingThePanelCloses)
{
    TEST_SERVER server;
    server.setReply(200, buildReply("1.1.05"));
    const SERVER_OVERRIDE local(server.base());
    EditorHarness h;
    auto& editor = h.open();
    // The editor is put on the desktop and shown so the verdict window can be shown modally over
    // it.
    editor.addToDesktop(0);
    editor.setVisible(true);
    auto* modal = juce::ModalComponentManager::getInstance();
    const int before = modal->getNumModalComponents();
    // Called without a callback, the verdict is shown in a window rather than handed back.
    ASSERT_TRUE(checkForUpdates(editor.about));
    for (int i = 0; i < 300 && modal->getNumModalComponents() == before; ++i)
        message_loop::runFor(10);
    // Index 0 is the most recently shown modal component, the verdict window once the count has
    // grown.
    auto* window = dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Versions:");
    EXPECT_EQ(window->getNumButtons(), 3) << "download, change log, close";
    // The SafePointer becomes null when the window is deleted, which is what the check after
    // closing relies on.
    juce::Component::SafePointer<juce::Component> safe(window);
    h.close();
    EXPECT_EQ(safe.getComponent(), nullptr) << "the panel took its window with it";
    message_loop::runFor(50);
}
