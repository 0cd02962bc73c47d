// The Constant Data Transmission Parameters dialog: what it shows of the caption module's constant
// XDS data, how its scroll bars step the repeat intervals, and what "Apply" writes back.

#include "dialogs/constant_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "link/session.h"
#include "platform/clock.h"
#include "protocol/module_block_writer.h"
#include "protocol/records.h"
#include "protocol/vchip.h"
#include "resources/constant_data_template.h"
#include "support/fake_endpoints.h"
#include "support/temp_dir.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;
using Items = std::vector<std::string>;
using ui::ScrollDirection;

// The whole Flags list that TV-PG and TV-14 offer, compared item by item and in order. The single
// space is the entry that stands for no flags.
const Items kTvFlagItems{" ",   ",D",   ",L", ",DL", ",S",  ",DS",
                         ",LS", ",DLS", ",V", ",DV", ",LV", ",DLV"};
// The Flags list TV-MA offers; it has no ",DS", which is why the flag-following test expects the
// space to be selected after moving from TV-PG with ",DS".
const Items kTvMaFlagItems{" ", ",L", ",S", ",LS", ",V", ",DV", ",LV", ",SV", ",LSV"};
// TV-Y7 offers only no flags or ",F".
const Items kTvY7FlagItems{" ", ",F"};

// Copies a span of string views into owned strings, so an expected rating list from vchipRatings
// compares directly with the Items that form().items returns.
Items itemsOf(std::span<const std::string_view> list) {
    return Items(list.begin(), list.end());
}

// The repeat rows: each row's scroll bar and box, and the interval it is bound to.
struct RepeatRow {
    std::string_view bar;
    std::string_view box;
    // A pointer to this row's member, so one loop can read or bump the matching field of any
    // CaptionRepeatIntervals with `.*`.
    int CaptionRepeatIntervals::*interval;
};
// The order must match the `shown` table in the opening test, which pairs its entries with kRows
// by index.
const RepeatRow kRows[] = {
    {res::kTsidRepeatBarId, res::kTsidRepeatId, &CaptionRepeatIntervals::tsid_repeat},
    {res::kStationRepeatBarId, res::kStationRepeatId, &CaptionRepeatIntervals::station_repeat},
    {res::kNetworkRepeatBarId, res::kNetworkRepeatId, &CaptionRepeatIntervals::network_repeat},
    {res::kVchipRepeatBarId, res::kVchipRepeatId, &CaptionRepeatIntervals::vchip_repeat},
};

// Each test gets a fresh session, dialog host and temporary home directory. Anything sent over the
// link is logged into `events`, so a test can assert that nothing was sent.
class ConstantDataTest : public ::testing::Test {
  protected:
    // The encoder is software 47-399-01 rev D, which the later cases show offers V-chip and
    // identification and takes the URL. Text channel "2" is what turns the URL switch on.
    ConstantDataTest() {
        // Link traffic is recorded rather than sent anywhere, and lands in `events`.
        session.link.attachTcp(std::make_unique<test::RecordingSocket>(clock, &events));
        params().encoder.software = "47-399-01";
        params().encoder.Rev = 'D';
        cap().text_channel = "2";
        cap().text_interval = "30";
        cap().text_duration = "-1";
        cap().text_str1 = "www.example.org/";
        cap().tsid_on = "ON";
        cap().tsid_value = "1A2B";
        cap().station_on = "OFF";
        cap().station_ID = "KVXTV";
        cap().network_on = "ON";
        cap().network_ID = "KVXNET";
        cap().vchip_on = "ON";
        params().vchip = {VchipSystem::TVPG, "TV-PG", ",L"};
        // Tsid 10, station 0, network 45, V-chip 5, in kRows order. Station 0 opens as "off".
        params().captionRepeats = {10, 0, 45, 5};
    }

    Parameters& params() { return session.params; }
    // The CAP module's settings inside session.params. Writing through it changes what the next
    // open() shows, and reading it after Apply shows what was written back.
    ModuleSettings& cap() { return *moduleSettingsFor(session.params, ModuleKind::CAP); }
    ui::Form& form() { return dialog->form(); }

    // Each call builds a new dialog and replaces the previous one. A loop can therefore change
    // params and reopen, and the dialog reads whatever params hold at that moment.
    void open() {
        dialog = std::make_unique<ConstantDataDialog>(session);
        host.showModeless(*dialog);
    }
    void click(std::string_view id) { host.click(*dialog, id); }
    void type(std::string_view id, std::string_view text) { host.type(*dialog, id, text); }
    // The item is selected in the form first; ASSERT stops the test if the list does not hold it.
    // Then the resulting selection is passed to the host, so the dialog is notified as if the user
    // had chosen it.
    void choose(std::string_view id, std::string_view item) {
        ASSERT_TRUE(form().selectItem(id, item)) << item;
        host.choose(*dialog, id, form().selection(id));
    }
    // Sends `times` single arrow steps; a count of zero or less sends none.
    void scroll(std::string_view id, ScrollDirection direction, int times = 1) {
        for (int i = 0; i < times; ++i) {
            host.scroll(*dialog, id, direction);
        }
    }

