// The update check against an HTTP server of its own on 127.0.0.1: the request it sends, a table
// of replies (newer, same, no BUILD, not XML, another status, too long, an overlong BUILD,
// refused, never answered, cut short) through to the verdict, the build-number rule, and closing
// the panel while a check waits.

#include "editor/update_check.h"
#include "support/editor_fixture.h"
#include "tools/host/message_loop.h"

#include <atomic>
#include <cstdlib>

namespace
{
using namespace update_check;

// Answers each connection with one canned reply (or holds it open unanswered until stopped).
class TEST_SERVER : public juce::Thread
{
  public:
    TEST_SERVER() : juce::Thread("test http server")
    {
        listening = socket.createListener(0, "127.0.0.1");
        port = socket.getBoundPort();
        startThread();
    }
    ~TEST_SERVER() override
    {
        signalThreadShouldExit();
        socket.close();
        stopThread(5000);
    }

    void run() override
    {
        while (!threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client(socket.waitForNextConnection());
            if (client == nullptr)
                return;
            lastRequest = readRequest(*client);
            ++requests;
            if (answer)
            {
                const auto reply = reply_.toStdString();
                client->write(reply.data(), (int)reply.size());
            }
            else
                while (!threadShouldExit() && client->waitUntilReady(true, 20) >= 0)
                {
                    char c;
                    if (client->waitUntilReady(true, 0) == 1 && client->read(&c, 1, false) <= 0)
                        break;
                }
        }
    }

    static juce::String readRequest(juce::StreamingSocket& client)
    {
        juce::MemoryOutputStream in;
        char buffer[1024];
        int contentLength = -1;
        for (int tries = 0; tries < 200; ++tries)
        {
            if (client.waitUntilReady(true, 20) != 1)
                continue;
            const int got = client.read(buffer, sizeof(buffer), false);
            if (got <= 0)
                break;
            in.write(buffer, (size_t)got);
            const auto text = in.toString();
            const int end = text.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            const auto lengthLine = text.fromFirstOccurrenceOf("Content-Length:", false, true);
            contentLength = lengthLine.isEmpty() ? 0 : lengthLine.getIntValue();
            if (text.getNumBytesAsUTF8() >= (size_t)(end + 4 + contentLength))
                return text;
        }
        return in.toString();
    }

    void setReply(int status, const juce::String& body)
    {
        reply_ = "HTTP/1.1 " + juce::String(status) + " X\r\nContent-Type: text/xml\r\n" +
                 "Content-Length: " + juce::String(body.getNumBytesAsUTF8()) +
                 "\r\nConnection: close\r\n\r\n" + body;
        answer = true;
    }
    void setRaw(const juce::String& raw)
    {
        reply_ = raw;
        answer = true;
    }
    void neverAnswer() { answer = false; }
    juce::String base() const { return "http://127.0.0.1:" + juce::String(port); }

    juce::StreamingSocket socket;
    bool listening = false;
    int port = 0;
    std::atomic<int> requests{0};
    juce::String lastRequest;

  private:
    juce::String reply_;
    std::atomic<bool> answer{true};
};

// A port on which nothing listens.
int closedPort()
{
    juce::StreamingSocket s;
    s.createListener(0, "127.0.0.1");
    const int port = s.getBoundPort();
    s.close();
    return port;
}

// Points the update server at base for one scope.
struct SERVER_OVERRIDE
{
    explicit SERVER_OVERRIDE(const juce::String& base)
    {
        ::setenv(serverVariable, base.toRawUTF8(), 1);
    }
    ~SERVER_OVERRIDE() { ::unsetenv(serverVariable); }
};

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
    EXPECT_EQ(serverBase(), defaultServer);
}

