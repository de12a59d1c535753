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

namespace update_check
{
namespace
{
constexpr const char* connectionNote = "Connection error, check program has internet access.";
constexpr const char* buildNote = "error getting online build number";
constexpr const char* newerVerdict = "A newer version is available,\r\nDo you want to download ?";
constexpr const char* latestVerdict = "Your version is latest one :)";
constexpr int maxBuildDigits = 9;
// An online build text longer than this is cut in the window.
constexpr int maxShownBuildLength = 24;
// A change log longer than this is cut in its window (the whole of it would not fit a screen).
constexpr int maxShownChangeLog = 20000;
constexpr int readChunk = 4096;
// Waits on the network poll in slices this long, so a cancelled fetch frees its thread within
// one.
constexpr int pollSliceMs = 20;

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
    std::function<void()> body;
};

// Where the socket connects: the proxy of http_proxy when one is set (as the framework's own
// connection does), else the URL's host.
bool connectionTarget(const juce::URL& url, juce::String& host, int& port)
{
    const auto proxy = juce::String::fromUTF8(std::getenv("http_proxy"));
    const juce::URL target = proxy.startsWithIgnoreCase("http://") ? juce::URL(proxy) : url;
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
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int fd = -1;
    std::function<bool()> shouldStop;
};

// Results reach the message thread through this, which outlives the fetch: a cancelled
// fetch's result is dropped there.
struct DELIVERY
{
    std::atomic<bool> dropped{false};
    std::function<void(const FETCH_RESULT&)> onDone;
};
} // namespace

juce::String serverBase()
{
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
    WEB_FETCH(const juce::URL& target, bool usePost, FETCH_LIMITS fetchLimits,
              std::function<void(const FETCH_RESULT&)> onDone)
        : url(target), post(usePost), limits(fetchLimits), delivery(std::make_shared<DELIVERY>()),
          worker("Kestrun update check", [this] { runWorker(); }),
          watchdog("Kestrun update deadline", [this] { runWatchdog(); })
    {
        delivery->onDone = std::move(onDone);
    }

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

    void cancel() override
    {
        delivery->dropped.store(true);
        cancelStream();
        wake.signal();
    }

    bool isDone() const override { return done.load(); }

    FETCH_RESULT waitForResult()
    {
        finished.wait(-1);
        return result;
    }

  private:
    void cancelStream()
    {
        const juce::ScopedLock lock(streamLock);
        cancelled = true;
        if (stream != nullptr)
            stream->cancel();
    }

    void runWatchdog()
    {
        if (!wake.wait(limits.deadlineMs) && !done.load())
        {
            timedOut.store(true);
            cancelStream();
        }
    }

    void runWorker()
    {
        auto outcome = fetch();
        if (timedOut.load())
            outcome = failed("no complete reply within " +
                             juce::String(limits.deadlineMs / 1000.0) + " s");
        result = outcome;
        done.store(true);
        finished.signal();
        wake.signal();
        if (delivery->dropped.load() || !delivery->onDone)
            return;
        juce::MessageManager::callAsync(
            [keep = delivery, outcome]
            {
                if (!keep->dropped.load())
                    keep->onDone(outcome);
            });
    }

    FETCH_RESULT fetch()
    {
        juce::String host;
        int port = 0;
        if (!connectionTarget(url, host, port))
            return failed("no server in \"" + url.toString(false) + "\"");
        // The framework's own connection waits without a time-out for a server that never
        // answers the connection: a probe with one goes first, and a cancel ends it.
        {
            CONNECTION probe([this] { return cancelled.load(); });
            juce::String why;
            if (!probe.open(host, port, limits.connectTimeoutMs, why))
                return failed(why);
        }

        auto web = std::make_unique<juce::WebInputStream>(url, post);
        web->withConnectionTimeout(limits.readTimeoutMs).withNumRedirectsToFollow(3);
        {
            const juce::ScopedLock lock(streamLock);
            if (cancelled)
                return failed("cancelled");
            stream = web.get();
        }
        auto outcome = readReply(*web);
        {
            const juce::ScopedLock lock(streamLock);
            stream = nullptr;
        }
        return outcome;
    }

    FETCH_RESULT readReply(juce::WebInputStream& web)
    {
        const bool connected = web.connect(nullptr);
        const int status = web.getStatusCode();
        if (!connected || status <= 0)
            return failed("no reply");
        if (status != 200)
            return failed("the server answered with status " + juce::String(status), status);
        const auto length = web.getTotalLength();
        if (length > (juce::int64)limits.maxBytes)
            return failed("the reply is too long", status);

        juce::MemoryOutputStream body;
        char buffer[readChunk];
        while (!web.isExhausted())
        {
            int wanted = readChunk;
            if (length >= 0)
            {
                const auto remaining = length - (juce::int64)body.getDataSize();
                if (remaining <= 0)
                    break;
                wanted = (int)juce::jmin((juce::int64)readChunk, remaining);
            }
            const int got = web.read(buffer, wanted);
            if (got <= 0)
                break;
            body.write(buffer, (size_t)got);
            if (body.getDataSize() > (size_t)limits.maxBytes)
                return failed("the reply is too long", status);
        }
        const bool complete =
            length >= 0 ? (juce::int64)body.getDataSize() == length : web.isExhausted();
        if (!complete)
            return failed("the reply was cut short", status);
        FETCH_RESULT r;
        r.ok = true;
        r.status = status;
        r.body = body.toString();
        return r;
    }

    const juce::URL url;
    const bool post;
    const FETCH_LIMITS limits;
    std::shared_ptr<DELIVERY> delivery;
    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> done{false}, timedOut{false};
    juce::WaitableEvent wake, finished{true};
    FETCH_RESULT result;
    FN_THREAD worker, watchdog;
};

