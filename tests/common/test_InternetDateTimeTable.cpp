/*
 * Runs parseInternetDateTime over accepted and refused texts built around one UTC instant. Each
 * row is compared by presence first and then by epoch milliseconds, with its text in the failure
 * trace.
 */
#include "common/InternetDateTime.h"

#include <gtest/gtest.h>

TEST(InternetDateTime, ReadsOnlyTheZonedInternetFormTable) {
    const QDateTime base(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::UTC);
    struct Row {
        const char* text;
        std::optional<QDateTime> expected;
    };
    // Offset rows work their instant out from the base: 09:26:53.589 at +02:30 is 06:56:53.589
    // UTC, so 9000 seconds come off, while -01:00 adds 3600. Digits past the third are dropped:
    // .123456 gives 123 ms.
    const QList<Row> rows = {
        {"2025-03-14T09:26:53Z", base},
        {"2025-03-14t09:26:53z", base},
        {"2025-03-14T09:26:53.589+02:30", base.addMSecs(589).addSecs(-(2 * 3600 + 30 * 60))},
        {"2025-03-14T09:26:53.5-01:00", base.addMSecs(500).addSecs(3600)},
        {"2025-03-14T09:26:53.123456Z", base.addMSecs(123)},
        {"2025-03-14T09:26:53", std::nullopt},        // no zone
        {"2025-03-14", std::nullopt},                 // a date alone
        {"2025-03-14T09:26Z", std::nullopt},          // no seconds
        {"2025-03-14 09:26:53Z", std::nullopt},
        {"2025-02-30T09:26:53Z", std::nullopt},
        {"2025-03-14T24:00:00Z", std::nullopt},
        {"2025-03-14T09:26:53+2:00", std::nullopt},
        {"2025-03-14T09:26:53+24:00", std::nullopt},
        {"2025-03-14T09:26:53.Z", std::nullopt},
        {" 2025-03-14T09:26:53Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        const auto read = parseInternetDateTime(QString::fromLatin1(row.text));
        ASSERT_EQ(read.has_value(), row.expected.has_value());
        if (read) EXPECT_EQ(read->toMSecsSinceEpoch(), row.expected->toMSecsSinceEpoch());
    }
}
