#pragma once
// The update check: asks the maker's version endpoint (over plain http: the build has no TLS)
// for the newest build and compares it with this one. The request runs on a background thread
// over a socket of its own, with a connect time-out, a read time-out, an overall deadline and a
// size cap; every wait on the network polls in short slices, so a cancel ends it at once (only a
// name lookup runs to its end). One check at a time, owned by the processor, so closing the
// editor never waits for it (the request is cancelled and its result dropped) and the processor
// joins it before it goes. Results arrive on the message thread and are shown in asynchronous
// alert windows.

#include "core/processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace update_check
{
// The maker's server; the environment variable KESTRUN_UPDATE_URL replaces it (tests point it
// at a server on 127.0.0.1).
inline constexpr const char* defaultServer = "http://www.zr61.com";
inline constexpr const char* serverVariable = "KESTRUN_UPDATE_URL";
inline constexpr const char* versionPath = "/tarvok/public/version.php";
inline constexpr const char* changeLogPath = "/tarvok/public/kestrun_pro_change_log.txt";
inline constexpr const char* downloadsPath = "/tarvok-user-area/";
inline constexpr const char* productName = "kestrun";
inline constexpr const char* ownVersion = "1.1.04";

// The server in force, without a trailing slash.
juce::String serverBase();
juce::URL versionUrl();
juce::URL changeLogUrl();
juce::URL downloadsUrl();

struct FETCH_LIMITS
{
    int connectTimeoutMs = 5000;
    // The longest wait for any one part of the reply.
    int readTimeoutMs = 5000;
    // The whole exchange, connection included.
    int deadlineMs = 15000;
    // Replies longer than this are refused.
    int maxBytes = 64 * 1024;
};
// The change log is a text for people: a larger cap.
inline constexpr int changeLogMaxBytes = 256 * 1024;

// What a fetch brought back: the body of a 200 reply within the cap, or why there is none.
struct FETCH_RESULT
{
    bool ok = false;
    int status = 0;
    juce::String body;
    juce::String error;
};

// One request (a POST with form parameters, or a GET) on its own thread, with a watchdog that
// cancels it at the deadline. The result goes to onDone on the message thread unless the fetch
// was cancelled first. Destroying it cancels and joins.
using TASK = KestrunAudioProcessor::BACKGROUND_TASK;
std::unique_ptr<TASK> startFetch(const juce::URL& url, bool post, FETCH_LIMITS limits,
                                 std::function<void(const FETCH_RESULT&)> onDone);
// The same, blocking until the result is there: for tests and tools only. [any]
FETCH_RESULT fetchNow(const juce::URL& url, bool post, FETCH_LIMITS limits);

struct ALERT_BUTTON
{
    juce::String text;
    int result = 0;
    juce::KeyPress key;
};

inline constexpr int resultClose = 0, resultDownload = 1, resultChangeLog = 2;

// What the "Versions:" window says and offers for a reply.
struct UPDATE_VERDICT
{
    juce::String note;
    juce::String onlineText;
    juce::String verdict;
    bool newer = false;
    juce::String message;
    std::vector<ALERT_BUTTON> buttons;
};

// A build text read as a number: trimmed, digits and dots only, the dots dropped, at most 9
// digits ("1.1.04" gives 1104, "1.2" gives 12); nothing for anything else.
std::optional<int> parseBuildNumber(const juce::String& text);
// The online build text of a reply body: the text of the root's first direct child "BUILD",
// "0" without one, nothing when the body is not XML.
std::optional<juce::String> onlineBuildText(const juce::String& body);
// Reply to note, verdict and buttons. Pure.
UPDATE_VERDICT judgeReply(const FETCH_RESULT& reply);

// The windows, built but not shown.
std::unique_ptr<juce::AlertWindow> makeVersionsWindow(const UPDATE_VERDICT& verdict,
                                                      juce::Component* associated);
std::unique_ptr<juce::AlertWindow> makeChangeLogWindow(const juce::String& text,
                                                       juce::Component* associated);
// Closes the windows shown for a panel (the panel is going away). [message]
void closeWindowsOf(const juce::Component& panel);
} // namespace update_check

// Starts the check for the panel (its top-level component is the windows' associated
// component). present receives the verdict on the message thread while the panel exists; by
// default the "Versions:" window shows it. Returns false when a check is already running or the
// panel has no processor. [message]
bool checkForUpdates(juce::Component& panel,
                     std::function<void(const update_check::UPDATE_VERDICT&)> present = {});
