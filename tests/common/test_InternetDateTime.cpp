/*
 * Checks parseInternetDateTime against texts paired with the instant they must yield, or with
 * nullopt where the text must be refused. One loop parses each text, first compares whether there
 * is a value and then the milliseconds since the epoch, so an offset form equals its UTC form.
 */
#include "common/InternetDateTime.h"

#include <gtest/gtest.h>
#include <vector>

TEST(InternetDateTime, ReadsOnlyFullDateTimesWithAZone) {
    const QDateTime base(QDate(2026, 12, 21), QTime(10, 11, 12), Qt::UTC);
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Fractions are cut to whole milliseconds, not rounded: .999999 gives 999. The offset is taken
    // off the clock time, so 00:11:12 on the 22nd at +14:00 falls back to 10:11:12 UTC on the
    // 21st.
    const std::vector<Case> cases = {
        {"2026-12-21T10:11:12Z", base},
        {"2026-12-21t10:11:12z", base},
        {"2026-12-21T10:11:12.345Z", base.addMSecs(345)},
        {"2026-12-21T10:11:12.5Z", base.addMSecs(500)},
        {"2026-12-21T10:11:12.999999Z", base.addMSecs(999)},
        {"2026-12-21T11:11:12+01:00", base},
        {"2026-12-21T05:41:12.250-04:30", base.addMSecs(250)},
        {"2026-12-22T00:11:12+14:00", base},
        // No zone, a bare clock time, a date alone, other separators, impossible fields.
        {"2026-12-21T10:11:12", std::nullopt},
        {"10:11", std::nullopt},
        {"10:11:12Z", std::nullopt},
        {"2026-12-21", std::nullopt},
        {"2026-12-21 10:11:12Z", std::nullopt},
        {"2026-12-21T10:11Z", std::nullopt},
        {"2026-12-21T10:11:12.Z", std::nullopt},
        {"2026-12-21T10:11:12+0100", std::nullopt},
        {"2026-12-21T10:11:12+24:00", std::nullopt},
        {"2026-02-30T10:11:12Z", std::nullopt},
        {"2026-12-21T24:00:00Z", std::nullopt},
        {"2026-12-21T10:60:00Z", std::nullopt},
        {" 2026-12-21T10:11:12Z", std::nullopt},
        {"2026-12-21T10:11:12Z ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto parsed = parseInternetDateTime(QString::fromUtf8(c.text));
        // Fatal, because the next line dereferences the expected value whenever the text was
        // parsed.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.text;
        if (parsed) EXPECT_EQ(parsed->toMSecsSinceEpoch(), c.expected->toMSecsSinceEpoch()) << c.text;
    }
}
