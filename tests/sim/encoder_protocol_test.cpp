/*
 * Tests of the encoder protocol simulation in its block dialect: "Name / * / EndName" requests
 * answered from an EncoderMemory, Setup uploads that change the working blocks, Reset commands
 * that drop, keep or save changes, the serial login and the greetings on the TCP ports. Each test
 * opens an EncoderProtocol on one Channel against the fixture's memory and feeds it text through
 * receive. It then checks the returned Answers, the memory's working or saved state, or the
 * notices drained by takeNotices. ProtocolOptions turn off the login, change the password, select
 * the older software, or silence the encoder.
 */
#include "sim/encoder_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kvx::sim {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A small encoder: the bridge is its only enabled module, so NDBS answers and WINK does not.
constexpr std::string_view kProfile =
    "Kelvra Corporation\r\n"
    "KVX5 Multi-Stream Encoder\r\n"
    "software=47-319-01\r\n"
    "Rev=M\r\n"
    "modulesEnabled=0x0004\r\n"
    "EndStatic\r\n"
    "encType=LAN\r\n"
    "line625=0\r\n"
    "EndKVX\r\n"
    "startTime=10\r\n"
    "amplitude=0x50\r\n"
    "EndNDBS\r\n"
    "BERTFrames=0x3FFFFFFF\r\n"
    "EndWINK\r\n"
    "streamType=0x0001\r\n"
    "priority=3\r\n"
    "EndLAN1\r\n";

// A profile that fails to parse fails the calling test with the parser's error but still returns
// an empty state, so the fixture can be built.
EncoderState profile() {
    std::string error;
    std::optional<EncoderState> state = EncoderState::parse(kProfile, error);
    EXPECT_TRUE(state) << error;
    return state ? *state : EncoderState{};
}

// All answer texts of one receive, joined.
std::string joined(const std::vector<Answer>& answers) {
    std::string text;
    for (const Answer& a : answers) {
        text += a.text;
    }
    return text;
}

class ProtocolTest : public ::testing::Test {
  protected:
    // Every protocol opened here shares the fixture's memory, so changes written through one are
    // seen by later requests and by memory.saved().
    EncoderProtocol open(Channel channel, ProtocolOptions options = {}) {
        return EncoderProtocol(channel, memory, std::move(options));
    }

    // Logs in on a serial line as the configurator does.
    static void logIn(EncoderProtocol& encoder) {
        // The answers are thrown away, so a login that fails shows up only in the test's later
        // expectations.
        encoder.receive("\rlogin\r\r");
        encoder.receive("JQM4OPENUP\r\n");
    }

    // Built fresh for each test from the profile, with no second state given.
    EncoderMemory memory{profile(), std::nullopt};
};

TEST_F(ProtocolTest, SerialLineWantsTheLoginBeforeAnythingElse) {
    EncoderProtocol encoder = open(Channel::Serial);

    // Before the login, neither the status request nor a block request gets any answer, not even
    // the "!" text.
    EXPECT_TRUE(encoder.receive("Status\r\nEndStatus\r\nStatic\r\n*\r\nEndStatic\r\n").empty());
    EXPECT_THAT(joined(encoder.receive("\rlogin\r\r")), HasSubstr("Login"));
    // The password check is case-sensitive: the lowercase spelling is refused and leaves a notice.
    EXPECT_THAT(joined(encoder.receive("jqm4openup\r\n")), HasSubstr("incorrect"));
    EXPECT_TRUE(encoder.receive("Status\r\nEndStatus\r\n").empty());

    logIn(encoder);
    // The earlier refusal does not lock the line; a correct login afterwards is answered.
    const std::string status = joined(encoder.receive("Status\r\nEndStatus\r\n"));
    EXPECT_FALSE(status.empty());
    EXPECT_THAT(status, Not(HasSubstr("!")));
    // Only the refusal is recorded; the successful login adds no notice.
    EXPECT_EQ(encoder.takeNotices(), std::vector<std::string>{"login refused: wrong password"});
}

TEST_F(ProtocolTest, WithoutALoginPromptTheSerialLineStaysMute) {
    EncoderProtocol encoder = open(Channel::Serial, {.noLogin = true});
    // With noLogin, even the login request gets no prompt, and nothing after it is answered.
    EXPECT_TRUE(encoder.receive("\rlogin\r\r").empty());
    EXPECT_TRUE(encoder.receive("JQM4OPENUP\r\nStatus\r\nEndStatus\r\n").empty());
}

TEST_F(ProtocolTest, ThePasswordIsASetting) {
    EncoderProtocol encoder = open(Channel::Serial, {.password = "s3cret"});
    encoder.receive("\rlogin\r\r");
    EXPECT_THAT(joined(encoder.receive("s3cret\r\n")), HasSubstr("accepted"));
}