TEST(UpdateCheck, RepliesGiveNoteVerdictAndButtons)
{
    TEST_SERVER server;
    ASSERT_TRUE(server.listening);
    const juce::String connection = "Connection error, check program has internet access.";
    const juce::String noBuild = "error getting online build number";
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
        {"never answered", [&] { server.neverAnswer(); }, false, connection, {}, false, plain},
        {"refused", [] {}, true, connection, {}, false, plain},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.serve();
        const SERVER_OVERRIDE local(row.refused ? "http://127.0.0.1:" + juce::String(closedPort())
                                                : server.base());
        const auto started = juce::Time::getMillisecondCounter();
        const auto reply =
            fetchNow(versionUrl().withParameter("product", productName), true, quickLimits());
        EXPECT_LT(juce::Time::getMillisecondCounter() - started, 3000u) << "bounded in time";
        const auto v = judgeReply(reply);
        EXPECT_EQ(v.note, row.note) << reply.error;
        EXPECT_EQ(v.onlineText, row.online);
        EXPECT_EQ(v.newer, row.newer);
        EXPECT_EQ(buttonTexts(v), row.buttons);
        EXPECT_TRUE(v.message.contains("Your build:    1.1.04\r\nOnline build: "));
        if (row.note.isEmpty())
        {
            EXPECT_TRUE(v.message.endsWith(row.newer ? "Do you want to download ?"
                                                     : "Your version is latest one :)"));
        }
    }
    // The request: a POST of the product's name as a form parameter.
    server.setReply(200, buildReply("1"));
    const SERVER_OVERRIDE local(server.base());
    fetchNow(versionUrl().withParameter("product", productName), true, quickLimits());
    EXPECT_TRUE(server.lastRequest.startsWith("POST /tarvok/public/version.php"));
    EXPECT_TRUE(server.lastRequest.endsWith("product=kestrun"));
}

TEST(UpdateCheck, ResultsArriveOnTheMessageThreadAndACancelledFetchDropsIt)
{
    TEST_SERVER server;
    server.setReply(200, buildReply("1.1.05"));
    int delivered = 0;
    auto fetch =
        startFetch(juce::URL(server.base() + versionPath), true, quickLimits(),
                   [&](const FETCH_RESULT& r)
                   {
                       EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
                       EXPECT_TRUE(r.ok);
                       ++delivered;
                   });
    for (int i = 0; i < 200 && delivered == 0; ++i)
        message_loop::runFor(10);
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(fetch->isDone());

    server.neverAnswer();
    auto waiting = startFetch(juce::URL(server.base() + versionPath), true, {},
                              [&](const FETCH_RESULT&) { ++delivered; });
    message_loop::runFor(100);
    const auto started = juce::Time::getMillisecondCounter();
    waiting->cancel();
    waiting.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 1000u) << "cancel frees the wait";
    message_loop::runFor(50);
    EXPECT_EQ(delivered, 1);
}

TEST(UpdateCheck, ClosingThePanelMidCheckNeitherWaitsNorReports)
{
    TEST_SERVER server;
    server.neverAnswer();
    const SERVER_OVERRIDE local(server.base());
    EditorHarness h;
    auto& editor = h.open();
    int presented = 0;
    ASSERT_TRUE(checkForUpdates(editor.about, [&](const UPDATE_VERDICT&) { ++presented; }));
    EXPECT_FALSE(checkForUpdates(editor.about, [&](const UPDATE_VERDICT&) { ++presented; }))
        << "one check at a time";
    for (int i = 0; i < 50 && server.requests.load() == 0; ++i)
        message_loop::runFor(10);

    auto started = juce::Time::getMillisecondCounter();
    h.close();
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 500u) << "closing never waits";
    message_loop::runFor(100);
    EXPECT_EQ(presented, 0);

    // The processor joins the cancelled check before it goes.
    started = juce::Time::getMillisecondCounter();
    h.processor.reset();
    EXPECT_LT(juce::Time::getMillisecondCounter() - started, 2000u);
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
    editor.addToDesktop(0);
    editor.setVisible(true);
    auto* modal = juce::ModalComponentManager::getInstance();
    const int before = modal->getNumModalComponents();
    ASSERT_TRUE(checkForUpdates(editor.about));
    for (int i = 0; i < 300 && modal->getNumModalComponents() == before; ++i)
        message_loop::runFor(10);
    auto* window = dynamic_cast<juce::AlertWindow*>(modal->getModalComponent(0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->getName(), "Versions:");
    EXPECT_EQ(window->getNumButtons(), 3) << "download, change log, close";
    juce::Component::SafePointer<juce::Component> safe(window);
    h.close();
    EXPECT_EQ(safe.getComponent(), nullptr) << "the panel took its window with it";
    message_loop::runFor(50);
}
