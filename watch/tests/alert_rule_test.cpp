// The alert rules as a table of cases on a pinned clock in a pinned zone: drop sizes and
// shares, the target, new lows, returns to stock, rises, the day's cap and quiet hours
// across midnight.
#include "platform/clock.h"
#include "watch/alert_rule.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace hh;

namespace {

// No summer time, so every local time below exists exactly once.
const QTimeZone kZone("Asia/Shanghai");

// Reads the text as wall-clock time in kZone, as the claim tests do.
qint64 local_ms(const char* text)
{
    return QDateTime(QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")).date(),
                     QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm")).time(), kZone)
        .toMSecsSinceEpoch();
}

// Turns off the default any-drop rule, so a case checks the one rule it sets alone.
AlertRule only(void (*change)(AlertRule&))
{
    AlertRule r;
    r.any_drop = false;
    change(r);
    return r;
}

AlertFacts drop_from(qint64 stored, qint64 current)
{
    AlertFacts f;
    f.stored_fen = stored;
    f.current_fen = current;
    return f;
}

// The expected verdict and which events, a price event or a return to stock, the decision reports.
struct RuleCase {
    const char* name;
    AlertRule rule;
    AlertFacts facts;
    const char* now;   // local time in kZone
    AlertDecision::Verdict verdict;
    bool price_event;
    bool back_in_stock;
};

// Start 1320 is above end 420, which makes the quiet span wrap past midnight.
const QuietHours kNight{22 * 60, 7 * 60};   // 22:00-07:00, across midnight

// Changes a copy, so each case builds its facts in one expression.
AlertFacts with(AlertFacts f, void (*change)(AlertFacts&))
{
    change(f);
    return f;
}

class Rules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(Rules, DecideWhetherANoticeIsDueHeldOrCapped)
{
    const RuleCase& c = GetParam();
    FixedClock clock(local_ms(c.now));
    // Each case is decided on the pinned clock in kZone with the same quiet hours.
    const AlertDecision d = decide_alert(c.rule, c.facts, kNight, clock.now_ms(), kZone);
    EXPECT_EQ(d.verdict, c.verdict);
    EXPECT_EQ(d.price_event, c.price_event);
    EXPECT_EQ(d.back_in_stock, c.back_in_stock);
}

using V = AlertDecision;

// Worked numbers: a 2000 fen floor is met by 12000 → 10000 but not by 10001. Ten per cent of 12000
// is 1200, so 10800 sends and 10801 does not. 3 → 1 fen drops two of three, above 50%. The target
// and the 180-day low compare as at-or-below and strictly-below. Quiet hours include 22:00 and
// exclude 07:00, and are checked before the cap: QuietBeforeCap is Held, not Capped.
INSTANTIATE_TEST_SUITE_P(
    Table, Rules,
    ::testing::Values(
        // The default: every drop, as before rules.
        RuleCase{"DefaultAnyDrop", AlertRule{}, drop_from(12000, 11999), "2026-03-10 12:00", V::Send, true, false},
        RuleCase{"DefaultNoRise", AlertRule{}, drop_from(12000, 12001), "2026-03-10 12:00", V::Nothing, false, false},
        RuleCase{"DefaultUnchanged", AlertRule{}, drop_from(12000, 12000), "2026-03-10 12:00", V::Nothing, false, false},
        RuleCase{"AlreadyAnnouncedAtThisPrice", AlertRule{},
                 with(drop_from(12000, 10000), [](AlertFacts& f) { f.price_announced = true; }), "2026-03-10 12:00",
                 V::Nothing, false, false},
        // Drops of at least N yuan.
        RuleCase{"YuanFloorMet", only([](AlertRule& r) { r.min_drop_fen = 2000; }), drop_from(12000, 10000),
                 "2026-03-10 12:00", V::Send, true, false},
        RuleCase{"YuanFloorMissedByAFen", only([](AlertRule& r) { r.min_drop_fen = 2000; }), drop_from(12000, 10001),
                 "2026-03-10 12:00", V::Nothing, false, false},
        // Drops of at least N per cent of the stored price.
        RuleCase{"TenPercentExactly", only([](AlertRule& r) { r.min_drop_percent = 10; }), drop_from(12000, 10800),
                 "2026-03-10 12:00", V::Send, true, false},
        RuleCase{"TenPercentMissed", only([](AlertRule& r) { r.min_drop_percent = 10; }), drop_from(12000, 10801),
                 "2026-03-10 12:00", V::Nothing, false, false},
        RuleCase{"PercentOfACheapOffer", only([](AlertRule& r) { r.min_drop_percent = 50; }), drop_from(3, 1),
                 "2026-03-10 12:00", V::Send, true, false},
        // At or below the target.
        RuleCase{"AtTarget", only([](AlertRule& r) { r.at_target = true; }),
                 with(drop_from(12000, 10000), [](AlertFacts& f) { f.target_fen = 10000; }), "2026-03-10 12:00", V::Send,
                 true, false},
        RuleCase{"AboveTarget", only([](AlertRule& r) { r.at_target = true; }),
                 with(drop_from(12000, 10000), [](AlertFacts& f) { f.target_fen = 9999; }), "2026-03-10 12:00",
                 V::Nothing, false, false},
        RuleCase{"TargetRuleWithoutTarget", only([](AlertRule& r) { r.at_target = true; }), drop_from(12000, 100),
                 "2026-03-10 12:00", V::Nothing, false, false},
        // A new low of the last 180 days.
        RuleCase{"NewLow", only([](AlertRule& r) { r.new_low = true; }),
                 with(drop_from(12000, 9000), [](AlertFacts& f) { f.lowest_180_fen = 9001; }), "2026-03-10 12:00",
                 V::Send, true, false},
        RuleCase{"EqualToTheLowIsNoNewLow", only([](AlertRule& r) { r.new_low = true; }),
                 with(drop_from(12000, 9000), [](AlertFacts& f) { f.lowest_180_fen = 9000; }), "2026-03-10 12:00",
                 V::Nothing, false, false},
        RuleCase{"HistoryUnknown", only([](AlertRule& r) { r.new_low = true; }), drop_from(12000, 9000),
                 "2026-03-10 12:00", V::Nothing, false, false},
        // Rises, only when asked for.
        RuleCase{"Rise", [] { AlertRule r; r.on_rise = true; return r; }(), drop_from(12000, 13000), "2026-03-10 12:00",
                 V::Send, true, false},
        // Back in stock.
        RuleCase{"BackInStock", only([](AlertRule& r) { r.back_in_stock = true; }),
                 with(drop_from(12000, 12000),
                      [](AlertFacts& f) {
                          // Last seen out of stock and now in stock: a return with no price event.
                          f.last_availability = Availability::OutOfStock;
                          f.availability = Availability::InStock;
                      }),
                 "2026-03-10 12:00", V::Send, false, true},
        RuleCase{"BackorderToPreorder", only([](AlertRule& r) { r.back_in_stock = true; }),
                 with(drop_from(12000, 12000),
                      [](AlertFacts& f) {
                          // Going from backorder to preorder also counts as a return.
                          f.last_availability = Availability::Backorder;
                          f.availability = Availability::Preorder;
                      }),
                 "2026-03-10 12:00", V::Send, false, true},
        RuleCase{"ReturnAlreadyAnnounced", only([](AlertRule& r) { r.back_in_stock = true; }),
                 with(drop_from(12000, 12000),
                      [](AlertFacts& f) {
                          // The return was already announced, so it is not sent a second time.
                          f.last_availability = Availability::OutOfStock;
                          f.availability = Availability::InStock;
                          f.return_announced = true;
                      }),
                 "2026-03-10 12:00", V::Nothing, false, false},
        RuleCase{"FirstSeenInStockIsNoReturn", only([](AlertRule& r) { r.back_in_stock = true; }),
                 with(drop_from(12000, 12000), [](AlertFacts& f) { f.availability = Availability::InStock; }),
                 "2026-03-10 12:00", V::Nothing, false, false},
        RuleCase{"AnUnknownCellIsNoReturn", only([](AlertRule& r) { r.back_in_stock = true; }),
                 with(drop_from(12000, 12000), [](AlertFacts& f) { f.last_availability = Availability::OutOfStock; }),
                 "2026-03-10 12:00", V::Nothing, false, false},
        RuleCase{"ADropOutOfStockWaits", AlertRule{},
                 with(drop_from(12000, 9000), [](AlertFacts& f) { f.availability = Availability::OutOfStock; }),
                 "2026-03-10 12:00", V::Nothing, false, false},
        RuleCase{"DropAndReturnTogether", [] { AlertRule r; r.back_in_stock = true; return r; }(),
                 with(drop_from(12000, 9000),
                      [](AlertFacts& f) {
                          // A drop and a return together send one decision carrying both events.
                          f.last_availability = Availability::OutOfStock;
                          f.availability = Availability::InStock;
                      }),
                 "2026-03-10 12:00", V::Send, true, true},
        // The day's cap.
        RuleCase{"UnderTheCap", [] { AlertRule r; r.daily_cap = 2; return r; }(),
                 with(drop_from(12000, 9000), [](AlertFacts& f) { f.sent_today = 1; }), "2026-03-10 12:00", V::Send, true,
                 false},
        RuleCase{"AtTheCap", [] { AlertRule r; r.daily_cap = 2; return r; }(),
                 with(drop_from(12000, 9000), [](AlertFacts& f) { f.sent_today = 2; }), "2026-03-10 12:00", V::Capped,
                 true, false},
        // Quiet hours from 22:00 to 07:00, across midnight.
        RuleCase{"QuietLateEvening", AlertRule{}, drop_from(12000, 9000), "2026-03-10 23:30", V::Held, true, false},
        RuleCase{"QuietFromItsFirstMinute", AlertRule{}, drop_from(12000, 9000), "2026-03-10 22:00", V::Held, true,
                 false},
        RuleCase{"QuietAfterMidnight", AlertRule{}, drop_from(12000, 9000), "2026-03-11 00:10", V::Held, true, false},
        RuleCase{"QuietUntilItsLastMinute", AlertRule{}, drop_from(12000, 9000), "2026-03-11 06:59", V::Held, true,
                 false},
        RuleCase{"AwakeAtItsEnd", AlertRule{}, drop_from(12000, 9000), "2026-03-11 07:00", V::Send, true, false},
        RuleCase{"AwakeBeforeItsStart", AlertRule{}, drop_from(12000, 9000), "2026-03-10 21:59", V::Send, true, false},
        RuleCase{"QuietBeforeCap", [] { AlertRule r; r.daily_cap = 1; return r; }(),
                 with(drop_from(12000, 9000), [](AlertFacts& f) { f.sent_today = 5; }), "2026-03-10 23:00", V::Held, true,
                 false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(QuietHoursText, ReadsTheShapesAUserWritesAndRefusesTheRest)
{
    struct Case {
        const char* text;
        std::optional<QuietHours> expected;
    };
    // Blanks around and inside are read, and an hour may have one digit. Empty or blank text means
    // no quiet hours. Hour 24, minute 60, hours without minutes, trailing text and full-width
    // digits are refused.
    const Case cases[] = {
        {"22:00-07:00", QuietHours{22 * 60, 7 * 60}},
        {" 9:30 - 12:00 ", QuietHours{9 * 60 + 30, 12 * 60}},
        {"", QuietHours{}},
        {"   ", QuietHours{}},
        {"00:00-23:59", QuietHours{0, 23 * 60 + 59}},
        {"24:00-07:00", std::nullopt},
        {"22:60-07:00", std::nullopt},
        {"22-07", std::nullopt},
        {"22:00", std::nullopt},
        {"22:00-07:00x", std::nullopt},
        {"２２:00-07:00", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = parse_quiet_hours(QString::fromUtf8(c.text));
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->start_minute, c.expected->start_minute) << c.text;
            EXPECT_EQ(got->end_minute, c.expected->end_minute) << c.text;
        }
    }
    // Text and hours round-trip, and no quiet hours print as empty text.
    EXPECT_EQ(quiet_hours_text(QuietHours{22 * 60, 7 * 60}), "22:00-07:00");
    EXPECT_EQ(quiet_hours_text(QuietHours{}), "");
    // When start equals end, not even that minute is quiet.
    EXPECT_FALSE((QuietHours{8 * 60, 8 * 60}).contains(local_ms("2026-03-10 08:00"), kZone));
}

TEST(Availability, ReadsThePagesWordsAndTakesAnythingElseForUnknown)
{
    // Case and surrounding blanks are ignored, and each word availability_word writes reads back
    // as its own value.
    EXPECT_EQ(availability_from_page("in_stock"), Availability::InStock);
    EXPECT_EQ(availability_from_page(" OUT_OF_STOCK "), Availability::OutOfStock);
    EXPECT_EQ(availability_from_page("preorder"), Availability::Preorder);
    EXPECT_EQ(availability_from_page("backorder"), Availability::Backorder);
    EXPECT_EQ(availability_from_page(""), Availability::Unknown);
    EXPECT_EQ(availability_from_page("limited"), Availability::Unknown);
    for (Availability a : {Availability::InStock, Availability::OutOfStock, Availability::Preorder, Availability::Backorder})
        EXPECT_EQ(availability_from_page(availability_word(a)), a);
}

TEST(NewLowWindow, TakesEveryPriceInForceWithinTheLast180DaysButTheCurrentOne)
{
    const qint64 now = local_ms("2026-03-10 12:00");
    // One day is 86,400,000 ms.
    const qint64 day = 24LL * 3600 * 1000;
    struct Case {
        const char* name;
        std::vector<FenPoint> points;
        qint64 current;
        std::optional<qint64> expected;
    };
    // The current price is never its own low. A price counts if it was still in force at any time
    // in the window, even if it was set before the window opened.
    const Case cases[] = {
        {"empty", {}, 100, std::nullopt},
        {"only the current price", {{now - day, 100}}, 100, std::nullopt},
        {"earlier prices", {{now - 30 * day, 120}, {now - 20 * day, 110}, {now - day, 100}}, 100, 110},
        // A price set 200 days ago but still in force 170 days ago counts.
        {"in force into the window", {{now - 200 * day, 80}, {now - 170 * day, 120}, {now - day, 100}}, 100, 80},
        // One that ended before the window opened does not.
        {"ended before the window", {{now - 200 * day, 80}, {now - 181 * day, 120}, {now - day, 100}}, 100, 120},
        // A history not yet holding the current price: every point is earlier.
        {"current not on the page yet", {{now - 30 * day, 120}, {now - day, 110}}, 100, 110},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lowest_of_180_days_before(c.points, c.current, now), c.expected) << c.name;
}

TEST(LocalDay, StartsAtLocalMidnightInTheGivenZone)
{
    // Any time of the day maps back to that day's local midnight.
    EXPECT_EQ(start_of_local_day_ms(local_ms("2026-03-10 00:30"), kZone), local_ms("2026-03-10 00:00"));
    EXPECT_EQ(start_of_local_day_ms(local_ms("2026-03-10 23:59"), kZone), local_ms("2026-03-10 00:00"));
}

} // namespace

#include "watch/alert_settings_input.h"

namespace {

TEST(AlertSettingsFieldsRead, TakeWhatIsValidAndNameTheFieldOfWhatIsNot)
{
    struct Case {
        const char* name;
        void (*fill)(AlertSettingsFields&);
        std::optional<qint64> target;
        qint64 min_drop_fen;
        const char* target_error;
        const char* min_drop_error;
        const char* rule_error;
    };
    // "￥20" reads as 2000 fen. Choosing at-target without a target is a target error, and turning
    // everything off is a rule error; a percentage alone is enough.
    const Case cases[] = {
        {"defaults", [](AlertSettingsFields&) {}, std::nullopt, 0, "", "", ""},
        {"target and drop amount", [](AlertSettingsFields& f) { f.target = "199.5"; f.min_drop_yuan = "￥20"; }, 19950,
         2000, "", "", ""},
        {"bad target", [](AlertSettingsFields& f) { f.target = "abc"; }, std::nullopt, 0,
         "“abc”不是价格。请只输入数字，例如 199 或 199.50。", "", ""},
        {"negative drop amount", [](AlertSettingsFields& f) { f.min_drop_yuan = "-5"; }, std::nullopt, 0, "",
         "降价金额不能是负数。", ""},
        {"at target without one", [](AlertSettingsFields& f) { f.at_target = true; }, std::nullopt, 0,
         "选择了“降到目标价时”，请填写目标价。", "", ""},
        {"nothing chosen", [](AlertSettingsFields& f) { f.any_drop = false; }, std::nullopt, 0, "", "",
         "请至少选择一种提醒。"},
        {"only a percentage", [](AlertSettingsFields& f) { f.any_drop = false; f.min_drop_percent = 10; }, std::nullopt,
         0, "", "", ""},
    };
    for (const Case& c : cases) {
        AlertSettingsFields f;
        c.fill(f);
        const AlertSettingsInput in = read_alert_settings(f);
        EXPECT_EQ(in.target_fen, c.target) << c.name;
        EXPECT_EQ(in.rule.min_drop_fen, c.min_drop_fen) << c.name;
        EXPECT_EQ(in.target_error, QString::fromUtf8(c.target_error)) << c.name;
        EXPECT_EQ(in.min_drop_error, QString::fromUtf8(c.min_drop_error)) << c.name;
        EXPECT_EQ(in.rule_error, QString::fromUtf8(c.rule_error)) << c.name;
        // ok() holds exactly when all three error texts are empty.
        EXPECT_EQ(in.ok(), !*c.target_error && !*c.min_drop_error && !*c.rule_error) << c.name;
    }
    // What the fields show of a stored rule reads back as that rule.
    AlertRule rule;
    rule.any_drop = false;
    rule.min_drop_fen = 1050;
    rule.min_drop_percent = 12;
    rule.new_low = true;
    rule.back_in_stock = true;
    rule.daily_cap = 2;
    // The fields made from a stored rule and target read back to the same rule and 8800 fen.
    const AlertSettingsInput back = read_alert_settings(alert_settings_fields(8800, rule));
    EXPECT_EQ(back.rule, rule);
    EXPECT_EQ(back.target_fen, 8800);
}

} // namespace