TEST_F(ProtocolTest, ABlockRequestIsAnsweredWithTheBlockAndTheEndMarkerAsAsked) {
    EncoderProtocol serial = open(Channel::Serial);
    logIn(serial);
    // One complete request gives exactly one Answer flagged as a block, holding the block's lines
    // followed by its end marker.
    const auto answers = serial.receive("Static\r\n*\r\nEndStatic\r\n");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].isBlock);
    EXPECT_EQ(answers[0].text,
              "Kelvra Corporation\r\nKVX5 Multi-Stream Encoder\r\nsoftware=47-319-01\r\n"
              "Rev=M\r\nmodulesEnabled=0x0004\r\nEndStatic\r\n");

    EncoderProtocol lan = open(Channel::FeedbackPort);
    // The feedback port answers without a login, and the end marker repeats the request's own
    // spelling.
    EXPECT_THAT(joined(lan.receive("STATIC\r\n*\r\nEndSTATIC\r\n")), HasSubstr("EndSTATIC\r\n"));
    EXPECT_EQ(joined(lan.receive("KVX\r\n*\r\nEndKVX\r\n")),
              "encType=LAN\r\nline625=0\r\nEndKVX\r\n");
}

TEST_F(ProtocolTest, ModuleRequestsFollowTheEnableMask) {
    EncoderProtocol encoder = open(Channel::FeedbackPort);
    // NDBS serves a bridge-only encoder; WINK is not enabled and gets an empty block; the encoder
    // has no UNI block at all.
    EXPECT_EQ(joined(encoder.receive("\r\nNDBS\r\n*\r\n\r\nEndNDBS\r\n")),
              "startTime=10\r\namplitude=0x50\r\nEndNDBS\r\n");
    // WINK is held in the profile but not enabled, and UNI is not held at all; both get only the
    // end marker.
    EXPECT_EQ(joined(encoder.receive("\r\nWINK\r\n*\r\n\r\nEndWINK\r\n")), "EndWINK\r\n");
    EXPECT_EQ(joined(encoder.receive("\r\nUNI\r\n*\r\n\r\nEndUNI\r\n")), "EndUNI\r\n");
}

TEST_F(ProtocolTest, ARequestSentByteByByteIsAnsweredOnce) {
    EncoderProtocol encoder = open(Channel::FeedbackPort);
    std::vector<Answer> answers;
    // Each byte arrives in its own receive call, so partial lines must be buffered between calls
    // until the request's end marker completes.
    for (const char c : std::string_view("LAN1\r\n*\r\nEndLAN1\r\n")) {
        for (Answer& a : encoder.receive(std::string_view(&c, 1))) {
            answers.push_back(std::move(a));
        }
    }
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].text, "streamType=0x0001\r\npriority=3\r\nEndLAN1\r\n");
}

TEST_F(ProtocolTest, UploadsAndLiveEditorLinesChangeTheBlocks) {
    EncoderProtocol encoder = open(Channel::FeedbackPort);
    // field1Lines is a new key; its value keeps the uppercase "0X" exactly as sent.
    encoder.receive(
        "Setup\r\nLAN1\r\npriority=7\r\nfield1Lines=0X00000010\r\nEndLAN1\r\nEndSetup\r\n");
    // The general dialog's value lines end in LF CR; the module writer spells BERTframes so.
    encoder.receive("Setup\r\nKVX\r\nline625=1\n\r");
    // The KVX upload is split across two receive calls and still applies once EndSetup arrives.
    encoder.receive("EndKVX\r\nEndSetup\r\n");
    encoder.receive("Setup\r\nNDBS\r\nBERTframes=0x1\r\nEndNDBS\r\nEndSetup\r\n");
    // The identity cannot be written.
    encoder.receive("Setup\r\nStatic\r\nsoftware=99-999\r\nEndStatic\r\nEndSetup\r\n");

    // The added key goes after the block's existing keys and before its end marker.
    EXPECT_EQ(joined(encoder.receive("LAN1\r\n*\r\nEndLAN1\r\n")),
              "streamType=0x0001\r\npriority=7\r\nfield1Lines=0X00000010\r\nEndLAN1\r\n");
    EXPECT_EQ(joined(encoder.receive("KVX\r\n*\r\nEndKVX\r\n")),
              "encType=LAN\r\nline625=1\r\nEndKVX\r\n");
    // A key the block lacked is added as the encoder spells it, which the configurator reads.
    EXPECT_THAT(joined(encoder.receive("NDBS\r\n*\r\nEndNDBS\r\n")), HasSubstr("BERTFrames=0x1"));
    EXPECT_THAT(joined(encoder.receive("Static\r\n*\r\nEndStatic\r\n")),
                HasSubstr("software=47-319-01"));
}