    // Declaration order matters: session needs clock and home, host needs clock and out. dialog
    // comes last so it is destroyed first, before the session and host it uses.
    std::vector<test::LinkEvent> events;
    ManualClock clock{1000};
    test::TempDir home;
    Session session{clock, home.path()};
    std::ostringstream out;
    ui::HeadlessHost host{clock, out};
    std::unique_ptr<ConstantDataDialog> dialog;
};

// Checks the static template alone, without a session or fixture.
TEST(ConstantDataTemplate, ReturnAppliesEscapeCancelsAndTheFieldsKeepTheEncodersLimits) {
    const ui::DialogTemplate dialogTemplate = res::constantDataTemplate();
    EXPECT_EQ(dialogTemplate.title, "Constant Data Transmission Parameters");
    // A Form built straight from the template, so only the layout and limits are seen here, not
    // what opening fills in.
    const ui::Form form(dialogTemplate);
    EXPECT_EQ(form.control(res::kConstantApplyId).label, "Apply");
    EXPECT_EQ(form.control(res::kConstantCancelId).label, "Cancel");
    // The text limits each field enforces; TypedTextsAreCut and UrlIsCut show these limits cutting
    // typed and stored text.
    const struct {
        std::string_view id;
        int maxLength;
    } limits[] = {{res::kUrlIntervalId, 5},
                  {res::kUrlId, 256},
                  {res::kTsidId, 4},
                  {res::kStationId, 8},
                  {res::kNetworkId, 8}};
    for (const auto& limit : limits) {
        EXPECT_EQ(form.control(limit.id).definition.maxLength, limit.maxLength) << limit.id;
    }
    // The four rating systems are one group of radio buttons.
    EXPECT_NE(form.control(res::kMpaaId).radioGroup, 0u);
    for (const std::string_view id :
         {res::kTvpgId, res::kCanadianEnglishId, res::kCanadianFrenchId}) {
        EXPECT_EQ(form.control(id).radioGroup, form.control(res::kMpaaId).radioGroup) << id;
    }
    // Each repeat bar is a scroll bar and carries the same label as the box that shows its value.
    for (const RepeatRow& row : kRows) {
        EXPECT_EQ(form.control(row.bar).definition.kind, ui::ControlKind::ScrollBar);
        EXPECT_EQ(form.control(row.bar).label, form.control(row.box).label) << row.bar;
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

TEST_F(ConstantDataTest, OpeningShowsTheRecordsAndTheIntervals) {
    cap().text_str2 = "a";
    cap().text_str4 = "b";
    // Five characters are stored, but the TSID field keeps 4, so "1A2B" is shown.
    cap().tsid_value = "1A2B3";
    // 0 and a negative value both open as "off" at bar position 0. 75 shows "75" in its box, while
    // the bar, whose range is 0 to 60, sits at 60.
    params().captionRepeats = {0, -3, 45, 75};
    open();
    EXPECT_TRUE(form().checked(res::kUrlEnableId));
    EXPECT_TRUE(form().enabled(res::kUrlIntervalId));
    EXPECT_EQ(form().text(res::kUrlIntervalId), "30");
    EXPECT_EQ(form().text(res::kUrlId), "www.example.org/ab");
    EXPECT_EQ(form().text(res::kTsidId), "1A2B");
    EXPECT_EQ(form().text(res::kStationId), "KVXTV");
    EXPECT_EQ(form().text(res::kNetworkId), "KVXNET");
    EXPECT_TRUE(form().checked(res::kTsidEnableId));
    EXPECT_TRUE(form().enabled(res::kTsidId));
    EXPECT_FALSE(form().checked(res::kStationEnableId));
    EXPECT_FALSE(form().enabled(res::kStationId));
    EXPECT_TRUE(form().checked(res::kNetworkEnableId));
    EXPECT_TRUE(form().enabled(res::kNetworkId));

    const struct {
        const char* box;
        int position;
    } shown[] = {{"off", 0}, {"off", 0}, {"45", 45}, {"75", 60}};
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        SCOPED_TRACE(kRows[i].bar);
        EXPECT_EQ(form().text(kRows[i].box), shown[i].box);
        EXPECT_EQ(form().scrollMinimum(kRows[i].bar), 0);
        EXPECT_EQ(form().scrollMaximum(kRows[i].bar), 60);
        EXPECT_EQ(form().scrollPosition(kRows[i].bar), shown[i].position);
    }

    EXPECT_TRUE(form().checked(res::kVchipEnableId));
    EXPECT_TRUE(form().checked(res::kTvpgId));
    EXPECT_FALSE(form().checked(res::kMpaaId));
    // The rating list holds exactly the TV-PG system's ratings, in vchipRatings order.
    EXPECT_EQ(form().items(res::kRatingId), itemsOf(vchipRatings(VchipSystem::TVPG)));
    EXPECT_EQ(form().selectedText(res::kRatingId), "TV-PG");
    EXPECT_EQ(form().items(res::kFlagsId), kTvFlagItems);
    EXPECT_EQ(form().selectedText(res::kFlagsId), ",L");
    EXPECT_TRUE(form().enabled(res::kFlagsId));
    // Opening with valid records raises no message.
    EXPECT_TRUE(host.messages().empty());
}

// The channel is read as a number: " 2" and "02" count as 2, while "", "0" and "20" leave the URL
// switch off and its fields disabled.
TEST_F(ConstantDataTest, UrlTransmissionIsOnOnlyOnTextChannelTwo) {
    const struct {
        const char* channel;
        bool on;
    } cases[] = {{"2", true}, {" 2", true}, {"02", true}, {"0", false}, {"", false}, {"20", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        cap().text_channel = c.channel;
        open();
        EXPECT_EQ(form().checked(res::kUrlEnableId), c.on);
        EXPECT_EQ(form().enabled(res::kUrlIntervalId), c.on);
        EXPECT_EQ(form().enabled(res::kUrlId), c.on);
        // The values are shown either way.
        EXPECT_EQ(form().text(res::kUrlIntervalId), "30");
    }
}

// A stored rating opens with its own Flags list. Ratings without flags (TV-Y, TV-G, None) get an
// empty list and a disabled box, whatever flags were stored.
TEST_F(ConstantDataTest, TheFlagsBoxOpensForTvRatingsThatCarryFlags) {
    const struct {
        const char* rating;
        const char* flags;
        Items items;
        const char* selected;
    } cases[] = {
        {"TV-Y7", ",F", kTvY7FlagItems, ",F"},
        {"TV-MA", ",LSV", kTvMaFlagItems, ",LSV"},
        {"TV-14", ",DS", kTvFlagItems, ",DS"},
        {"TV-PG", "", kTvFlagItems, " "},   // no flags are offered as a space
        {"TV-PG", ",F", kTvFlagItems, ""},  // flags the list does not offer: none selected
        {"TV-Y", ",D", {}, ""},
        {"TV-G", ",D", {}, ""},
        {"None", ",D", {}, ""},
    };
    // Each case reopens on its own V-chip state; only vchip changes between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rating) + " " + c.flags);
        params().vchip = {VchipSystem::TVPG, c.rating, c.flags};
        open();
        EXPECT_EQ(form().selectedText(res::kRatingId), c.rating);
        EXPECT_EQ(form().items(res::kFlagsId), c.items);
        EXPECT_EQ(form().selectedText(res::kFlagsId), c.selected);
        EXPECT_EQ(form().enabled(res::kFlagsId), !c.items.empty());
    }
}

// Non-TV systems never offer flags, even with ",L" stored.
TEST_F(ConstantDataTest, EachRatingSystemOpensOnItsOwnList) {
    const struct {
        int system;
        const char* rating;
        std::string_view button;
    } cases[] = {
        {VchipSystem::MPAA, "PG-13", res::kMpaaId},
        {VchipSystem::CanadianEnglish, "14+", res::kCanadianEnglishId},
        {VchipSystem::CanadianFrench, "16ANS+", res::kCanadianFrenchId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rating);
        params().vchip = {c.system, c.rating, ",L"};
        open();
        EXPECT_TRUE(form().checked(c.button));
        EXPECT_EQ(form().items(res::kRatingId), itemsOf(vchipRatings(c.system)));
        EXPECT_EQ(form().selectedText(res::kRatingId), c.rating);
        EXPECT_TRUE(form().items(res::kFlagsId).empty());
        EXPECT_FALSE(form().enabled(res::kFlagsId));
    }
}

// With V-chip off, all six choices are disabled and the rating list is empty. Switching on the
// first time picks MPAA with "N/A" and leaves Flags disabled.
TEST_F(ConstantDataTest, VchipOffDisablesTheChoicesAndSwitchingItOnStartsWithMpaa) {
    cap().vchip_on = "OFF";
    open();
    const std::string_view choices[] = {
        res::kMpaaId,           res::kTvpgId,   res::kCanadianEnglishId,
        res::kCanadianFrenchId, res::kRatingId, res::kFlagsId};
    EXPECT_FALSE(form().checked(res::kVchipEnableId));
    for (const std::string_view id : choices) {
        EXPECT_FALSE(form().enabled(id)) << id;
    }
    EXPECT_TRUE(form().items(res::kRatingId).empty());

    click(res::kVchipEnableId);
    EXPECT_TRUE(form().checked(res::kVchipEnableId));
    EXPECT_TRUE(form().checked(res::kMpaaId));
    EXPECT_EQ(form().items(res::kRatingId), itemsOf(vchipRatings(VchipSystem::MPAA)));
    EXPECT_EQ(form().selectedText(res::kRatingId), "N/A");
    EXPECT_TRUE(form().enabled(res::kRatingId));
    EXPECT_TRUE(form().enabled(res::kCanadianFrenchId));
    EXPECT_FALSE(form().enabled(res::kFlagsId));

    // Off and on again: the system chosen meanwhile stays.
    click(res::kCanadianEnglishId);
    // "C8+" is from the Canadian English list, which the click above loaded.
    choose(res::kRatingId, "C8+");
    click(res::kVchipEnableId);
    for (const std::string_view id : choices) {
        EXPECT_FALSE(form().enabled(id)) << id;
    }
    // Switching back on restores Canadian English with "C8+", not the MPAA default used when the
    // dialog opened with V-chip off.
    click(res::kVchipEnableId);
    EXPECT_TRUE(form().checked(res::kCanadianEnglishId));
    EXPECT_EQ(form().selectedText(res::kRatingId), "C8+");
    EXPECT_FALSE(form().enabled(res::kFlagsId));
}

// The Flags list follows the rating at once: a rating with flags offers its own list (the flags
// chosen stay chosen where that list has them, else none is offered), any other rating, and a
// new system, clears and disables it.
TEST_F(ConstantDataTest, TheFlagsListFollowsTheChosenRating) {
    // Starts on TV-14 ",DS". Trace: TV-PG keeps ",DS" because its list has it. TV-MA does not, so
    // the space is selected. After TV-G clears the list, TV-Y7 and TV-14 open with the space.
    params().vchip = {VchipSystem::TVPG, "TV-14", ",DS"};
    open();
    const struct {
        const char* rating;  // nullptr: choose the system below instead
        std::string_view system;
        Items items;
        const char* selected;
    } steps[] = {
        {"TV-PG", {}, kTvFlagItems, ",DS"},
        {"TV-MA", {}, kTvMaFlagItems, " "},
        {"TV-G", {}, {}, ""},
        {"TV-Y7", {}, kTvY7FlagItems, " "},
        {"TV-Y", {}, {}, ""},
        {"TV-14", {}, kTvFlagItems, " "},
        {nullptr, res::kTvpgId, kTvFlagItems, " "},  // the system already chosen: no change
        {nullptr, res::kCanadianFrenchId, {}, ""},
        {nullptr, res::kTvpgId, {}, ""},  // "None" is chosen, which has no flags
        {"TV-MA", {}, kTvMaFlagItems, " "},
        {nullptr, res::kMpaaId, {}, ""},
    };
    for (const auto& step : steps) {
        // Names the step by its rating or, for system clicks, by the button id.
        SCOPED_TRACE(step.rating != nullptr ? step.rating : step.system);
        if (step.rating != nullptr) {
            choose(res::kRatingId, step.rating);
        } else {
            click(step.system);
        }
        EXPECT_EQ(form().items(res::kFlagsId), step.items);
        EXPECT_EQ(form().selectedText(res::kFlagsId), step.selected);
        EXPECT_EQ(form().enabled(res::kFlagsId), !step.items.empty());
    }
}

// "TV-14" with ",DS" changed to "TV-G" stores no flags: its code is one a rating has.
TEST_F(ConstantDataTest, ARatingWithoutFlagsStoresNone) {
    params().vchip = {VchipSystem::TVPG, "TV-14", ",DS"};
    open();
    // Only the rating changes; the flags ",DS" are dropped on Apply.
    choose(res::kRatingId, "TV-G");
    click(res::kConstantApplyId);
    EXPECT_EQ(params().vchip, (VchipState{VchipSystem::TVPG, "TV-G", ""}));
    // The stored state is checked both as fields and as the code encodeVchip builds from it.
    EXPECT_EQ(encodeVchip(params().vchip), 0x4843);
}

// A V-chip choice the operator leaves as it opened leaves the V-chip as it was, also one the lists
// cannot show (a code the encoder reported that no rating has); a change stores what is shown.
TEST_F(ConstantDataTest, ApplyKeepsTheVchipUnlessItsChoiceChanged) {
    const struct {
        const char* what;
        VchipState before;
        // An empty function means the case leaves the dialog untouched; the `if` at the loop skips
        // calling it.
        std::function<void()> change;
        VchipState after;
    } cases[] = {
        {"TV-G with a flag, untouched",
         {VchipSystem::TVPG, "TV-G", ",D"},
         {},
         {VchipSystem::TVPG, "TV-G", ",D"}},
        {"MPAA N/A of code 0, untouched",
         {VchipSystem::MPAA, "N/A", ""},
         {},
         {VchipSystem::MPAA, "N/A", ""}},
        {"a rating beyond the list, untouched",
         {VchipSystem::TVPG, "", ""},
         {},
         {VchipSystem::TVPG, "", ""}},
        {"changed and changed back",
         {VchipSystem::TVPG, "TV-G", ",D"},
         [this] {
             // Ending on the rating it opened with counts as unchanged, so the ",D" that TV-G's
             // list cannot show still survives Apply.
             choose(res::kRatingId, "TV-PG");
             choose(res::kRatingId, "TV-G");
         },
         {VchipSystem::TVPG, "TV-G", ",D"}},
        {"another rating",
         {VchipSystem::TVPG, "TV-G", ",D"},
         [this] { choose(res::kRatingId, "TV-Y"); },
         {VchipSystem::TVPG, "TV-Y", ""}},
        {"other flags",
         {VchipSystem::TVPG, "TV-PG", ",L"},
         [this] { choose(res::kFlagsId, ",DL"); },
         {VchipSystem::TVPG, "TV-PG", ",DL"}},
        {"another system",
         {VchipSystem::MPAA, "N/A", ""},
         [this] { click(res::kCanadianEnglishId); },
         {VchipSystem::CanadianEnglish, "E", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only vchip is reset per case; the rest of params carries over from earlier cases, which
        // apply no other change.
        params().vchip = c.before;
        open();
        if (c.change) {
            c.change();
        }
        click(res::kConstantApplyId);
        EXPECT_EQ(params().vchip, c.after);
    }
}

// Only 47-399-01 with rev D or E offers V-chip and the identification switches. Rev C, no rev,
// other software and empty software do not. The URL stays offered in every case.
TEST_F(ConstantDataTest, OlderSoftwareOffersNoVchipOrIdentificationButKeepsTheUrl) {
    const struct {
        const char* software;
        char rev;
        bool offered;
    } cases[] = {
        {"47-399-01", 'D', true}, {"47-399-01", 'E', true},  {"47-399-01", 'C', false},
        {"47-399-01", 0, false},  {"47-319-01", 'D', false}, {"", 'F', false},
    };
    for (const auto& c : cases) {
        // A zero rev is shown as '-' so the trace text stays readable.
        SCOPED_TRACE(std::string(c.software) + " rev " + (c.rev == 0 ? '-' : c.rev));
        params().encoder.software = c.software;
        params().encoder.Rev = c.rev;
        open();
        for (const std::string_view id : {res::kVchipEnableId, res::kTsidEnableId,
                                          res::kStationEnableId, res::kNetworkEnableId}) {
            EXPECT_EQ(form().enabled(id), c.offered) << id;
        }
        EXPECT_TRUE(form().enabled(res::kUrlEnableId));
        EXPECT_TRUE(form().enabled(res::kUrlId));
    }
}

// ---------------------------------------------------------------------------------------------
// Switches

TEST_F(ConstantDataTest, EachSwitchEnablesItsFields) {
    open();
    const struct {
        std::string_view check;
        std::vector<std::string_view> fields;
    } switches[] = {
        {res::kUrlEnableId, {res::kUrlIntervalId, res::kUrlId}},
        {res::kTsidEnableId, {res::kTsidId}},
        {res::kStationEnableId, {res::kStationId}},
        {res::kNetworkEnableId, {res::kNetworkId}},
    };
    for (const auto& s : switches) {
        // Two presses take each switch through both states, so the fields must follow checked
        // after switching off and after switching back on.
        for (int press = 0; press < 2; ++press) {
            click(s.check);
            for (const std::string_view field : s.fields) {
                EXPECT_EQ(form().enabled(field), form().checked(s.check)) << field;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Repeat intervals

TEST_F(ConstantDataTest, ScrollArrowsStepTheIntervalTheEncoderWay) {
    // Stepping up from 0 or below jumps straight to 2, and down from 2 or 1 goes to 0 ("off"), so
    // 1 is never reached. Up stops at 60, but a stored 75 stays 75 and steps down to 74. Example:
    // 10 stepped down 9 times reaches 2 after 8 steps, and the 9th gives off.
    const struct {
        int start;
        ScrollDirection direction;
        int times;
        int result;
        const char* shown;
    } cases[] = {
        {0, ScrollDirection::Up, 1, 2, "2"},      {-7, ScrollDirection::Up, 1, 2, "2"},
        {2, ScrollDirection::Up, 1, 3, "3"},      {0, ScrollDirection::Up, 59, 60, "60"},
        {60, ScrollDirection::Up, 1, 60, "60"},   {75, ScrollDirection::Up, 1, 75, "75"},
        {60, ScrollDirection::Down, 1, 59, "59"}, {3, ScrollDirection::Down, 1, 2, "2"},
        {2, ScrollDirection::Down, 1, 0, "off"},  {1, ScrollDirection::Down, 1, 0, "off"},
        {0, ScrollDirection::Down, 1, 0, "off"},  {-7, ScrollDirection::Down, 1, 0, "off"},
        {75, ScrollDirection::Down, 1, 74, "74"}, {10, ScrollDirection::Down, 9, 0, "off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) +
                     (c.direction == ScrollDirection::Up ? " up " : " down ") +
                     std::to_string(c.times));
        // Only the station interval is varied; the fixture starts it at 0.
        params().captionRepeats.station_repeat = c.start;
        open();
        scroll(res::kStationRepeatBarId, c.direction, c.times);
        EXPECT_EQ(form().text(res::kStationRepeatId), c.shown);
        // The bar cannot go past 60 even when the value does.
        EXPECT_EQ(form().scrollPosition(res::kStationRepeatBarId), std::min(c.result, 60));
        click(res::kConstantApplyId);
        EXPECT_EQ(params().captionRepeats.station_repeat, c.result);
    }
}

// Starting values differ per row (10, 20, 30, 40), and every box is checked, so a bar bound to the
// wrong row fails.
TEST_F(ConstantDataTest, EachRowsScrollBarChangesOnlyItsOwnInterval) {
    for (const RepeatRow& row : kRows) {
        SCOPED_TRACE(row.bar);
        const CaptionRepeatIntervals before{10, 20, 30, 40};
        params().captionRepeats = before;
        open();
        scroll(row.bar, ScrollDirection::Up);
        CaptionRepeatIntervals expected = before;
        // Only this row's field is bumped by one in the expected copy, through its member pointer.
        ++(expected.*row.interval);
        EXPECT_EQ(form().text(row.box), std::to_string(expected.*row.interval));
        for (const RepeatRow& other : kRows) {
            EXPECT_EQ(form().text(other.box), std::to_string(expected.*other.interval))
                << other.box;
        }
        click(res::kConstantApplyId);
        EXPECT_EQ(params().captionRepeats, expected);
    }
}

// The notifications go straight to onCommand, not through the host. Neither page steps nor a click
// may move the Tsid interval from 10, in the box or on the bar.
TEST_F(ConstantDataTest, PageStepsAndOtherNotificationsLeaveTheIntervalsAlone) {
    open();
    for (const ui::Notification notification :
         {ui::Notification::ScrollPageUp, ui::Notification::ScrollPageDown,
          ui::Notification::Click}) {
        dialog->onCommand(res::kTsidRepeatBarId, notification);
    }
    EXPECT_EQ(form().text(res::kTsidRepeatId), "10");
    EXPECT_EQ(form().scrollPosition(res::kTsidRepeatBarId), 10);
}

// ---------------------------------------------------------------------------------------------
// Apply and Cancel

TEST_F(ConstantDataTest, ApplyWritesEveryValueBackAndSendsNothing) {
    open();
    // 90 is within 0 to 120, so it is accepted.
    type(res::kUrlIntervalId, "90");
    type(res::kUrlId, "kvx.example.com");
    type(res::kTsidId, "0F0F");
    // Station was off in the fixture, so this click turns it on and its typed ID is stored.
    click(res::kStationEnableId);
    type(res::kStationId, "KVX 7");
    click(res::kNetworkEnableId);  // off: the network ID stays as it was
    type(res::kNetworkId, "ignored");
    click(res::kCanadianFrenchId);
    choose(res::kRatingId, "16ANS+");
    // V-chip repeat 5 stepped down three times: 4, 3, 2.
    scroll(res::kVchipRepeatBarId, ScrollDirection::Down, 3);
    click(res::kConstantApplyId);

    // Apply closes the dialog with the applied result.
    EXPECT_TRUE(dialog->ended());
    EXPECT_EQ(dialog->result(), ConstantDataDialog::kApplied);
    // The channel stays "2" because the URL is on; the duration is never edited by the dialog.
    EXPECT_EQ(cap().text_channel, "2");
    EXPECT_EQ(cap().text_duration, "-1");
    EXPECT_EQ(cap().text_interval, "90");
    EXPECT_EQ(cap().text_str1, "kvx.example.com");
    // The new URL is shorter than 64 characters, so the second piece is emptied.
    EXPECT_EQ(cap().text_str2, "");
    EXPECT_EQ(cap().tsid_on, "ON");
    EXPECT_EQ(cap().tsid_value, "0F0F");
    EXPECT_EQ(cap().station_on, "ON");
    EXPECT_EQ(cap().station_ID, "KVX 7");
    EXPECT_EQ(cap().network_on, "OFF");
    EXPECT_EQ(cap().network_ID, "KVXNET");
    EXPECT_EQ(cap().vchip_on, "ON");
    EXPECT_EQ(params().vchip, (VchipState{VchipSystem::CanadianFrench, "16ANS+", ""}));
    EXPECT_EQ(encodeVchip(params().vchip), 0x7844);
    EXPECT_EQ(params().captionRepeats, (CaptionRepeatIntervals{10, 0, 45, 2}));
    // Apply only writes the records; nothing goes over the link and no message is raised.
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(host.messages().empty());
}

// Station is already off in the fixture, so it is not clicked.
TEST_F(ConstantDataTest, ApplyWithEverythingOffWritesOffAndKeepsTheValues) {
    open();
    for (const std::string_view id :
         {res::kUrlEnableId, res::kVchipEnableId, res::kTsidEnableId, res::kNetworkEnableId}) {
        click(id);
    }
    type(res::kUrlIntervalId, "999");  // not checked while the URL is off
    click(res::kConstantApplyId);
    EXPECT_EQ(dialog->result(), ConstantDataDialog::kApplied);
    // URL off is stored as text channel "0", while the interval and URL text keep their old
    // values.
    EXPECT_EQ(cap().text_channel, "0");
    EXPECT_EQ(cap().text_interval, "30");
    EXPECT_EQ(cap().text_str1, "www.example.org/");
    EXPECT_EQ(cap().vchip_on, "OFF");
    // With V-chip off, the stored system, rating and flags are left as they were.
    EXPECT_EQ(params().vchip, (VchipState{VchipSystem::TVPG, "TV-PG", ",L"}));
    EXPECT_EQ(cap().tsid_on, "OFF");
    EXPECT_EQ(cap().tsid_value, "1A2B");
    EXPECT_EQ(cap().station_on, "OFF");
    EXPECT_EQ(cap().network_on, "OFF");
}

// "Apply" takes a URL interval of whole seconds from 0 to 120 (stored as a plain decimal number)
// and, with the TSID on, a TSID of one to four hex digits. Anything else is refused with a message
// and nothing is applied.
TEST_F(ConstantDataTest, ApplyRefusesIntervalsAndTsidsTheEncoderWouldMisread) {
    // Values above 120 that parse as whole numbers get this message. "99999" still fits the
    // five-character field.
    constexpr const char* kAbove = "URL interval can only be 120";
    // Text that is not a plain unsigned whole number, including a leading space, a sign, a dot or
    // nothing at all, gets this message.
    constexpr const char* kRange = "URL interval must be in range 0 through 120.";
    constexpr const char* kTsid = "TSID must be 1 to 4 hex digits (0-9, A-F).";
    const struct {
        const char* interval;
        const char* tsid;
        bool tsidOn;
        const char* message;  // nullptr: applied
        const char* storedInterval;
    } cases[] = {
        {"120", "1A2B", true, nullptr, "120"},
        {"0", "0", true, nullptr, "0"},
        {"007", "ffff", true, nullptr, "007"},
        {"45", "aB9", true, nullptr, "45"},
        {"121", "1A2B", true, kAbove, nullptr},
        {"99999", "1A2B", true, kAbove, nullptr},
        {"abc", "1A2B", true, kRange, nullptr},
        {"", "1A2B", true, kRange, nullptr},
        {" 130", "1A2B", true, kRange, nullptr},
        {"12x", "1A2B", true, kRange, nullptr},
        {"-5", "1A2B", true, kRange, nullptr},
        {"1.5", "1A2B", true, kRange, nullptr},
        {"30", "ZZ", true, kTsid, nullptr},
        {"30", "", true, kTsid, nullptr},
        {"30", "12 4", true, kTsid, nullptr},
        {"30", "0x1F", true, kTsid, nullptr},
        {"30", "-1", true, kTsid, nullptr},
        // With the TSID off its text is neither checked nor stored.
        {"30", "ZZ", false, nullptr, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.interval + "' TSID '" + c.tsid + "'");
        cap().tsid_on = c.tsidOn ? "ON" : "OFF";
        // A snapshot taken so a refused Apply can be checked to have written nothing, not even the
        // Tsid repeat scrolled below.
        const Parameters before = params();
        // Messages pile up on the one host across cases, so each case counts only those beyond
        // this mark.
        const std::size_t shown = host.messages().size();
        open();
        type(res::kUrlIntervalId, c.interval);
        type(res::kUrlId, "new.example.org");
        if (c.tsidOn) {
            type(res::kTsidId, c.tsid);
        }
        // Scrolling before Apply makes a refusal fail the test if the repeat was written before
        // the checks.
        scroll(res::kTsidRepeatBarId, ScrollDirection::Up);
        click(res::kConstantApplyId);
        if (c.message == nullptr) {
            ASSERT_TRUE(dialog->ended());
            EXPECT_EQ(cap().text_interval, c.storedInterval);
            // With the TSID off, the fixture's "1A2B" stays whatever was in the field.
            EXPECT_EQ(cap().tsid_value, c.tsidOn ? c.tsid : "1A2B");
            EXPECT_EQ(host.messages().size(), shown);
        } else {
            EXPECT_FALSE(dialog->ended());
            EXPECT_TRUE(params() == before);
            ASSERT_EQ(host.messages().size(), shown + 1);
            EXPECT_EQ(host.messages().back().text, c.message);
            EXPECT_EQ(host.messages().back().caption, "Setup Error");
            EXPECT_EQ(host.messages().back().buttons, ui::MessageButtons::Ok);
        }
        // Accepted cases write to params, so each case starts again from the snapshot.
        params() = before;
    }
    EXPECT_TRUE(events.empty());
}

// Software 981 before revision E takes no URL: the group is out of use, says so, and "Apply"
// leaves the URL records as they were whatever they hold.
TEST_F(ConstantDataTest, SoftwareWithoutUrlDisablesTheUrlGroup) {
    const struct {
        const char* software;
        char rev;
        bool taken;
    } cases[] = {
        {"47-981-01", 'D', false}, {"47-981-01", 'A', false}, {"47-981-01", 'E', true},
        {"47-995-01", 'D', true},  {"47-399-01", 'C', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.software) + " rev " + c.rev);
        params().encoder.software = c.software;
        params().encoder.Rev = c.rev;
        // An invalid interval: where the URL is taken, Apply refuses it; where it is not, Apply
        // must succeed and keep it.
        cap().text_interval = "abc";
        const Parameters before = params();
        const ModuleSettings was = cap();
        open();
        // ASSERT stops before the label lookup when the control is absent.
        ASSERT_EQ(form().has(res::kUrlUnsupportedId), !c.taken);
        if (!c.taken) {
            EXPECT_EQ(form().control(res::kUrlUnsupportedId).label,
                      "The encoder being configured does not support URL transmission.");
        }
        for (const std::string_view id :
             {std::string_view("urlGroup"), res::kUrlEnableId, res::kUrlIntervalId, res::kUrlId}) {
            EXPECT_EQ(form().enabled(id), c.taken) << id;
        }
        click(res::kConstantApplyId);
        if (c.taken) {
            EXPECT_FALSE(dialog->ended());  // "abc" is refused where the URL is taken
        } else {
            ASSERT_TRUE(dialog->ended());
            EXPECT_EQ(cap().text_channel, was.text_channel);
            EXPECT_EQ(cap().text_interval, was.text_interval);
            EXPECT_EQ(cap().text_str1, was.text_str1);
        }
        params() = before;
    }
}

TEST_F(ConstantDataTest, UrlIsCutIntoFourPiecesOf64) {
    // Builds a string of n copies of one character.
    const auto run = [](char c, std::size_t n) { return std::string(n, c); };
    const struct {
        std::string typed;
        Items pieces;
    } cases[] = {
        {run('a', 64) + run('b', 64) + run('c', 64) + run('d', 8),
         {run('a', 64), run('b', 64), run('c', 64), run('d', 8)}},
        // The field keeps 256 characters.
        {run('e', 64) + run('f', 64) + run('g', 64) + run('h', 64) + run('i', 44),
         {run('e', 64), run('f', 64), run('g', 64), run('h', 64)}},
        {"", {"", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.size());
        // A stale fourth piece, which a shorter or empty URL must overwrite with "".
        cap().text_str4 = "old";
        open();
        type(res::kUrlId, c.typed);
        click(res::kConstantApplyId);
        EXPECT_EQ((Items{cap().text_str1.str(), cap().text_str2.str(), cap().text_str3.str(),
                         cap().text_str4.str()}),
                  c.pieces);
    }
}

TEST_F(ConstantDataTest, TypedTextsAreCutToTheirFieldsAndRecords) {
    // Thirty-two stored characters open cut to the 8 the field keeps.
    cap().station_ID = "A station name longer than eight";
    open();
    EXPECT_EQ(form().text(res::kStationId), "A statio");
    click(res::kStationEnableId);
    type(res::kTsidId, "ABCDEF");
    type(res::kNetworkId, "NETWORK-NAME");
    // Seven characters typed into a five-character field leave "00012", which is 12 and is
    // accepted.
    type(res::kUrlIntervalId, "0001234");
    click(res::kConstantApplyId);
    EXPECT_EQ(cap().tsid_value, "ABCD");
    EXPECT_EQ(cap().station_ID, "A statio");
    EXPECT_EQ(cap().network_ID, "NETWORK-");
    EXPECT_EQ(cap().text_interval, "00012");
}

// The encoder reads these texts as ASCII: a character outside it never enters a field, and a
// stored text that holds one is cut to the field's limit in bytes.
TEST_F(ConstantDataTest, TheTextFieldsTakeAsciiOnlyAndCountBytes) {
    cap().station_on = "ON";
    open();
    for (const std::string_view id :
         {res::kUrlIntervalId, res::kUrlId, res::kTsidId, res::kStationId, res::kNetworkId}) {
        SCOPED_TRACE(id);
        const std::string before = form().text(id);
        // The typed text holds bytes at or above 0x80. It is refused whole, the field keeps its
        // old text, and the message is built from the field's label.
        type(id, "Caf\xC3\xA9 \xCE\xA9");
        EXPECT_EQ(form().text(id), before);
        EXPECT_EQ(host.messages().back().text,
                  form().control(id).label +
                      " takes plain ASCII characters only: letters A-Z and a-z, digits, spaces "
                      "and punctuation.");
    }
    EXPECT_EQ(form().control(res::kStationId).label, "Station ID");
    // Plain ASCII with a space is taken as typed.
    type(res::kStationId, "CAFE O");
    click(res::kConstantApplyId);
    EXPECT_EQ(cap().station_ID, "CAFE O");
    // The CAP module block that takes it to the encoder is plain ASCII.
    std::string block;
    // Joins the texts of the CAP module block's steps to check what would go to the encoder.
    for (const Step& step : moduleBlock(params(), ModuleSelector::CAP, {}).steps) {
        block += step.text;
    }
    // The station ID appears as its own line, with CRLF on both sides.
    EXPECT_NE(block.find("\r\nstation_ID=CAFE O\r\n"), std::string::npos) << block;
    EXPECT_TRUE(std::all_of(block.begin(), block.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; }));

    cap().network_ID = "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89";  // ten bytes
    open();
    // The first eight of the ten bytes are shown, by byte count, not character count.
    EXPECT_EQ(form().text(res::kNetworkId), "\xC3\x89\xC3\x89\xC3\x89\xC3\x89");
    click(res::kConstantApplyId);
    // Network is on in the fixture, so Apply stores the cut value, eight bytes long.
    EXPECT_EQ(cap().network_ID.str().size(), 8u);
}

TEST_F(ConstantDataTest, CancelAndTheCloseBoxKeepEverything) {
    // The close box and Cancel must behave the same.
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        const Parameters before = params();
        open();
        click(res::kUrlEnableId);
        click(res::kVchipEnableId);
        type(res::kTsidId, "FFFF");
        click(res::kNetworkEnableId);
        // The repeat bars are moved too, so a cancel that kept scrolled values would fail the
        // checks below.
        scroll(res::kNetworkRepeatBarId, ScrollDirection::Up, 3);
        scroll(res::kTsidRepeatBarId, ScrollDirection::Down, 20);
        if (closeBox) {
            host.close(*dialog);
        } else {
            click(res::kConstantCancelId);
        }
        EXPECT_TRUE(dialog->ended());
        EXPECT_EQ(dialog->result(), ConstantDataDialog::kCancelled);
        EXPECT_TRUE(params() == before);
        // The next opening shows the records again, not what was cancelled.
        open();
        // The network interval opens at its stored 45 again, not at the 48 scrolled before
        // cancelling.
        EXPECT_EQ(form().text(res::kNetworkRepeatId), "45");
        EXPECT_EQ(form().text(res::kTsidId), "1A2B");
    }
    // Neither Cancel nor the close box sends anything over the link.
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace kvx
