// The text side of agent questions: the escalations reply, question blocks in replies, the
// content key and the answer text. Pure functions; they may run on any thread.
#include "common/StrictJson.h"
#include "notch/NotchController.h"

#include <QHashSeed>
#include <QJsonDocument>

namespace {
const QString kOpeningFence = QStringLiteral("```ondrel-ask");
const QString kClosingFence = QStringLiteral("```");
// The quotes are part of the search, so prose that merely uses the word questions does not count
// as a block.
const QString kQuestionsWord = QStringLiteral("\"questions\"");

// One entry of the engine's reply before it is judged. An empty asks means a plain question, whose
// text is in question.
struct Escalation {
    QString id;
    QString channel;
    QString status;
    QString question;
    QList<NotchAsk::Q> asks;
};

// Fields are read first and ok() is tested once at the end, so q may be half filled until then and
// must not be used earlier.
std::optional<NotchAsk::Q> decodeAsk(const QJsonValue& value) {
    const auto object = StrictJson::asObject(value);
    if (!object) return std::nullopt;
    StrictJson json(*object);
    NotchAsk::Q q;
    q.question = json.requiredString("question");
    q.options = json.requiredStringList("options");
    q.multi = json.optionalBool("multi").value_or(false);
    if (!json.ok()) return std::nullopt;
    return q;
}

std::optional<Escalation> decodeEscalation(const QJsonValue& value) {
    const auto object = StrictJson::asObject(value);
    if (!object) return std::nullopt;
    StrictJson json(*object);
    Escalation e;
    e.id = json.requiredString("id");
    e.channel = json.requiredString("channel");
    e.status = json.requiredString("status");
    e.question = json.requiredString("question");
    const QJsonValue asks = object->value(QLatin1String("asks"));
    // Absent and null both mean that there are no structured questions. Anything else must decode
    // in full, or the escalation is refused.
    if (!asks.isUndefined() && !asks.isNull()) {
        auto list = StrictJson::list<NotchAsk::Q>(asks, decodeAsk);
        if (!list) return std::nullopt;
        e.asks = std::move(*list);
    }
    if (!json.ok()) return std::nullopt;
    return e;
}

// The options of one block element: all texts, or all objects with a label; a mix gives none.
QStringList blockOptions(const QJsonValue& value) {
    if (!value.isArray()) return {};
    const QJsonArray list = value.toArray();
    if (list.isEmpty()) return {};
    QStringList out;
    if (std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isString(); })) {
        for (const QJsonValue& v : list) {
            if (!v.toString().isEmpty()) out.append(v.toString());
        }
        return out;
    }
    // Strings and objects are not combined: ["a", {"label": "b"}] yields no options, and the
    // question then takes free text.
    if (!std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isObject(); })) return {};
    for (const QJsonValue& v : list) {
        const QJsonObject option = v.toObject();
        const QJsonValue label = option.value(QLatin1String("label"));
        // An option without a usable label is dropped on its own; the others stay.
        if (!label.isString() || label.toString().isEmpty()) continue;
        QString text = label.toString();
        const QJsonValue description = option.value(QLatin1String("description"));
        if (description.isString() && !description.toString().isEmpty()) {
            // Label "Red" with description "warm" becomes "Red — warm". This joined text is also
            // what askAnswers sends back as the answer.
            text += QStringLiteral(" \u2014 ") + description.toString();
        }
        out.append(text);
    }
    return out;
}

std::optional<NotchAsk::Q> blockQuestion(const QJsonObject& element) {
    const QJsonValue prompt = element.value(QLatin1String("prompt"));
    const QJsonValue question = element.value(QLatin1String("question"));
    QString text;
    // A textual prompt wins even when it is blank: the question field is then not consulted and
    // the element gives no question.
    if (prompt.isString()) text = prompt.toString();
    else if (question.isString()) text = question.toString();
    else return std::nullopt;
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    NotchAsk::Q q;
    q.question = text;
    q.options = blockOptions(element.value(QLatin1String("options")));
    const QJsonValue multiSelect = element.value(QLatin1String("multiSelect"));
    // A boolean multiSelect overrides kind, so false together with kind "multi" still means single
    // choice.
    q.multi = multiSelect.isBool() ? multiSelect.toBool()
                                   : element.value(QLatin1String("kind")) == QJsonValue(QStringLiteral("multi"));
    return q;
}

// Where the fenced block's body starts and its closing fence starts; none without both fences.
std::optional<std::pair<qsizetype, qsizetype>> fencedBody(const QString& text) {
    const qsizetype open = text.indexOf(kOpeningFence);
    if (open < 0) return std::nullopt;
    const qsizetype bodyStart = open + kOpeningFence.size();
    // The search starts after the opening fence, whose own backticks would otherwise match as the
    // closing one.
    const qsizetype close = text.indexOf(kClosingFence, bodyStart);
    if (close < 0) return std::nullopt;
    // The second position is exclusive, the first character of the closing fence, so the body
    // length is simply the difference.
    return std::make_pair(bodyStart, close);
}

// The span from the first "{" to the last "}" of a text that mentions "questions"; none otherwise.
std::optional<std::pair<qsizetype, qsizetype>> bareSpan(const QString& text) {
    if (!text.contains(kQuestionsWord)) return std::nullopt;
    const qsizetype first = text.indexOf(QLatin1Char('{'));
    const qsizetype last = text.lastIndexOf(QLatin1Char('}'));
    if (first < 0 || last < 0 || first >= last) return std::nullopt;
    // Here both positions are inclusive, as they point at the braces themselves. Callers therefore
    // add 1 to the length, unlike with fencedBody.
    return std::make_pair(first, last);
}
} // namespace