TEST_F(ProtocolTest, LeavingSavesKeepsOrDropsTheChanges) {
    EncoderProtocol encoder = open(Channel::FeedbackPort);
    const auto priority = [&] {
        // "streamType=0x0001\r\n" is 19 characters long, so the next 10 characters are exactly
        // "priority=N".
        return joined(encoder.receive("LAN1\r\n*\r\nEndLAN1\r\n")).substr(19, 10);
    };
    encoder.receive("Setup\r\nLAN1\r\npriority=5\r\nEndLAN1\r\nEndSetup\r\n");
    // Dropping changes returns the working block to the last kept state, which here is the
    // profile's priority 3.
    encoder.receive("Reset\r\nLoseChanges\r\nEndReset\r\n");
    EXPECT_EQ(priority(), "priority=3");

    encoder.receive("Setup\r\nLAN1\r\npriority=6\r\nEndLAN1\r\nEndSetup\r\n");
    // Kept until restart: the later LoseChanges falls back to 6, but saved memory still holds 3.
    encoder.receive("Reset\r\nSaveChangesTemp\r\nEndReset\r\n");
    encoder.receive("Setup\r\nLAN1\r\npriority=8\r\nEndLAN1\r\nEndSetup\r\n");
    encoder.receive("Reset\r\nLoseChanges\r\nEndReset\r\n");
    EXPECT_EQ(priority(), "priority=6");
    EXPECT_THAT(memory.saved().find("LAN1")->value("priority"),
                ::testing::Optional(std::string_view("3")));

    // Saving permanently copies the kept working value 6 into saved memory.
    encoder.receive("Reset\r\nSaveChangesPerm\r\nEndReset\r\n");
    EXPECT_THAT(memory.saved().find("LAN1")->value("priority"),
                ::testing::Optional(std::string_view("6")));
    EXPECT_EQ(encoder.takeNotices(),
              (std::vector<std::string>{"changes dropped", "changes kept until restart",
                                        "changes dropped", "changes saved permanently"}));
}

TEST_F(ProtocolTest, TcpPortsGreetOnceAfterSetupOrLogin) {
    EncoderProtocol feedback = open(Channel::FeedbackPort);
    // Text that is not a Setup line draws no greeting.
    EXPECT_TRUE(feedback.receive("kelvra priority reset NOW\r\n").empty());
    const std::string greeting = joined(feedback.receive("Setup\r\n"));
    EXPECT_THAT(greeting, HasSubstr("Kelvra"));
    for (const char* keyword :
         {"CAP", "STATIC", "LAN", "NDBS", "WDBS", "JTTX", "VITC", "UNI", "WINK", "KVX", "BTEST"}) {
        // The greeting names none of the module keywords.
        EXPECT_THAT(greeting, Not(HasSubstr(keyword)));
    }
    // The port greets only once, so a second Setup or a Login afterwards is not answered.
    EXPECT_TRUE(feedback.receive("Setup\r\nLogin\r\n").empty());

    EncoderProtocol config = open(Channel::ConfigPort);
    // The configuration port greets on Login instead of Setup.
    EXPECT_THAT(joined(config.receive("Login\r\n")), HasSubstr("Kelvra"));
}

TEST_F(ProtocolTest, OlderSoftwareSpeaksNoBlocks) {
    const ProtocolOptions older{.olderSoftware = true};
    EncoderProtocol serial = open(Channel::Serial, older);
    logIn(serial);
    // With older software, the block status request gets only the "!" text.
    EXPECT_THAT(joined(serial.receive("Status\r\nEndStatus\r\n")), HasSubstr("!"));
    EXPECT_TRUE(serial.receive("Setup\r\nStatic\r\n*\r\nEndStatic\r\n").empty());

    EncoderProtocol feedback = open(Channel::FeedbackPort, older);
    EXPECT_TRUE(feedback.receive("Setup\r\nLAN1\r\n*\r\nEndLAN1\r\n").empty());

    EncoderProtocol config = open(Channel::ConfigPort, older);
    // Older software's configuration port sends only the login prompt, with no greeting naming the
    // maker.
    const std::string prompt = joined(config.receive("Login\r\n"));
    EXPECT_THAT(prompt, HasSubstr("Login"));
    EXPECT_THAT(prompt, Not(HasSubstr("Kelvra")));
}

TEST_F(ProtocolTest, ASilentEncoderNeverAnswers) {
    // A silent encoder answers nothing, even a well-formed Setup request.
    EncoderProtocol encoder = open(Channel::FeedbackPort, {.silent = true});
    EXPECT_TRUE(encoder.receive("Setup\r\nLAN1\r\n*\r\nEndLAN1\r\n").empty());
}

TEST_F(ProtocolTest, OverlongLinesAndBinaryBytesAreIgnored) {
    EncoderProtocol encoder = open(Channel::FeedbackPort);
    // Three times the maximum length, so the line is discarded however the limit is counted.
    std::string noise(EncoderProtocol::kMaxLineLength * 3, 'x');
    noise += "LAN1";  // the tail of an overlong line is not a request
    noise += "\r\n";
    // A line made only of control and high bytes must draw no answer.
    noise += std::string("\x01\xff\x00\x7f", 4);
    noise += "\r\n";
    EXPECT_TRUE(encoder.receive(noise).empty());
    // A key line holding non-text bytes adds nothing; the next request shows LAN1 unchanged.
    EXPECT_TRUE(encoder.receive("LAN1\r\nkey\xfe=\x01\r\nEndLAN1\r\n").empty());
    EXPECT_EQ(joined(encoder.receive("LAN1\r\n*\r\nEndLAN1\r\n")),
              "streamType=0x0001\r\npriority=3\r\nEndLAN1\r\n");
}

}  // namespace
}  // namespace kvx::sim
