// Decode and dispatch of typical frames, from the socket's text to the receiver's call.
// With --min-timeline-rate=N it fails unless at least N "timeline" frames a second go through on
// one core (CPU time of the benchmark's single thread).
#include "app/EngineEvent.h"
#include "app/EngineEventReceiver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Takes every call and keeps a little of each, so none can be optimised away.
class SinkReceiver : public EngineEventReceiver {
public:
    // The sum runs on over all iterations of a benchmark. Its value has no meaning of its own; it
    // only has to depend on what was decoded.
    qsizetype seen = 0;

    void applyStatus(const QString& a, const QString&) override { seen += a.size(); }
    void applyHostOffline(const QString& a, bool) override { seen += a.size(); }
    void applyOfflineLlm(bool, const std::optional<QString>&, const std::optional<QString>&, const QStringList& ids) override { seen += ids.size(); }
    void requestRefresh() override { ++seen; }
    void turnSettled(const QString& a) override { seen += a.size(); }
    void handleTimelineEvent(const QString& a, const QString& t, const std::optional<QString>&,
                             const std::optional<QString>& detail, const std::optional<QString>&) override {
        // An absent detail adds nothing; a present one adds its length, so the longest field of
        // the timeline frame is used too.
        seen += a.size() + t.size() + (detail ? detail->size() : 0);
    }
    void handleTodos(const QString&, int done, int) override { seen += done; }
    void handleActivity(const QString& a, const QString&, const QString&, bool, const std::optional<QString>&,
                        const std::optional<QString>&, const std::optional<QString>&) override { seen += a.size(); }
    void presentFilesBox(const QString&, const std::optional<QString>&, const QList<FileItem>& items) override { seen += items.size(); }
    void handleHealthProblems(int count, const std::optional<QString>&, const std::optional<QString>&) override { seen += count; }
    void handleCliAsk(const QString&, const QString&, const QString&, const QList<AskQuestion>& questions) override {
        for (const AskQuestion& q : questions) seen += q.options.size();
    }
    void handleQuarantine(const QJsonObject& item) override { seen += item.size(); }
    void handleSecretRequest(const QString&, const QStringList& keys) override { seen += keys.size(); }
    void handleEnvGrant(const QString&, const QString&, const QString&, const QStringList& vars, const std::optional<QString>&,
                        const QStringList&) override { seen += vars.size(); }
    void handlePathGrant(const QString&, const QString&, const QString& path, const QString&, const std::optional<QString>&,
                         const std::optional<QString>&) override { seen += path.size(); }
    void handleCreditsDepleted(const QString&, const QString&, const std::optional<Avatar>&, const std::optional<QString>&,
                               const std::optional<QString>&, const QString& message, const std::optional<QString>&) override { seen += message.size(); }
    void handleCapabilityRequest(const QString&, const QString&, const QStringList& enable, const std::optional<QString>&) override { seen += enable.size(); }
    void handlePairing(const QString&, const QString&, const QString&, const QString& sas) override { seen += sas.size(); }
    void endMeeting(const QString&) override { ++seen; }
    void meetingLine(const QString&, const std::optional<QString>&, const std::optional<QString>&, const QString& text, bool) override { seen += text.size(); }
    void meetingPing(const QString&) override { ++seen; }
    void meetingState(const QString&, const std::optional<QString>&, bool, bool) override { ++seen; }
    void presentMeetingMention(const QString&, const QString&, const QString& text) override { seen += text.size(); }
    void notifyAccountSwitch(const QString&, const QString& label, bool) override { seen += label.size(); }
    void handleAttention(const QString& a, const std::optional<QString>&, const std::optional<QString>&, const std::optional<QString>&,
                         const std::optional<QString>&, const std::optional<QString>&, const std::optional<QString>&) override { seen += a.size(); }
};

// Compact output has no spaces, and QJsonObject writes its keys sorted. In the timeline frame
// "event" therefore comes before the outer "type".
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A finished turn as the engine reports it, about 300 bytes.
QString timelineFrame() {
    QJsonObject event{{"agentId", "agent-7f3a2c"}, {"type", "task.completed"}, {"ts", "2024-05-01T10:00:00.123Z"},
                      {"meta", QJsonObject{{"sessionId", "sess_01HXY4K9Q2V7"}, {"tool", "reply"}}}};
    QString detail = "Done: the report is in out/report.pdf and the summary is below. ";
    QString frame;
    // The frame is measured before the detail grows for the next pass. Each pass adds the five
    // characters of "More.", so the loop ends with a frame of 300 to 304 characters. The text is
    // plain ASCII, so that is its size in bytes as well.
    do {
        event["detail"] = detail;
        frame = compact(QJsonObject{{"type", "timeline"}, {"event", event}});
        detail += "More.";
    } while (frame.size() < 300);
    return frame;
}

