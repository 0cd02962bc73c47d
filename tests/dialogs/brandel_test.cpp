// The Brandel editors: the stream dialog that puts a stream from a serial port or the modem on
// one window line, its sources, its refused lines and what "Apply" stores; and the network ID
// that "BRDL General Parameters" keeps for the module block. The module-wide editor's BERT lines,
// frames and waveform are the shared editor's (bert_module_test.cpp, with the Brandel entry).

#include "dialogs/brandel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/bert_module.h"
#include "protocol/bert_module_writer.h"
#include "protocol/module_block_writer.h"
#include "protocol/records.h"
#include "resources/bert_module_template.h"
#include "resources/brandel_templates.h"
#include "resources/editor_parts.h"
#include "resources/insert_line_buttons.h"
#include "support/editor_fixture.h"
#include "ui/dialog_template.h"
#include "ui/headless_host.h"

namespace kvx {
namespace {

namespace res = resources;
using res::insertLineId;
using res::sourceButtonId;
using ui::MessageAnswer;

constexpr std::uint32_t kBrandel = 0x40;

// The sources of the dialog's buttons.
constexpr int kSources[] = {DataSource::None, DataSource::PORTA, DataSource::PORTB,
                            DataSource::PORTC, DataSource::MODEM};

// The one source whose button is checked: -1 for none, -2 for more than one.
int checkedSource(const ui::Form& form) {
    int checked = -1;
    for (const int source : kSources) {
        if (form.checked(sourceButtonId(source))) {
            checked = checked == -1 ? source : -2;
        }
    }
    return checked;
}

// The window lines whose buttons are checked.
std::uint32_t linesShown(const ui::Form& form) {
    std::uint32_t mask = 0;
    for (int bit = 0; bit < res::kWindowLines; ++bit) {
        if (form.has(insertLineId(bit)) && form.checked(insertLineId(bit))) {
            mask |= 1u << bit;
        }
    }
    return mask;
}

// ---------------------------------------------------------------------------------------------
// Template

TEST(BrandelTemplates, StreamDialogInBothLineModes) {
    for (const bool line625 : {false, true}) {
        SCOPED_TRACE(line625 ? "625 lines" : "525 lines");
        const ui::DialogTemplate t = res::brandelStreamTemplate(line625);
        EXPECT_EQ(t.title, "BRDL Stream Configuration");
        EXPECT_EQ(t.defaultButton, std::string(res::kApplyId));
        EXPECT_EQ(t.cancelButton, std::string(res::kCancelId));
        const ui::Form form(t);
        const struct {
            int source;
            const char* label;
        } buttons[] = {{DataSource::PORTA, "Port A"},
                       {DataSource::PORTB, "Port B"},
                       {DataSource::PORTC, "Port C"},
                       {DataSource::MODEM, "Modem"},
                       {DataSource::None, "no source"}};
        for (const auto& b : buttons) {
            EXPECT_EQ(form.control(sourceButtonId(b.source)).label, b.label);
            EXPECT_EQ(form.control(sourceButtonId(b.source)).containers.front(), "Source");
        }
        EXPECT_FALSE(form.has(sourceButtonId(DataSource::LAN1)));
        EXPECT_FALSE(form.has(sourceButtonId(DataSource::BTEST)));
        EXPECT_EQ(form.control(res::kConfigurePortId).label, "Configure");
        EXPECT_EQ(form.control(res::kBrandelGeneralId).label, "General Module Configuration");
        EXPECT_FALSE(form.has(res::kPriorityId));
        EXPECT_FALSE(form.has(res::frameBoxId(res::kFramesGroup, 0)));
        int lines = 0;
        for (int bit = 0; bit < res::kWindowLines; ++bit) {
            if (form.has(insertLineId(bit))) {
                ++lines;
                EXPECT_EQ(form.control(insertLineId(bit)).definition.kind,
                          ui::ControlKind::RadioButton);
                EXPECT_EQ(form.control(insertLineId(bit)).containers.front(), "Insert Lines");
            }
        }
        EXPECT_EQ(lines, line625 ? 18 : 16);
        EXPECT_EQ(form.has(insertLineId(1)), line625);
    }
}

// ---------------------------------------------------------------------------------------------
// Stream dialog

// The fixture's LAN KVX in 625-line mode, with a Brandel module waveform.
class BrandelStreamTest : public test::EditorTest {
  protected:
    BrandelStreamTest() {
        ModuleSettings& brandel = moduleRecord(ModuleKind::BRDL);
        brandel.amplitude = "0x50";
        brandel.startTime = "30";
    }

