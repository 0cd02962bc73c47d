/*
 * A fixture for the editor tests that connects the session to a recording socket on a test clock
 * and fills the encoder, LAN source and NDBS module records with fixed values. Scripts drive the
 * UI host through `runScript`, or through `runOpener` when a function under test opens dialogs
 * from an owner dialog. `mark` stores the event count and the current tick, so `sent` and
 * `sentText` report only the writes made after that point.
 */
#include "support/editor_fixture.h"

#include <utility>

#include "ui/dialog_template.h"
#include "ui/script.h"

namespace kvx::test {

EditorTest::EditorTest() {
    session.link.attachTcp(std::make_unique<RecordingSocket>(clock, &events));
    EncoderSettings& encoder = session.params.encoder;
    encoder.line625 = 1;
    encoder.insertBlock = "0x0000";
    encoder.auxLinesField1 = "0x00000000";
    encoder.auxLinesField2 = "0x00000000";
    // Sets encType and programEncType together, so the two always agree.
    setEncoderType(1);
    for (int source = DataSource::LAN1; source <= DataSource::LAN8; ++source) {
        // Gives each of LAN1 to LAN8 a distinct port: 2000 plus the source's index.
        record(source).LANport = 2000u + static_cast<unsigned>(source);
    }
    moduleRecord(ModuleKind::CAP).outPort = "-1";
    ModuleSettings& nabts = moduleRecord(ModuleKind::NDBS);
    nabts.amplitude = "0x66";
    nabts.startTime = "120";
    nabts.nominalAmplitude = "0x50";
    nabts.minStart = "100";
    nabts.nominalStart = "110";
    nabts.maxStart = "140";
    nabts.actualNominalStart = "10.00";
    nabts.BERTLinesField1 = "0X00000000";
    nabts.BERTLinesField2 = "0X00000000";
    nabts.BERTFrames = "0X3FFFFFFF";
}

void EditorTest::setEncoderType(int encType) {
    session.params.encoder.encType = encType;
    session.params.programEncType = encType;
}

void EditorTest::runScript(const std::string& text) {
    std::string error;
    auto script = ui::Script::parse(text, "editor.txt", error);
    ASSERT_TRUE(script) << error;
    ui::ScriptRunner runner(std::move(*script), host, out);
    host.setScript(&runner);
    EXPECT_EQ(host.run(), 0) << out.str();
    // The runner is local to this call, so the host's pointer to it is cleared before it is
    // destroyed.
    host.setScript(nullptr);
}

void EditorTest::runOpener(const std::function<void(ui::Dialog& owner)>& open,
                           const std::string& text) {
    ui::Dialog owner(ui::DialogTemplate{"owner", "Owner", ui::column({})});
    host.showModeless(owner);
    std::string error;
    auto script = ui::Script::parse(text, "opener.txt", error);
    ASSERT_TRUE(script) << error;
    ui::ScriptRunner runner(std::move(*script), host, out);
    host.setScript(&runner);
    // Marking after the owner dialog is shown limits `sent` to what the opener writes.
    mark();
    open(owner);
    host.setScript(nullptr);
    // The opener drives the dialogs itself, so the result is taken from the runner's exit code
    // rather than from `host.run`.
    EXPECT_EQ(runner.exitCode(), 0) << out.str();
    owner.end(0);
}

void EditorTest::mark() {
    sentBefore = events.size();
    start = clock.tickCount();
}

std::vector<LinkEvent> EditorTest::sent() const {
    // `sentBefore` indexes into `events`, and every event before it is dropped; `writesSince`
    // receives the tick stored by `mark`.
    const std::vector<LinkEvent> since(events.begin() + static_cast<std::ptrdiff_t>(sentBefore),
                                       events.end());
    return writesSince(since, start);
}

std::string EditorTest::sentText() const {
    std::string text;
    for (const LinkEvent& event : sent()) {
        text += event.bytes;
    }
    return text;
}

std::vector<std::string> EditorTest::shown() const {
    std::vector<std::string> texts;
    for (const auto& m : host.messages()) {
        texts.push_back(m.caption + ": " + m.text);
    }
    return texts;
}

// Builds an expected Write event to compare with what `sent` returns.
LinkEvent written(std::uint32_t tick, std::string bytes) {
    return {LinkEvent::Kind::Write, tick, std::move(bytes)};
}

}  // namespace kvx::test
