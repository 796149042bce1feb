/*
 * Checks how agents and pairing requests are decoded from JSON, which statuses count as busy and
 * how they are coloured, how hex colours are read, and how avatars and the fallback glyph are
 * drawn. Many of the tests walk a table of cases and name the failing one in the message. The
 * drawing tests render several pixels to the point and probe single spots, so the expected colours
 * follow from the geometry and not from a stored picture.
 */
#include "agents/AgentAvatar.h"
#include "common/AgentStatus.h"
#include "agents/HexColor.h"
#include "agents/MenuAgent.h"
#include "agents/MenuAgentsModel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object and no error, so a slip in a test's JSON looks
// like a record without keys.
QJsonValue json(const char* text) { return QJsonDocument::fromJson(text).object(); }

// Left without its closing brace: agentWith() appends further keys, each piece starting with its
// own comma, and then closes the object.
const char* const kAgent = R"({"id":"a1","displayName":"Ann","emoji":"*","status":"ready")";

QJsonValue agentWith(const char* more) {
    return json((std::string(kAgent) + more + "}").c_str());
}

// Compared as text because QColor's own equality also looks at the colour's spec and 16-bit
// channels; a failure then shows readable numbers too.
std::string rgba(const QColor& c) {
    return QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha()).toStdString();
}

// The colour of the pixel under a point given in points (the image's device-independent units).
QColor at(const QImage& image, qreal x, qreal y) {
    const qreal s = image.devicePixelRatio();
    // The fraction is dropped: at 10 pixels to the point, 0.85 falls on pixel 8.
    return image.pixelColor(int(x * s), int(y * s));
}

} // namespace