    void brandelStream(int source, std::string_view lines) {
        StreamSettings& r = record(source);
        r.streamType = kBrandel;
        r.field1Lines = lines;
        r.field2Lines = lines;
    }

    BrandelStreamEditor& open(int source) {
        session.editors.currentSource = source;
        stream = std::make_unique<BrandelStreamEditor>(session);
        host.showModeless(*stream);
        return *stream;
    }
    ui::Form& form() { return stream->form(); }
    void click(std::string_view id) { host.click(*stream, id); }

    std::unique_ptr<BrandelStreamEditor> stream;
};

// Each line button reads the line of the encoder's window; a line below 6 and the window's first
// line (never stored) are not offered.
TEST_F(BrandelStreamTest, LineButtonsReadTheEncodersWindow) {
    const struct {
        bool line625;
        const char* block;
        int bit;
        const char* label;
        bool enabled;
    } cases[] = {
        {true, "0x0000", 0, "Line 5", false},  {true, "0x0000", 1, "Line 6", true},
        {true, "0x0001", 0, "Line 13", false}, {true, "0x0001", 17, "Line 30", true},
        {false, "0x0000", 2, "Line 10", true}, {false, "0x0002", 17, "Line 41", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " bit " + std::to_string(c.bit));
        session.params.encoder.line625 = c.line625 ? 1 : 0;
        session.params.encoder.insertBlock = c.block;
        open(DataSource::None);
        EXPECT_EQ(form().control(insertLineId(c.bit)).label, c.label);
        EXPECT_EQ(form().enabled(insertLineId(c.bit)), c.enabled);
        stream->end(0);
    }
}

// A stored stream shows its source and its line; "Configure" is there for a serial input.
// Without a stream nothing is chosen.
TEST_F(BrandelStreamTest, OpeningShowsTheStoredStream) {
    setEncoderType(0);
    brandelStream(DataSource::PORTB, "0X00000400");
    open(DataSource::PORTB);
    EXPECT_EQ(checkedSource(form()), DataSource::PORTB);
    EXPECT_TRUE(form().enabled(res::kConfigurePortId));
    EXPECT_EQ(linesShown(form()), 0x400u);
    stream->end(0);

    record(DataSource::PORTC).field1Lines = "0X00000800";  // left behind by a stream that moved
    open(DataSource::PORTC);
    EXPECT_EQ(checkedSource(form()), DataSource::PORTC);
    EXPECT_EQ(linesShown(form()), 0u);
    stream->end(0);

    open(DataSource::None);
    EXPECT_EQ(checkedSource(form()), DataSource::None);
    EXPECT_FALSE(form().enabled(res::kConfigurePortId));
    EXPECT_EQ(linesShown(form()), 0u);
}

TEST_F(BrandelStreamTest, ALanEncoderRefusesEverySourceButNoSource) {
    open(DataSource::None);
    for (const int source :
         {DataSource::PORTA, DataSource::PORTB, DataSource::PORTC, DataSource::MODEM}) {
        click(sourceButtonId(source));
        EXPECT_EQ(checkedSource(form()), DataSource::None) << source;
        EXPECT_EQ(session.editors.currentSource, DataSource::None);
    }
    EXPECT_FALSE(form().enabled(res::kConfigurePortId));
}

// On a serial encoder a port or the modem is taken when it is free or the dialog's own; a port
// that carries the caption output is not.
TEST_F(BrandelStreamTest, SerialSourcesTakenByOthersAreRefused) {
    const struct {
        const char* what;
        std::function<void(Parameters&)> setUp;
        int source;
        bool accepted;
    } cases[] = {
        {"a free port", [](Parameters&) {}, DataSource::PORTC, true},
        {"the modem", [](Parameters&) {}, DataSource::MODEM, true},
        {"a port with a NABTS stream",
         [](Parameters& p) { streamSettingsFor(p, DataSource::PORTA).streamType = 0x01; },
         DataSource::PORTA, false},
        {"the caption output port by number",
         [](Parameters& p) { moduleSettingsFor(p, ModuleKind::CAP)->outPort = "3"; },
         DataSource::PORTC, false},
        {"the caption output port by its marker",
         [](Parameters& p) {
             streamSettingsFor(p, DataSource::PORTB).streamType = kCaptionOutputStreamType;
         },
         DataSource::PORTB, false},
        {"the opening source, back again",
         [](Parameters& p) { streamSettingsFor(p, DataSource::MODEM).streamType = kBrandel; },
         DataSource::MODEM, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        session.params.streams = {};
        moduleRecord(ModuleKind::CAP).outPort = "-1";
        setEncoderType(0);
        c.setUp(session.params);
        const int opening =
            record(DataSource::MODEM).streamType == kBrandel ? DataSource::MODEM : DataSource::None;
        open(opening);
        click(sourceButtonId(DataSource::None));
        click(sourceButtonId(c.source));
        EXPECT_EQ(checkedSource(form()), c.accepted ? c.source : DataSource::None);
        EXPECT_EQ(form().enabled(res::kConfigurePortId), c.accepted);
        stream->end(0);
    }
}

// The owner's message shows once; the line stays refused while the dialog is open, and the
// choice stays as it was.
TEST_F(BrandelStreamTest, ALineAnotherUseHoldsIsRefusedOnce) {
    const struct {
        const char* what;
        std::function<void(Parameters&)> setUp;
        const char* message;
    } cases[] = {
        {"a caption stream in field 2 only",
         [](Parameters& p) {
             StreamSettings& caption = streamSettingsFor(p, DataSource::LAN3);
             caption.streamType = moduleBit(ModuleKind::CAP);
             caption.field1Lines = "0X00000000";
             caption.field2Lines = "0X00000200";
         },
         "Line number currently in use a caption stream"},
        {"the auxiliary input in field 1",
         [](Parameters& p) { p.encoder.auxLinesField1 = "0x200"; },
         "Line number currently used for an auxillary line"},
        {"the auxiliary input in field 2",
         [](Parameters& p) { p.encoder.auxLinesField2 = "0x200"; },
         "Line number currently used for an auxillary line"},
        {"VITC",
         [](Parameters& p) {
             ModuleSettings& vitc = *moduleSettingsFor(p, ModuleKind::VITC);
             vitc.vitc_enabled = 1;
             vitc.line1 = 9;
             vitc.line2 = -1;
         },
         "Line number currently used VITC data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.setUp(session.params);
        open(DataSource::None);
        click(insertLineId(4));
        const std::size_t seen = host.messages().size();
        click(insertLineId(9));
        EXPECT_EQ(linesShown(form()), 0x10u);
        ASSERT_EQ(host.messages().size(), seen + 1);
        EXPECT_EQ(shown().back(), std::string("Error: ") + c.message);
        click(insertLineId(9));
        EXPECT_EQ(host.messages().size(), seen + 1);
        EXPECT_EQ(linesShown(form()), 0x10u);
        click(insertLineId(8));
        EXPECT_EQ(linesShown(form()), 0x100u);
        stream->end(0);
        session.params.streams = {};
        session.params.encoder.auxLinesField1 = "0x00000000";
        session.params.encoder.auxLinesField2 = "0x00000000";
        moduleRecord(ModuleKind::VITC).vitc_enabled = 0;
    }
}

// The chosen line in both fields, every frame, the Brandel bit and the module's waveform; the
// opening source's stream moves with it.
TEST_F(BrandelStreamTest, ApplyStoresTheLineInBothFieldsWithEveryFrame) {
    setEncoderType(0);
    brandelStream(DataSource::PORTA, "0X00000400");
    record(DataSource::PORTA).priority = 3;
    open(DataSource::PORTA);
    click(sourceButtonId(DataSource::MODEM));
    click(insertLineId(12));
    click(res::kApplyId);

    ASSERT_TRUE(stream->ended());
    EXPECT_EQ(stream->result(), BrandelStreamEditor::kStored);
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(record(DataSource::PORTA).streamType, 0u);
    const StreamSettings& modem = record(DataSource::MODEM);
    EXPECT_EQ(modem.streamType, kBrandel);
    EXPECT_EQ(modem.field1Lines, "0X00001000");
    EXPECT_EQ(modem.field2Lines, "0X00001000");
    EXPECT_EQ(modem.frames, "0X3FFFFFFF");
    EXPECT_EQ(modem.amplitude, "0x50");
    EXPECT_EQ(modem.startTime, "30");
}

// A stream stored with lines the dialog does not offer (an encoder's own record) keeps the ones
// it offers: "Apply" unchanged stores them without asking, in both fields.
TEST_F(BrandelStreamTest, AStoredStreamAppliedUnchangedKeepsItsLines) {
    const struct {
        bool line625;
        const char* stored;
        const char* kept;
    } cases[] = {
        {true, "0X00000400", "0X00000400"},
        {true, "0x00000003", "0X00000002"},
        {false, "0x00000007", "0X00000004"},
    };
    setEncoderType(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + (c.line625 ? " 625" : " 525"));
        session.params.encoder.line625 = c.line625 ? 1 : 0;
        brandelStream(DataSource::PORTB, c.stored);
        record(DataSource::PORTB).field2Lines = "0X00000000";
        open(DataSource::PORTB);
        click(res::kApplyId);
        EXPECT_TRUE(stream->ended());
        EXPECT_TRUE(host.messages().empty());
        EXPECT_EQ(record(DataSource::PORTB).field1Lines, c.kept);
        EXPECT_EQ(record(DataSource::PORTB).field2Lines, c.kept);
    }
}

// A "No" leaves the dialog open and every record as it was; a "Yes" without a source only
// takes the stream off its opening source.
TEST_F(BrandelStreamTest, ApplyAsksAboutAMissingSourceOrLine) {
    const struct {
        const char* what;
        int source;  // chosen before "Apply"
        const char* question;
    } cases[] = {
        {"no source", DataSource::None,
         "No Data Source: Warning : No Data Source Selected\nDo you wish to continue?"},
        {"no line", DataSource::PORTC,
         "No Lines: Warning : No Lines Enabled\nDo you wish to "
         "continue?"},
    };
    setEncoderType(0);
    for (const auto& c : cases) {
        for (const MessageAnswer answer : {MessageAnswer::No, MessageAnswer::Yes}) {
            SCOPED_TRACE(std::string(c.what) + (answer == MessageAnswer::Yes ? " yes" : " no"));
            session.params.streams = {};
            brandelStream(DataSource::PORTA, "0X00000000");
            const Parameters before = session.params;
            open(DataSource::PORTA);
            click(sourceButtonId(c.source));
            host.queueAnswer(answer);
            const std::size_t seen = host.messages().size();
            click(res::kApplyId);
            ASSERT_EQ(host.messages().size(), seen + 1);
            EXPECT_EQ(shown().back(), c.question);
            if (answer == MessageAnswer::No) {
                EXPECT_FALSE(stream->ended());
                EXPECT_EQ(session.params, before);
                stream->end(0);
                continue;
            }
            EXPECT_TRUE(stream->ended());
            EXPECT_EQ(record(DataSource::PORTA).streamType, 0u);
            EXPECT_EQ(record(DataSource::PORTC).streamType,
                      c.source == DataSource::None ? 0u : kBrandel);
        }
    }
}

TEST_F(BrandelStreamTest, CancelChangesNothing) {
    setEncoderType(0);
    brandelStream(DataSource::PORTA, "0X00000400");
    const Parameters before = session.params;
    open(DataSource::PORTA);
    click(sourceButtonId(DataSource::PORTB));
    click(insertLineId(7));
    click(res::kCancelId);
    EXPECT_TRUE(stream->ended());
    EXPECT_EQ(stream->result(), BrandelStreamEditor::kCancelled);
    session.editors.currentSource = DataSource::PORTA;
    EXPECT_EQ(session.params, before);
}

// "Configure" sets up the chosen port for the Brandel module; "General Module Configuration"
// opens the module-wide editor inside "Setup" ... "EndSetup", and nothing else goes out.
TEST_F(BrandelStreamTest, ConfigureAndTheGeneralModuleConfiguration) {
    setEncoderType(0);
    ModuleSettings& brandel = moduleRecord(ModuleKind::BRDL);
    brandel.BERTLinesField1 = "0X00000004";
    brandel.BERTLinesField2 = "0X00000000";
    record(DataSource::PORTB).baud = "9600";
    open(DataSource::None);
    click(sourceButtonId(DataSource::PORTB));
    mark();
    runScript(
        "click \"Configure\"\n"
        "expect dialog \"Serial Port Configuration\"\n"
        "choose @baud \"19200\"\n"
        "click \"Apply\"\n"
        "expect dialog \"BRDL Stream Configuration\"\n"
        "click \"General Module Configuration\"\n"
        "expect dialog \"BRDL General Parameters\"\n"
        "click \"Exit\"\n"
        "expect dialog \"BRDL Stream Configuration\"\n");
    EXPECT_EQ(record(DataSource::PORTB).baud, "19200");
    EXPECT_EQ(sentText(),
              "Setup\r\nBRDL\r\nBERTLinesField1=0X00000004\r\nBERTLinesField2=0X00000000\r\n"
              "EndBRDL\r\nEndSetup\r\n");
    EXPECT_FALSE(stream->ended());
}

// ---------------------------------------------------------------------------------------------
// Network ID of "BRDL General Parameters"

class BrandelNetworkIdTest : public test::EditorTest {
  protected:
    BrandelNetworkIdTest() { moduleRecord(ModuleKind::BRDL) = moduleRecord(ModuleKind::NDBS); }

    ModuleSettings& brandel() { return moduleRecord(ModuleKind::BRDL); }
    BertModuleEditor& open() {
        editor = std::make_unique<BertModuleEditor>(session, kBrandelBertModule);
        host.showModeless(*editor);
        return *editor;
    }
    const std::string& shownId() { return editor->form().text(res::kNetworkIdId); }
    void apply(std::string_view typed) {
        host.type(*editor, res::kNetworkIdId, typed);
        mark();
        host.click(*editor, res::kModuleApplyId);
    }

    std::unique_ptr<BertModuleEditor> editor;
};

// The field shows the digits after "0x"; a record without "0x" shows none.
TEST_F(BrandelNetworkIdTest, TheFieldShowsTheDigitsAfter0x) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"0x12AB", "12AB"}, {"0x0101", "0101"}, {"1234", ""}, {"0X12AB", ""}, {"", ""}, {"0x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        brandel().networkID = c.stored;
        open();
        EXPECT_EQ(shownId(), c.shown);
        EXPECT_EQ(editor->form().control(res::kNetworkIdId).definition.maxLength, 4);
        editor->end(0);
    }
}

// "Apply" keeps "0x" and the digits for the module block; the live exchange does not carry it.
// The field holds four characters.
TEST_F(BrandelNetworkIdTest, ApplyKeepsTheIdForTheModuleBlock) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"12AB", "0x12AB"}, {"12ab", "0x12ab"}, {"7", "0x7"}, {"123456", "0x1234"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        brandel().networkID = "0x0101";
        open();
        apply(c.typed);
        EXPECT_EQ(brandel().networkID, c.stored);
        EXPECT_EQ(sent().size(), 5u);
        EXPECT_EQ(sentText().find("networkID"), std::string::npos);
        EXPECT_TRUE(host.messages().empty());
        EXPECT_FALSE(editor->ended());
        editor->end(0);
    }
    std::string block;
    for (const Step& step : moduleBlock(session.params, ModuleSelector::BRDL, {}).steps) {
        block += step.text;
    }
    EXPECT_NE(block.find("networkID=0x1234\r\nEndBRDL\r\n"), std::string::npos) << block;
}

