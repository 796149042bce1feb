// Arbitrary bytes into the frame decoder and the dependency-reply reader: nothing may crash, leak
// or trip the sanitizers, and a frame that is not an object of one of the known kinds makes no
// call. Built as a libFuzzer target with clang; without it (ONDREL_FUZZ_STANDALONE) as a bounded
// loop over mutated seed frames.
#include "app/EngineEvent.h"
#include "app/EngineEventReceiver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Aborts rather than returning a failure, so libFuzzer treats a broken rule like any crash and
// keeps the input. It is no assert, so a build with NDEBUG checks just as much.
void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_EngineEvent: %s\n", what);
    std::abort();
}

// A hand-kept list that the entry point compares with each frame's type. A kind the decoder acts
// on but that is absent here ends the run with "a frame of no known kind made a call", so extend
// both together.
const QSet<QString>& knownKinds() {
    static const QSet<QString> kinds{
        "agent.status", "chat.done", "timeline", "agent.host", "offline-llm.state", "todos.updated",
        "cli.activity", "cli.ask", "quarantine", "secret.request", "env.request", "path.request",
        "credits.depleted", "capability.request", "files.show", "chat.transcript", "meeting.state",
        "meeting.mention", "cli.account", "health.problems", "attention", "pairing", "agent.avatar",
        "agent.onboarded"};
    return kinds;
}

// Counts the calls and checks what the decoder promises about their arguments.
class CheckingReceiver : public EngineEventReceiver {
public:
    // Each override adds one, so after a dispatch this is the number of receiver calls that one
    // input caused.
    int calls = 0;

    void applyStatus(const QString&, const QString&) override { ++calls; }
    void applyHostOffline(const QString&, bool) override { ++calls; }
    void applyOfflineLlm(bool, const std::optional<QString>&, const std::optional<QString>&, const QStringList&) override { ++calls; }
    void requestRefresh() override { ++calls; }
    void turnSettled(const QString&) override { ++calls; }
    void handleTimelineEvent(const QString&, const QString&, const std::optional<QString>&, const std::optional<QString>&,
                             const std::optional<QString>&) override { ++calls; }
    void handleTodos(const QString&, int, int) override { ++calls; }
    void handleActivity(const QString&, const QString&, const QString&, bool, const std::optional<QString>&,
                        const std::optional<QString>&, const std::optional<QString>&) override { ++calls; }
    // An empty list passes; the checks apply to the items that are there.
    void presentFilesBox(const QString&, const std::optional<QString>&, const QList<FileItem>& items) override {
        ++calls;
        for (const FileItem& item : items) {
            require(!item.relPath.isEmpty(), "file item without a path");
            require(!item.id.isNull(), "file item without an id");
        }
    }
    void handleHealthProblems(int count, const std::optional<QString>& title, const std::optional<QString>& agentId) override {
        ++calls;
        require(count >= 0, "negative problem count");
        // With a count of 0 both optionals must be unset, so 0 with a title aborts. With a count
        // of 2 the title and agent may each be set or missing.
        require(count > 0 || (!title && !agentId), "a title without problems");
    }
    // A request without questions, or a question without options, is accepted. What may not arrive
    // is an entry with empty text.
    void handleCliAsk(const QString&, const QString&, const QString&, const QList<AskQuestion>& questions) override {
        ++calls;
        for (const AskQuestion& q : questions) {
            require(!q.question.isEmpty(), "question without text");
            for (const QString& option : q.options) require(!option.isEmpty(), "empty option");
        }
    }
    void handleQuarantine(const QJsonObject&) override { ++calls; }
    void handleSecretRequest(const QString&, const QStringList&) override { ++calls; }
    void handleEnvGrant(const QString&, const QString&, const QString&, const QStringList&, const std::optional<QString>&,
                        const QStringList&) override { ++calls; }
    // The cast to void only keeps the compiler from warning about the named but unread parameter.
    void handlePathGrant(const QString&, const QString&, const QString&, const QString& mode, const std::optional<QString>&,
                         const std::optional<QString>&) override { ++calls; (void)mode; }
    void handleCreditsDepleted(const QString&, const QString&, const std::optional<Avatar>&, const std::optional<QString>&,
                               const std::optional<QString>&, const QString&, const std::optional<QString>&) override { ++calls; }
    void handleCapabilityRequest(const QString&, const QString&, const QStringList& enable, const std::optional<QString>&) override {
        ++calls;
        require(!enable.isEmpty(), "capability request with nothing to enable");
    }
    void handlePairing(const QString&, const QString&, const QString&, const QString&) override { ++calls; }
    void endMeeting(const QString&) override { ++calls; }
    void meetingLine(const QString&, const std::optional<QString>&, const std::optional<QString>&, const QString& text, bool) override {
        ++calls;
        require(!text.isEmpty(), "empty transcript line");
    }
    void meetingPing(const QString&) override { ++calls; }
    void meetingState(const QString&, const std::optional<QString>&, bool, bool) override { ++calls; }
    void presentMeetingMention(const QString&, const QString&, const QString&) override { ++calls; }
    void notifyAccountSwitch(const QString&, const QString&, bool) override { ++calls; }
    void handleAttention(const QString&, const std::optional<QString>&, const std::optional<QString>&,
                         const std::optional<QString>&, const std::optional<QString>&, const std::optional<QString>&,
                         const std::optional<QString>&) override { ++calls; }
};

} // namespace

