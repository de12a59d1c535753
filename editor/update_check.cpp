#include "editor/update_check.h"
#include "editor/http_connection.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

namespace update_check
{
namespace
{
using namespace http_connection;

constexpr const char* connectionNote = "Connection error, check program has internet access.";
constexpr const char* buildNote = "error getting online build number";
constexpr const char* newerVerdict = "A newer version is available,\r\nDo you want to download ?";
constexpr const char* latestVerdict = "Your version is latest one :)";
constexpr int maxBuildDigits = 9;
// An online build text longer than this is cut in the window.
constexpr int maxShownBuildLength = 24;
// A change log longer than this is cut in its window (the whole of it would not fit a screen).
constexpr int maxShownChangeLog = 20000;
constexpr int maxRedirects = 3;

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
        cancelled.store(true);
        wake.signal();
    }

    bool isDone() const override { return done.load(); }

    FETCH_RESULT waitForResult()
    {
        finished.wait(-1);
        return result;
    }

  private:
    void runWatchdog()
    {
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
        CONNECTION connection([this] { return cancelled.load(); });
        if (!connection.open(host, port, limits.connectTimeoutMs, why))
            return failed(why);
        if (!connection.sendAll(requestText(target, viaProxy, withQuery, post, body,
                                            juce::String("Kestrun/") + ownVersion),
                                limits.readTimeoutMs, why))
            return failed(why);

        REPLY_READER reader(connection, limits.readTimeoutMs);
        REPLY_READER::HEAD head;
        if (!reader.readHead(head))
            return failed(reader.why);
        const bool redirected = head.status == 301 || head.status == 302 || head.status == 303 ||
                                head.status == 307 || head.status == 308;
        if (redirected && redirectsLeft > 0)
            if (const auto next = redirectTarget(target, head.location))
                return exchange(*next, true, body, redirectsLeft - 1);
        if (head.status != 200)
            return failed("the server answered with status " + juce::String(head.status),
                          head.status);
        std::string text;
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