std::unique_ptr<TASK> startFetch(const juce::URL& url, bool post, FETCH_LIMITS limits,
                                 std::function<void(const FETCH_RESULT&)> onDone)
{
    auto fetch = std::make_unique<WEB_FETCH>(url, post, limits, std::move(onDone));
    fetch->start();
    return fetch;
}

FETCH_RESULT fetchNow(const juce::URL& url, bool post, FETCH_LIMITS limits)
{
    WEB_FETCH fetch(url, post, limits, nullptr);
    fetch.start();
    return fetch.waitForResult();
}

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
    if (auto* build = root->getChildByName("BUILD"))
        return build->getAllSubText();
    return juce::String("0");
}

UPDATE_VERDICT judgeReply(const FETCH_RESULT& reply)
{
    UPDATE_VERDICT v;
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
            v.newer = own.value_or(0) < *number;
            v.verdict = v.newer ? newerVerdict : latestVerdict;
        }
    }
    auto shown = v.onlineText;
    if (shown.length() > maxShownBuildLength)
        shown = shown.substring(0, maxShownBuildLength) + "...";
    v.message = v.note + "\r\nYour build:    " + ownVersion + "\r\nOnline build: " + shown +
                "\r\n\r\n" + v.verdict;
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
    static std::vector<SHOWN_WINDOW> windows;
    return windows;
}

// Shows a window without blocking; it deletes itself when closed and calls back with the
// result code of the button that closed it.
void showAsync(const juce::Component& panel, std::unique_ptr<juce::AlertWindow> window,
               std::function<void(int)> onResult)
{
    auto* shown = window.release();
    auto& windows = shownWindows();
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [](const SHOWN_WINDOW& w) { return w.window == nullptr; }),
                  windows.end());
    windows.push_back({&panel, shown});
    shown->enterModalState(true, juce::ModalCallbackFunction::create(std::move(onResult)), true);
}

void showChangeLog(juce::Component& panel)
{
    auto* p = processorOf(panel);
    if (p == nullptr || (p->updateCheck != nullptr && !p->updateCheck->isDone()))
        return;
    p->updateCheck.reset();
    juce::Component::SafePointer<juce::Component> safe(&panel);
    FETCH_LIMITS limits;
    limits.maxBytes = changeLogMaxBytes;
    p->updateCheck = startFetch(changeLogUrl(), false, limits,
                                [safe](const FETCH_RESULT& r)
                                {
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
    p->updateCheck.reset();
    juce::Component::SafePointer<juce::Component> safe(&panel);
    p->updateCheck = startFetch(versionUrl().withParameter("product", productName), true, {},
                                [safe, present = std::move(present)](const FETCH_RESULT& r)
                                {
                                    if (safe == nullptr)
                                        return;
                                    const auto verdict = judgeReply(r);
                                    if (present)
                                        present(verdict);
                                    else
                                        showVersions(*safe, verdict);
                                });
    return true;
}