// Feeds the same bytes to both readers, each with a receiver of its own, and then judges the call
// counts. The name and C linkage are what libFuzzer links against, and the standalone main calls
// it too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Wraps the caller's buffer without copying it or adding a terminating zero, so a read beyond
    // size leaves the buffer, where AddressSanitizer can report it. The array must not outlive
    // this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    CheckingReceiver frame;
    EngineEvent::dispatch(bytes, frame);
    // Parses the bytes a second time, apart from the decoder, so the verdict does not lean on the
    // code under test. Bytes that do not parse give a null document, whose object() is empty and
    // whose type is undefined.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    const QJsonValue type = document.object().value(QLatin1String("type"));
    // An object with the type "chat.done" is known; one with the type 5 fails isString, and an
    // array fails isObject.
    const bool known = document.isObject() && type.isString() && knownKinds().contains(type.toString());
    // The rule runs one way: a known kind may make no call, for instance when its other fields are
    // unusable.
    require(known || frame.calls == 0, "a frame of no known kind made a call");
    require(frame.calls <= 2, "one frame made more than two calls");

    CheckingReceiver reply;
    EngineEvent::dispatchDependencyReply(bytes, reply);
    require(reply.calls <= 1, "one reply made more than one call");
    // Unlike a frame, a reply needs no known type here; being an object is enough to be allowed
    // its one call.
    require(document.isObject() || reply.calls == 0, "a reply that is no object made a call");
    return 0;
}

#ifdef ONDREL_FUZZ_STANDALONE
// Without libFuzzer: mutate the seed frames at random for a bounded time.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <random>

// Arguments are either --seconds=N or a directory whose files, without subdirectories, become
// seeds. A value toInt cannot read becomes 0, and the loop then runs no input.
int main(int argc, char** argv) {
    int seconds = 30;
    QList<QByteArray> seeds;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // The prefix is 10 characters long, so mid(10) leaves just the number: "--seconds=5" gives
        // 5.
        if (arg.startsWith("--seconds=")) { seconds = arg.mid(10).toInt(); continue; }
        for (const QString& name : QDir(arg).entryList(QDir::Files)) {
            QFile file(QDir(arg).filePath(name));
            if (file.open(QIODevice::ReadOnly)) seeds.append(file.readAll());
        }
    }
    // The loop indexes seeds without checking, so the list needs at least one entry.
    if (seeds.isEmpty()) seeds.append(QByteArray("{\"type\":\"chat.done\",\"agentId\":\"a1\"}"));
    // Besides valid JSON values and loose punctuation there are awkward ones: 1e999 is beyond a
    // double's range, the escape ud800 is half a surrogate pair, and the last two bytes are not
    // valid UTF-8 on their own.
    const QByteArray tokens[] = {"null", "true", "false", "0", "-1", "1e999", "2.5", "\"\"", "[]", "{}", "[1]", "[{}]",
                                 "\"x\"", ",", ":", "{", "}", "[", "]", "\"", "\\u0000", "\\ud800", "\xff", "\xc3"};
    std::mt19937 random(std::random_device{}());
    // Gives 0 to n-1, and 0 for an n of 0, which would otherwise be a division by zero.
    auto pick = [&](size_t n) { return size_t(random() % (n ? n : 1)); };
    QElapsedTimer clock;
    clock.start();
    long runs = 0;
    // The LL suffix makes the product 64-bit. The clock is read between inputs, so one slow input
    // can overrun the limit.
    while (clock.elapsed() < seconds * 1000LL) {
        QByteArray input = seeds[qsizetype(pick(size_t(seeds.size())))];
        // Stacks one to six edits on a copy of a seed; the seed itself stays as it was read.
        for (int steps = 1 + int(pick(6)); steps > 0; --steps) {
            // The added 1 lets the position equal the size, so insertions can also append.
            // Overwriting a byte has to exclude that position.
            const qsizetype at = qsizetype(pick(size_t(input.size()) + 1));
            switch (pick(5)) {
            case 0: if (!input.isEmpty() && at < input.size()) input[at] = char(random()); break;
            case 1: input.remove(at, qsizetype(pick(8))); break;
            case 2: input.insert(at, tokens[pick(std::size(tokens))]); break;
            // Splices in up to 63 bytes of a random seed, starting at offset 0 to 63. mid() clips
            // at the seed's end, so a short seed may yield nothing.
            case 3: input.insert(at, seeds[qsizetype(pick(size_t(seeds.size())))].mid(qsizetype(pick(64)), qsizetype(pick(64)))); break;
            default: input.truncate(at); break;
            }
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        ++runs;
    }
    // Reached only if no check failed, since require aborts the whole process.
    std::printf("fuzz_EngineEvent: %ld inputs in %d s, no fault\n", runs, seconds);
    return 0;
}
#endif