// For the optional keys null is as good as absent, and unknown keys are ignored. One value of the
// wrong type rejects the whole agent, even deep inside the avatar, and so does a missing emoji or
// a null status.
TEST(MenuAgent, DecodesTheStrictWay) {
    struct Case {
        const char* more;
        bool decodes;
    };
    const Case cases[] = {
        {"", true},
        {R"(,"needsAttention":null,"host":null)", true},
        {R"(,"unknownKey":[1,2])", true},
        {R"(,"avatar":{"rows":["ab"],"colors":{"a":"#FF0000"}})", true},
        {R"(,"avatar":{"rows":["ab"]})", false},           // an avatar without "colors"
        {R"(,"avatar":{"rows":["ab"],"colors":{"a":1}})", false},
        {R"(,"avatar":"smile")", false},
        {R"(,"hostSsh":"yes")", false},
        {R"(,"needsAttention":1)", false},
        {R"(,"engine":7)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more);
        EXPECT_EQ(MenuAgent::fromJson(agentWith(c.more)).has_value(), c.decodes);
    }
    EXPECT_FALSE(MenuAgent::fromJson(json(R"({"id":"a1","displayName":"Ann","status":"ready"})")));  // no emoji
    EXPECT_FALSE(MenuAgent::fromJson(json(R"({"id":"a1","displayName":"Ann","emoji":"*","status":null})")));
    EXPECT_FALSE(MenuAgent::fromJson(QJsonValue(QStringLiteral("a1"))));

    const auto full = MenuAgent::fromJson(agentWith(
        R"(,"needsAttention":null,"hasUnread":false,"muted":true,"host":"box","hostSsh":true,"hostOffline":false,"engine":"claude-cli","avatar":{"rows":["a."],"colors":{"a":"#00FF00"}})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, "a1");
    EXPECT_EQ(full->displayName, "Ann");
    // Null leaves the optional empty, whereas the false values below must arrive as real values.
    EXPECT_FALSE(full->needsAttention.has_value());
    EXPECT_EQ(full->hasUnread, false);
    EXPECT_EQ(full->muted, true);
    EXPECT_EQ(full->host, QString("box"));
    EXPECT_EQ(full->hostSsh, true);
    EXPECT_EQ(full->hostOffline, false);
    EXPECT_EQ(full->engine, QString("claude-cli"));
    ASSERT_TRUE(full->avatar);
    EXPECT_EQ(full->avatar->rows, QStringList{"a."});
    EXPECT_EQ(full->avatar->colors.value("a"), "#00FF00");
}

// Equality has to tell a key that was not sent from one sent as false, while an explicit null
// equals absence.
TEST(MenuAgent, AbsentIsNotFalse) {
    const auto absent = MenuAgent::fromJson(agentWith(""));
    const auto falseUnread = MenuAgent::fromJson(agentWith(R"(,"hasUnread":false)"));
    ASSERT_TRUE(absent && falseUnread);
    EXPECT_NE(*absent, *falseUnread);
    EXPECT_EQ(*absent, *MenuAgent::fromJson(agentWith(R"(,"hasUnread":null)")));
}

// "sas" may be missing, but if present it must be a string: the number 12 rejects the whole
// record. A missing "ip" rejects it too.
TEST(PendingPair, Decodes) {
    const auto pair = PendingPair::fromJson(json(R"({"id":"p1","name":"Phone","ip":"10.0.0.2","sas":"1234"})"));
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->sas, QString("1234"));
    EXPECT_FALSE(PendingPair::fromJson(json(R"({"id":"p1","name":"Phone","ip":"10.0.0.2"})"))->sas);
    EXPECT_FALSE(PendingPair::fromJson(json(R"({"id":"p1","name":"Phone"})")));
    EXPECT_FALSE(PendingPair::fromJson(json(R"({"id":"p1","name":"Phone","ip":"x","sas":12})")));
}

// Names are cut on decode after 256 user-perceived characters, never inside one, and marked as cut.
TEST(MenuAgent, LongNamesAreCutByCharacters) {
    // A letter and a combining accent: two UTF-16 units, one character to the reader.
    const QString accented = QStringLiteral("e\u0301");
    // Two regional indicators of two UTF-16 units each make one flag. 257 flags are 1028 units and
    // lose just the last flag; a limit of 256 units would have kept only 64.
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");
    const struct {
        const char* name;
        QString given;
        QString kept;
    } cases[] = {
        {"a short name stays", "Ada", "Ada"},
        {"256 characters stay", QString(256, 'x'), QString(256, 'x')},
        {"100 KB is cut", QString(100000, 'x'), QString(256, 'x') + "…"},
        {"accents stay with their letters", accented.repeated(300), accented.repeated(256) + "…"},
        {"256 accented letters stay whole", accented.repeated(256), accented.repeated(256)},
        {"flags are one character each", flag.repeated(257), flag.repeated(256) + "…"},
    };
    for (const auto& c : cases) {
        QJsonObject agent = agentWith("").toObject();
        agent.insert("displayName", c.given);
        const auto decoded = MenuAgent::fromJson(agent);
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->displayName, c.kept) << c.name;
        // The same limit holds for the name in a pairing request, so each case runs through both
        // decoders.
        const auto pair = PendingPair::fromJson(QJsonObject{{"id", "p1"}, {"name", c.given}, {"ip", "10.0.0.2"}});
        ASSERT_TRUE(pair) << c.name;
        EXPECT_EQ(pair->name, c.kept) << c.name;
    }
}

// Words are matched exactly, case included: "Running" is not busy and gets the secondary colour,
// like any word outside the known ones. Busy and coloured are separate matters, as "onboarding"
// has a colour of its own without being busy.
TEST(AgentStatus, BusyWordsAndColours) {
    struct Case {
        std::optional<QString> status;
        bool busy;
        QColor color;
    };
    const Case cases[] = {
        {QString("ready"), false, NamedColor::green()},
        {QString("thinking"), true, NamedColor::cyan()},
        {QString("running"), true, NamedColor::cyan()},
        {QString("reloading"), true, NamedColor::cyan()},
        {QString("onboarding"), false, NamedColor::yellow()},
        {QString("awaiting-approval"), false, NamedColor::pink()},
        {QString("Running"), false, NamedColor::secondary()},
        {QString("idle"), false, NamedColor::secondary()},
        {QString(""), false, NamedColor::secondary()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status->toStdString());
        EXPECT_EQ(agentIsBusy(c.status), c.busy);
        EXPECT_EQ(MenuAgentsModel::statusColor(*c.status), c.color);
    }
    // Kept out of the table, whose loop reads the text of every status; no status at all is not
    // busy.
    EXPECT_FALSE(agentIsBusy(std::optional<QString>()));
}

// Blanks around the text and one "#" go first, and exactly six characters must remain, or the
// result is white. Of those six, the digits before the first foreign character count as one
// number: "12zz00" gives 0x12, which lands in the blue channel, and "zz0000" gives 0, which is
// black.
TEST(HexColor, ReadsSixDigitsElseWhite) {
    struct Case {
        QString text;
        QColor color;
    };
    const QColor white(255, 255, 255), black(0, 0, 0);
    const Case cases[] = {
        {"#FF8000", QColor(255, 128, 0)},
        {"ff8000", QColor(255, 128, 0)},
        {"\t#Ff8000 ", QColor(255, 128, 0)},
        {QString::fromUtf8("\u00A0#102030\u2003"), QColor(16, 32, 48)}, // other spaces are blanks too
        {"", white},
        {"#", white},
        {"#FFF", white},
        {"#FF80001", white},
        {"##FF8000", white},               // only one "#" goes
        {"#FF8000\n", white},              // a line break is not trimmed
        {"zz0000", black},                 // no leading digit: 0
        {"12zz00", QColor(0, 0, 0x12)},    // the leading digits only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(rgba(colorFromHexString(c.text)), rgba(c.color));
    }
}

// The expected winners fit a score of largest minus smallest channel: #804040 gives (128 - 64) /
// 255 = 0.25 and #FF8080 gives (255 - 128) / 255 = 0.498. A grey scores 0 yet still beats a
// malformed value. QMap goes through its keys in sorted order, so on equal scores "a" wins over
// "b". The blank in " #FF0000" makes it malformed here, although colorFromHexString() would trim
// it.
TEST(AgentAvatar, AccentIsTheMostVibrantColour) {
    struct Case {
        QMap<QString, QString> colors;
        QColor accent;
    };
    const Case cases[] = {
        {{{"a", "#808080"}, {"b", "#FF0000"}, {"c", "abc"}}, QColor(255, 0, 0)},
        {{{"c", "#808080"}, {"b", "abc"}, {"a", "#FF0000"}}, QColor(255, 0, 0)},
        {{}, NamedColor::cyan()},
        {{{"a", "junk"}}, QColor(255, 255, 255)},          // the only value, read as it is
        {{{"a", "#000000"}, {"b", "junk"}}, QColor(0, 0, 0)}, // any valid colour beats a malformed one
        {{{"a", "#00FF00"}, {"b", "#0000FF"}}, QColor(0, 255, 0)}, // equal: the first met wins
        {{{"a", "#804040"}, {"b", "#FF8080"}}, QColor(255, 128, 128)}, // 0.25 against 0.498
        {{{"a", " #FF0000"}, {"b", "#101010"}}, QColor(16, 16, 16)}, // no blanks allowed here
    };
    for (const Case& c : cases) {
        AgentAvatar avatar{.rows = {"a"}, .colors = c.colors};
        EXPECT_EQ(rgba(avatar.accentColor()), rgba(c.accent)) << c.colors.keys().join(",").toStdString();
    }
}

TEST(AgentAvatar, MenuBarImageCells) {
    const QColor red(255, 0, 0), blue(0, 0, 255), dotColor(0, 255, 0);
    const AgentAvatar avatar{.rows = {"rb", "r."}, .colors = {{"r", "#FF0000"}, {"b", "#0000FF"}, {".", "#00FF00"}}};
    const QImage image = avatar.menuBarImage(18, std::nullopt, 10);
    ASSERT_EQ(image.size(), QSize(180, 180));
    // An avatar brings its own colours and must not be marked as a template; the fallback glyph,
    // drawn in plain black, is.
    EXPECT_FALSE(isTemplateImage(image));
    // cell 9 pt, inset 0.54 pt, corner radius 1.98 pt
    struct Probe {
        qreal x, y;
        QColor color;
    };
    // The first cell's corner arc is centred at 0.54 + 1.98 = 2.52 both ways. The point (0.85,
    // 0.85) lies 2.36 from there, beyond the radius of 1.98, and (1.3, 1.3) lies 1.73 away, within
    // it.
    const Probe probes[] = {
        {4.5, 4.5, red},         {13.5, 4.5, blue},          {4.5, 13.5, red},
        {13.5, 13.5, Qt::transparent},                       // "." is never drawn
        {0.4, 4.5, Qt::transparent},  {0.7, 4.5, red},       // the inset edge at 0.54
        {8.6, 4.5, Qt::transparent},  {8.3, 4.5, red},       // and at 9 - 0.54
        {0.85, 0.85, Qt::transparent},                       // cut off by the rounded corner
        {1.3, 1.3, red},                                     // inside the 1.98 pt arc
        {9.4, 9.4, Qt::transparent},                         // between the cells
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(p.x).arg(p.y).toStdString());
        EXPECT_EQ(rgba(at(image, p.x, p.y)), rgba(p.color));
    }

    const QImage dotted = avatar.menuBarImage(18, dotColor, 10);
    // A 6.12 pt circle touching the top and right edges: its centre at (14.94, 3.06).
    EXPECT_EQ(rgba(at(dotted, 14.94, 3.06)), rgba(dotColor));
    // The blue cell ends at 17.46 on the right and 0.54 at the top, so at 17.8 here and at 0.2 in
    // the next check only the dot can give the colour.
    EXPECT_EQ(rgba(at(dotted, 17.8, 3.06)), rgba(dotColor));
    EXPECT_EQ(rgba(at(dotted, 14.94, 0.2)), rgba(dotColor));
    // Offsets of 2.64 and 2.46 from the centre make a distance of 3.61, past the radius of 3.06,
    // so the cell shows through.
    EXPECT_EQ(rgba(at(dotted, 12.3, 0.6)), rgba(blue));  // the square's corner, outside the circle
    EXPECT_EQ(rgba(at(dotted, 14.94, 6.5)), rgba(blue)); // just below it
}

// The grid is the larger of the number of rows and the longest row's length in characters: rows of
// 2, 5 and 1 give 5, although there are only three of them.
TEST(AgentAvatar, GridFollowsTheLongerSide) {
    struct Case {
        QStringList rows;
        int grid;
    };
    const Case cases[] = {{{"abc"}, 3}, {{"a", "b", "c", "d"}, 4}, {{"ab", "abcde", "a"}, 5}, {{}, 0},
                          {{QString::fromUtf8("e\u0301e\u0301")}, 2}}; // combining accents are one character each
    for (const Case& c : cases) EXPECT_EQ(AgentAvatar{.rows = c.rows}.grid(), c.grid) << c.rows.join("|").toStdString();

    // One row of three: the cells fill the top third; an unknown character is white.
    const QImage row = AgentAvatar{.rows = {"axa"}, .colors = {{"a", "#0000FF"}}}.menuBarImage(30, std::nullopt, 4);
    // A grid of 3 over 30 points makes cells of 10, so x = 5, 15 and 25 are the centres of the
    // three cells, and y = 15 lies in the row below, which has no text.
    EXPECT_EQ(rgba(at(row, 5, 5)), rgba(QColor(0, 0, 255)));
    EXPECT_EQ(rgba(at(row, 15, 5)), rgba(QColor(255, 255, 255)));
    EXPECT_EQ(rgba(at(row, 25, 5)), rgba(QColor(0, 0, 255)));
    EXPECT_EQ(rgba(at(row, 15, 15)), rgba(QColor(Qt::transparent)));

    // Unequal rows: the short one ends early.
    const QImage ragged = AgentAvatar{.rows = {"aa", "a"}, .colors = {{"a", "#0000FF"}}}.menuBarImage(20, {}, 4);
    // A grid of 2 over 20 points makes cells of 10 again; (15, 15) is where the second row's
    // missing character would be.
    EXPECT_EQ(rgba(at(ragged, 15, 5)), rgba(QColor(0, 0, 255)));
    EXPECT_EQ(rgba(at(ragged, 15, 15)), rgba(QColor(Qt::transparent)));
    EXPECT_EQ(rgba(at(ragged, 5, 15)), rgba(QColor(0, 0, 255)));

    // No rows: a transparent square, with the dot when one is given.
    const QImage empty = AgentAvatar{}.menuBarImage(18, QColor(0, 255, 0), 2);
    // The size comes from the side asked for, 18 points at 2 pixels each, and not from the rows.
    EXPECT_EQ(empty.size(), QSize(36, 36));
    EXPECT_EQ(rgba(at(empty, 4, 4)), rgba(QColor(Qt::transparent)));
    // The dot sits where it does on a drawn avatar, centred at (14.94, 3.06).
    EXPECT_EQ(rgba(at(empty, 15, 3)), rgba(QColor(0, 255, 0)));
}

TEST(AgentAvatar, FallbackGlyphIsTwoCapsuleRings) {
    const QImage glyph = fallbackMenuBarImage(13, 10);
    EXPECT_EQ(glyph.size(), QSize(200, 130)); // ceil(19.24) x ceil(13) points
    EXPECT_TRUE(isTemplateImage(glyph));
    const QColor black(0, 0, 0), clear(Qt::transparent);
    // First capsule: outer (0.75, 0.75, 7.08 x 11.5), hole inset a further 1.95.
    // Second capsule: its column starts at 10.66, so its outer shape at 11.41.
    struct Probe {
        qreal x, y;
        QColor color;
    };
    // Halfway down, the first ring runs from x = 0.75 to 7.83 with its hole from 2.70 to 5.88, and
    // the second from 11.41 to 18.49 with its hole from 13.36 to 16.54. The probes at y = 6.5
    // cross both walls and the hole of each. Those at x = 4.29 go down the first ring's middle:
    // its top wall reaches from 0.75 to 2.70, so 1.5 and 2.2 are black, and 12.6 is below its end
    // at 12.25.
    const Probe probes[] = {
        {0.5, 6.5, clear},  {1.5, 6.5, black},  {4.29, 6.5, clear},   {7.2, 6.5, black}, {8.1, 6.5, clear},
        {4.29, 1.5, black}, {4.29, 12.6, clear}, {9.6, 6.5, clear},   {11.1, 6.5, clear}, {12.2, 6.5, black},
        {14.95, 6.5, clear}, {17.8, 6.5, black}, {19.5, 6.5, clear},  {4.29, 2.2, black},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(p.x).arg(p.y).toStdString());
        EXPECT_EQ(rgba(at(glyph, p.x, p.y)), rgba(p.color));
    }
}