// Chooses the first escalation in reply order that is pending, has an id and suits the card. An
// unreadable reply and one with nothing suitable both give no value.
std::optional<NotchController::EscalationAsk> NotchController::escalationAskFromReply(const QByteArray& body,
                                                                                      const QString& agentId) {
    if (body.isEmpty()) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) return std::nullopt;
    const auto escalations =
        StrictJson::list<Escalation>(document.object().value(QLatin1String("escalations")), decodeEscalation);
    if (!escalations) return std::nullopt;
    for (const Escalation& e : *escalations) {
        if (e.status != QLatin1String("pending") || e.id.isEmpty()) continue;
        // Structured questions are taken from the "operator" channel alone; a plain question is
        // accepted from any channel.
        if (e.channel != QLatin1String("operator") && !e.asks.isEmpty()) continue;
        EscalationAsk chosen;
        chosen.ask.escalationId = e.id;
        chosen.ask.agentId = agentId;
        // A plain question is wrapped as a single one without options, so its text field must be
        // open from the start.
        chosen.otherOpen = e.asks.isEmpty();
        chosen.ask.questions = e.asks.isEmpty() ? QList<NotchAsk::Q>{NotchAsk::Q{e.question, {}, false}} : e.asks;
        return chosen;
    }
    return std::nullopt;
}

// An element that is not an object voids the block, while an object without usable text is merely
// skipped. A result therefore holds at least one question.
std::optional<QList<NotchAsk::Q>> NotchController::questionsFromJson(const QString& text) {
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) return std::nullopt;
    const QJsonValue list = document.object().value(QLatin1String("questions"));
    if (!list.isArray()) return std::nullopt;
    QList<NotchAsk::Q> questions;
    for (const QJsonValue& element : list.toArray()) {
        if (!element.isObject()) return std::nullopt;
        if (auto q = blockQuestion(element.toObject())) questions.append(std::move(*q));
    }
    if (questions.isEmpty()) return std::nullopt;
    return questions;
}

// The fenced block is tried first. If its body does not parse, the search falls back to the
// outermost braces of the whole text, so a damaged fence does not by itself lose the questions.
std::optional<QList<NotchAsk::Q>> NotchController::parseAskFromReply(const QString& text) {
    if (const auto body = fencedBody(text)) {
        auto questions = questionsFromJson(text.mid(body->first, body->second - body->first).trimmed());
        if (questions) return questions;
    }
    if (const auto span = bareSpan(text)) return questionsFromJson(text.mid(span->first, span->second - span->first + 1));
    return std::nullopt;
}

// Finds the block as parseAskFromReply does but does not parse it: a fenced block is removed
// whatever it contains, and the bare span is considered only when there is no fence.
QString NotchController::stripAskBlock(const QString& text) {
    QString out = text;
    if (const auto body = fencedBody(text)) {
        // The body position lies past the opening fence, so its length is taken off to remove the
        // fence as well.
        const qsizetype open = body->first - kOpeningFence.size();
        out.remove(open, body->second + kClosingFence.size() - open);
    } else if (const auto span = bareSpan(text)) {
        out.remove(span->first, span->second - span->first + 1);
    }
    return out.trimmed();
}

// Because of the seed, keys can be compared within one run but must not be stored. Question and
// option order count; the multi flag does not, so two asks that differ in it alone share a key.
QString NotchController::askContentKey(const QList<NotchAsk::Q>& questions) {
    // Qt's hash, seeded once per process; a separator keeps ("ab", "c") apart from ("a", "bc").
    size_t hash = QHashSeed::globalSeed();
    const auto feed = [&hash](const QString& text) {
        hash = qHash(text, hash);
        hash = qHash(QChar(0xFFFF), hash);
    };
    for (const NotchAsk::Q& q : questions) {
        feed(q.question);
        for (const QString& option : q.options) feed(option);
    }
    return QString::number(static_cast<qint64>(hash), 36);
}

// Builds one "Q: … / A: …" pair per question, separated by blank lines. Short picks or custom
// lists are tolerated and read as nothing chosen, which gives "(no selection)".
QString NotchController::askAnswers(const NotchAsk& ask, const QList<QSet<int>>& picks, const QStringList& custom) {
    QStringList lines;
    for (qsizetype i = 0; i < ask.questions.size(); ++i) {
        const NotchAsk::Q& q = ask.questions[i];
        QList<int> picked = i < picks.size() ? picks[i].values() : QList<int>();
        // A QSet has no fixed order; sorting makes the answer follow the order of the options.
        // Picks {2, 0} of A, B, C give "A, C".
        std::sort(picked.begin(), picked.end());
        QStringList texts;
        for (int index : picked) {
            if (index >= 0 && index < q.options.size()) texts.append(q.options[index]);
        }
        const QString freeText = i < custom.size() ? custom[i] : QString();
        // The "Other: " label sets typed text apart from listed options: pick A plus the text
        // "later" gives "A, Other: later". Without options there is nothing to tell apart, so the
        // text stands alone.
        if (!freeText.isEmpty()) texts.append(q.options.isEmpty() ? freeText : QStringLiteral("Other: ") + freeText);
        const QString answer = texts.isEmpty() ? QStringLiteral("(no selection)") : texts.join(QStringLiteral(", "));
        lines.append(QStringLiteral("Q: ") + q.question + QStringLiteral("\nA: ") + answer);
    }
    return lines.join(QStringLiteral("\n\n"));
}