// The encoder reads the ID as a hex number: anything else refuses the whole "Apply" before
// anything is sent. A line end, which would end the module block's line, never enters the field.
TEST_F(BrandelNetworkIdTest, AnIdThatIsNotHexIsRefused) {
    brandel().networkID = "0x0101";
    open();
    for (const char* typed : {"12\r", "\n12"}) {
        host.type(*editor, res::kNetworkIdId, typed);
        EXPECT_EQ(editor->form().text(res::kNetworkIdId), "0101");
        EXPECT_EQ(host.messages().back().caption, "Invalid Character");
    }
    editor->end(0);
    for (const char* typed : {"12G4", "1 2", "-1", "0x1"}) {
        SCOPED_TRACE(typed);
        brandel().networkID = "0x0101";
        brandel().BERTLinesField1 = "0X00000000";
        const ModuleSettings before = brandel();
        open();
        host.click(*editor, res::lineBoxId(res::kBertLinesGroup, VideoField::One, 4));
        const std::size_t seen = host.messages().size();
        apply(typed);
        ASSERT_EQ(host.messages().size(), seen + 1);
        EXPECT_EQ(shown().back(),
                  "Invalid Network ID: Network ID must be up to 4 hex digits (0-9, A-F).");
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(brandel(), before);
        EXPECT_FALSE(editor->ended());
        editor->end(0);
    }
}

// An empty field (a record without "0x" shows one) leaves the record's ID as it is.
TEST_F(BrandelNetworkIdTest, AnEmptyFieldKeepsTheStoredId) {
    brandel().networkID = "1234";
    open();
    apply("");
    EXPECT_EQ(sent().size(), 5u);
    EXPECT_EQ(brandel().networkID, "1234");
}

}  // namespace
}  // namespace kvx