// A command-line question card of three questions with described options, about 4 KB.
QString cliAskFrame() {
    QJsonArray questions;
    int n = 0;
    QString frame;
    // Size ends this loop, not a number of questions: whole questions are added until the frame
    // reaches 4096 characters, so it ends somewhat above that. The frame starts empty, which
    // guarantees at least one question.
    while (frame.size() < 4096) {
        QJsonArray options;
        for (int o = 0; o < 4; ++o)
            options.append(QJsonObject{{"label", QStringLiteral("Option %1.%2").arg(n).arg(o)},
                                       {"description", "Takes this path and keeps the rest of the plan unchanged."}});
        // Questions with an even number allow several answers and the odd ones do not, so both
        // values of the flag are decoded.
        questions.append(QJsonObject{{"question", QStringLiteral("Question %1: how should the agent go on from here?").arg(n)},
                                     {"multi", n % 2 == 0}, {"options", options}});
        ++n;
        frame = compact(QJsonObject{{"type", "cli.ask"}, {"agentId", "agent-7f3a2c"}, {"id", "ask-42"},
                                    {"sessionId", "sess_01HXY4K9Q2V7"}, {"questions", questions}});
    }
    return frame;
}

// The caller builds the frame once and passes it in, so the cost of making the JSON stays outside
// the timed loop.
void decode(benchmark::State& state, const QString& frame) {
    SinkReceiver receiver;
    for (auto _ : state) {
        EngineEvent::dispatch(frame, receiver);
        // Makes the compiler treat the sum as used on each pass, so the work behind it has to be
        // done.
        benchmark::DoNotOptimize(receiver.seen);
    }
    // One item is one frame, which makes the reported items per second a frame rate.
    state.SetItemsProcessed(state.iterations());
    // Bytes are counted in UTF-8, not as QString's 16-bit units, so the rate describes the text's
    // encoded size. The conversion runs once, after the timed loop.
    state.SetBytesProcessed(state.iterations() * frame.toUtf8().size());
}

void BM_TimelineFrame(benchmark::State& state) { decode(state, timelineFrame()); }
void BM_CliAskFrame(benchmark::State& state) { decode(state, cliAskFrame()); }
// The macro registers the benchmark under the function's name, and RateReporter looks for exactly
// that text. Renaming the function alone would leave the rate at 0 and make a run with a minimum
// rate fail.
BENCHMARK(BM_TimelineFrame);
BENCHMARK(BM_CliAskFrame);

// Keeps the console output and notes the timeline frame's rate on CPU time.
class RateReporter : public benchmark::ConsoleReporter {
public:
    double timelineRate = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        // Only iteration runs count, so aggregates such as a mean over repetitions are passed
        // over; with several repetitions the last one stays. The time is the run's total in
        // seconds: 200000 iterations in 0.5 s give 400000 a second. The check for a time above 0
        // guards the division.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.benchmark_name() == "BM_TimelineFrame" && run.cpu_accumulated_time > 0)
                timelineRate = double(run.iterations) / run.cpu_accumulated_time;
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    double minTimelineRate = 0;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        // 20 is the length of the prefix, so the number starts right behind the equals sign. Other
        // arguments, the program name in argv[0] among them, go on to the benchmark library in
        // their old order.
        if (std::strncmp(argv[i], "--min-timeline-rate=", 20) == 0) minTimelineRate = std::stod(argv[i] + 20);
        else rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    // Both builders give the same text on each call, so these are the sizes of the frames measured
    // below.
    std::printf("frames: timeline %lld bytes, cli.ask %lld bytes\n", qlonglong(timelineFrame().toUtf8().size()),
                qlonglong(cliAskFrame().toUtf8().size()));
    benchmark::Initialize(&restCount, rest.data());
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Without the option, or with 0, the run only reports and always succeeds.
    if (minTimelineRate <= 0) return 0;
    std::printf("timeline frames: %.0f a second on one core (at least %.0f needed)\n", reporter.timelineRate, minTimelineRate);
    // The rate is still 0 if a filter left the timeline benchmark out, so a minimum combined with
    // such a filter ends in exit status 1.
    return reporter.timelineRate >= minTimelineRate ? 0 : 1;
}
