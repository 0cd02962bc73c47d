// The command protocol of older encoder software, as oldkvx32 speaks it: requests and their
// answers, writes into the records, and the login, on the serial line and over TCP.

#include "sim/command_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/encoder_protocol.h"

namespace kvx::sim {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// A small encoder: NABTS and the data bridge enabled, the Universal inserter loaded but not
// enabled; two ports with records, BTEST's record empty.
constexpr std::string_view kProfile =
    "Number=77\r\n"
    "Enabled=0x0005\r\n"
    "Kelvra Corporation KVX3 Test Encoder\r\n"
    "EndStatus\r\n"
    "software=47-318-981\r\n"
    "Rev=H\r\n"
    "line625=1\r\n"
    "dataLevelZero=0x40\r\n"
    "havevideo=0\r\n"
    "EndKVX3\r\n"
    "capturePA=000\r\n"
    "captureMode=2\r\n"
    "EndNABRIDGE\r\n"
    "startTime=28\r\n"
    "waveform=nabts\r\n"
    "BERTFrames=0x3FFFFFFF\r\n"
    "EndNDBS\r\n"
    "WSTstart=30\r\n"
    "WSTwaveName=uip\r\n"
    "EndUIP\r\n"
    "streamType=0x0001\r\n"
    "start=28\r\n"
    "lineLength=37\r\n"
    "EndLAN1\r\n"
    "EndBTEST\r\n";

EncoderState profile() {
    std::string error;
    std::optional<EncoderState> state = EncoderState::parse(kProfile, error);
    EXPECT_TRUE(state) << error;
    return state ? *state : EncoderState{};
}

std::string joined(const std::vector<Answer>& answers) {
    std::string text;
    for (const Answer& a : answers) {
        text += a.text;
    }
    return text;
}

class CommandProtocolTest : public ::testing::Test {
  protected:
    EncoderProtocol open(Channel channel, ProtocolOptions options = {.olderSoftware = true}) {
        return EncoderProtocol(channel, memory, std::move(options));
    }

    // A serial session past the login, as the legacy session logs in.
    EncoderProtocol serial() {
        EncoderProtocol encoder = open(Channel::Serial);
        encoder.receive("\rlogin\r\r");
        EXPECT_THAT(joined(encoder.receive("JQM4OPENUP\r\n")), HasSubstr("accepted"));
        return encoder;
    }

    // A connection to the configuration port past the login: one bare word per chunk.
    EncoderProtocol tcp() {
        EncoderProtocol encoder = open(Channel::ConfigPort);
        for (const char* word : {"Start", "Login", "zuf", "maqet"}) {
            encoder.receive(word);
        }
        return encoder;
    }

    EncoderMemory memory{profile(), std::nullopt};
};

TEST_F(CommandProtocolTest, RequestsGetTheRecordAndAPrompt) {
    struct Case {
        std::string_view request;
        std::optional<std::string_view> answer;  // nothing: no answer at all
    };
    const Case cases[] = {
        {"\r\n~\r\n",
         "Number=77\r\nEnabled=0x0005\r\nKelvra Corporation KVX3 Test Encoder\r\nStatus>\r\n"},
        // line625, dataLevelZero and havevideo come without "=".
        {"\r\n&KVX3\r\n",
         "software=47-318-981\r\nRev=H\r\nline625 1\r\ndataLevelZero 0x40\r\nhavevideo 0\r\n"
         "KVX3>\r\n"},
        {"\r\n&NABRIDGE\r\n", "capturePA=000\r\ncaptureMode=2\r\nNABRIDGE>\r\n"},
        {"\r\n&NDBS\r\n", "startTime=28\r\nwaveform=nabts\r\nBERTFrames=0x3FFFFFFF\r\nNDBS>\r\n"},
        // Not enabled, or not held: the prompt alone.
        {"\r\n&UIP\r\n", "UIP>\r\n"},
        {"\r\n&CAP\r\n", "CAP>\r\n"},
        {"?LAN1\r\n", "streamType=0x0001\r\nstart=28\r\nlineLength=37\r\nLAN1>\r\n"},
        {"?BTEST\r\n", "BTEST>\r\n"},
        {"?PORTA\r\n", "PORTA>\r\n"},
        // The block configurator's status request: the mark of older software.
        {"Status\r\nEndStatus\r\n", "\r\nStatus ?\r\n!unknown command\r\n"},
        // Nothing the encoder knows.
        {"?NOPE\r\n", std::nullopt},
        {"&LAN1\r\n", std::nullopt},
        {"Static\r\n*\r\nEndStatic\r\n", std::nullopt},
    };
    for (const Case& c : cases) {
        EncoderProtocol encoder = serial();
        const std::vector<Answer> answers = encoder.receive(c.request);
        if (!c.answer) {
            EXPECT_TRUE(answers.empty()) << c.request << joined(answers);
            continue;
        }
        ASSERT_EQ(answers.size(), 1u) << c.request;
        EXPECT_EQ(answers[0].text, *c.answer) << c.request;
        // Record answers take the faults of parameter answers; the "!" text does not.
        EXPECT_EQ(answers[0].isBlock, c.answer->ends_with(">\r\n")) << c.request;
    }
}

TEST_F(CommandProtocolTest, NothingIsAnsweredBeforeTheLogin) {
    EncoderProtocol line = open(Channel::Serial);
    EXPECT_TRUE(line.receive("\r\n~\r\n?LAN1\r\nEndStatus\r\n").empty());
    EXPECT_THAT(joined(line.receive("\rlogin\r\r")), HasSubstr("Login"));
    EXPECT_THAT(joined(line.receive("jqm4openup\r\n")), HasSubstr("incorrect"));
    EXPECT_TRUE(line.receive("\r\n~\r\n").empty());

    EncoderProtocol config = open(Channel::ConfigPort);
    EXPECT_TRUE(config.receive("~").empty());
    EXPECT_TRUE(config.receive("?LAN1").empty());
    EXPECT_TRUE(config.receive("Start").empty());

    // The feedback port of older software says nothing at all.
    EncoderProtocol feedback = open(Channel::FeedbackPort);
    for (const char* text : {"Start", "Login", "zuf", "maqet", "~", "Setup\r\n"}) {
        EXPECT_TRUE(feedback.receive(text).empty()) << text;
    }
}

TEST_F(CommandProtocolTest, TcpLoginTakesTheUserNameAndPasswordAsBareWords) {
    struct Case {
        std::string_view user;
        std::string_view password;
        bool accepted;
    };
    const Case cases[] = {
        {"zuf", "maqet", true},
        {"zuf", "maqex", false},
        {"ZUF", "maqet", false},
        {"other", "maqet", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + std::string(c.password));
        EncoderProtocol encoder = open(Channel::ConfigPort);
        EXPECT_TRUE(encoder.receive("Start").empty());
        EXPECT_EQ(joined(encoder.receive("Login")), kLoginPrompt);
        EXPECT_THAT(joined(encoder.receive(c.user)), HasSubstr("Password"));
        const std::string greeting = joined(encoder.receive(c.password));
        EXPECT_EQ(greeting.find("Congrad") != std::string::npos, c.accepted) << greeting;
        EXPECT_EQ(encoder.takeLoginWords(),
                  (std::vector<LoginWord>{{std::string(c.user), "<user>"},
                                          {std::string(c.password), "<password>"}}));
        EXPECT_EQ(encoder.receive("~").empty(), !c.accepted);
        EXPECT_EQ(encoder.takeNotices().empty(), c.accepted);
    }
}

TEST_F(CommandProtocolTest, TcpLoginWordsComeFromTheOptions) {
    EncoderProtocol encoder =
        open(Channel::ConfigPort, {.olderSoftware = true, .tcpUser = "op", .tcpPassword = "s=1"});
    encoder.receive("Login");
    encoder.receive("op");
    EXPECT_THAT(joined(encoder.receive("s=1")), HasSubstr("Congrad"));

    EncoderProtocol mute = open(Channel::ConfigPort, {.olderSoftware = true, .noLogin = true});
    EXPECT_TRUE(mute.receive("Login").empty());
    EXPECT_TRUE(mute.receive("zuf").empty());
    EXPECT_TRUE(mute.receive("maqet").empty());
    EXPECT_TRUE(mute.receive("~").empty());
}

// Over TCP the configurator's words have no line end and each comes as a chunk of its own; when
// chunks run together the words are still told apart.
TEST_F(CommandProtocolTest, TcpWordsWithoutLineEnds) {
    struct Case {
        std::vector<std::string_view> chunks;
        std::vector<std::string_view> prompts;  // the prompt line of each answer, in order
    };
    const Case cases[] = {
        {{"~", "?LAN1", "&NDBS", "&KVX3"}, {"Status>", "LAN1>", "NDBS>", "KVX3>"}},
        {{"~?LAN1&WDBS2&WDBS"}, {"Status>", "LAN1>", "WDBS2>", "WDBS>"}},
        // A word cut in two chunks goes unanswered; the next whole word is answered.
        {{"?LA", "N1", "?LAN1"}, {"LAN1>"}},
        // A key line waits for its line end.
        {{"%LAN1\r\npriority=", "4\n\r", "EXIT", "?LAN1"}, {"LAN1>"}},
    };
    for (const Case& c : cases) {
        EncoderProtocol encoder = tcp();
        std::string prompts;
        for (std::string_view chunk : c.chunks) {
            for (const Answer& answer : encoder.receive(chunk)) {
                const std::size_t last = answer.text.rfind("\r\n", answer.text.size() - 3);
                prompts += answer.text.substr(last == std::string::npos ? 0 : last + 2);
            }
        }
        std::string expected;
        for (std::string_view prompt : c.prompts) {
            expected += std::string(prompt) + "\r\n";
        }
        EXPECT_EQ(prompts, expected) << c.chunks.front();
    }
    EXPECT_EQ(memory.working().find("LAN1")->value("priority"), "4");
}

TEST_F(CommandProtocolTest, TcpLoginWordsThatRunTogetherAreToldApart) {
    EncoderProtocol encoder = open(Channel::ConfigPort);
    const std::string answers = joined(encoder.receive("StartLoginzufmaqet~"));
    EXPECT_THAT(answers, HasSubstr("Congrad"));
    EXPECT_THAT(answers, HasSubstr("Status>\r\n"));
}

TEST_F(CommandProtocolTest, WritesChangeTheServedAnswers) {
    struct Case {
        std::string_view upload;   // opening line and key lines, as the configurator sends them
        std::string_view request;  // what shows the change
        std::string_view shown;    // the line the answer holds afterwards
    };
    const Case cases[] = {
        {"^KVX3\r\nline625=0\n\rinsertBlock=0x02\n\rencoderType=SERIAL\n\r", "\r\n&KVX3\r\n",
         "line625 0\r\n"},
        {"^KVX3\r\ninsertBlock=0x02\n\r", "\r\n&KVX3\r\n", "\r\ninsertBlock=0x02\r\n"},
        // Keys the record does not hold yet are added.
        {"^KVX3\r\nencoderType=SERIAL\n\r", "\r\n&KVX3\r\n", "\r\nencoderType=SERIAL\r\n"},
        // Each key under the record's own spelling.
        {"^NDBS\r\nBERTframes=0x00000001\n\r", "\r\n&NDBS\r\n", "\r\nBERTFrames=0x00000001\r\n"},
        // A live editor's start count comes in hex and is kept as the record writes it.
        {"^NDBS\r\nStartTime=1e\r\n", "\r\n&NDBS\r\n", "startTime=30\r\nwaveform="},
        {"^NDBS\r\nwaveName=nabts2\n\r", "\r\n&NDBS\r\n", "\r\nwaveform=nabts2\r\n"},
        {"%LAN1\r\nstartTime=31\n\r", "?LAN1\r\n", "\r\nstart=31\r\n"},
        {"%LAN1\r\nlinelength=45\n\r", "?LAN1\r\n", "\r\nlineLength=45\r\n"},
        {"%LAN1\r\nheader= 0x55 0x27\n\r", "?LAN1\r\n", "\r\nheader= 0x55 0x27\r\n"},
        {"\r^NABRIDGE\r\ncapturePA=123\n\rcaptureMode=1\n\r", "\r\n&NABRIDGE\r\n",
         "capturePA=123\r\ncaptureMode=1\r\n"},
        // A port without a record gets one.
        {"%PORTA\r\nbaud=19200\n\r", "?PORTA\r\n", "baud=19200\r\nPORTA>\r\n"},
    };
    for (const Case& c : cases) {
        memory.working() = profile();
        EncoderProtocol encoder = serial();
        EXPECT_TRUE(encoder.receive(c.upload).empty()) << c.upload;
        encoder.receive("\n\r");
        EXPECT_THAT(joined(encoder.receive(c.request)), HasSubstr(c.shown)) << c.upload;
    }
    memory.working() = profile();
    EncoderProtocol encoder = serial();
    encoder.receive("^UIP\r\nWSTamplitude=0x51\n\rstart=40\n\r\n\r");
    EXPECT_EQ(memory.working().find("UIP")->value("WSTamplitude"), "0x51");
    EXPECT_EQ(memory.working().find("UIP")->value("WSTstart"), "40");
    // The status cannot be written, and lines without an open record change nothing.
    encoder.receive("^Status\r\nNumber=1\n\r\n\rNumber=2\n\r");
    EXPECT_EQ(memory.working().find("Status")->value("Number"), "77");
}

// The reader stops at the first read that leaves it with more lines than "=" characters: a key
// that an upload adds goes before the lines the general answer writes without "=".
TEST_F(CommandProtocolTest, AddedKeysComeBeforeTheLinesWithoutEquals) {
    EncoderProtocol encoder = serial();
    encoder.receive("^KVX3\r\nencoderType=SERIAL\n\r\n\r");
    EXPECT_EQ(joined(encoder.receive("\r\n&KVX3\r\n")),
              "software=47-318-981\r\nRev=H\r\nencoderType=SERIAL\r\nline625 1\r\n"
              "dataLevelZero 0x40\r\nhavevideo 0\r\nKVX3>\r\n");
}

// Over TCP the end of a chunk ends a bare word, so a key line cut before its "=" arrives as a
// word and the rest of its key as a line of its own: neither becomes a key.
TEST_F(CommandProtocolTest, AKeyLineCutBeforeItsEqualsAddsNoKey) {
    EncoderProtocol encoder = tcp();
    for (const std::string_view chunk :
         {"^NDBS", "ampli", "tude=48\r\n", "BERT", "Frames=0X00000001\r\n", "EXIT"}) {
        encoder.receive(chunk);
    }
    EXPECT_EQ(memory.working().find("NDBS")->answer("NDBS"),
              "startTime=28\r\nwaveform=nabts\r\nBERTFrames=0x3FFFFFFF\r\nEndNDBS\r\n");
    EXPECT_EQ(
        encoder.takeNotices(),
        (std::vector<std::string>{"record NDBS has no key \"tude\"; the line was ignored",
                                  "record NDBS has no key \"Frames\"; the line was ignored"}));

    // Noise in front of a key makes another key, and so does a line end inside it.
    EncoderProtocol line = serial();
    line.receive("%LAN1\r\n#priority=4\n\rpri\n\rority=5\n\r\n\r");
    EXPECT_EQ(memory.working().find("LAN1")->value("priority"), std::nullopt);
    EXPECT_EQ(memory.working().find("LAN1")->lines().size(), 3u);
}

TEST_F(CommandProtocolTest, AnEmptyLineExitOrARequestLeavesTheRecord) {
    struct Case {
        Channel channel;
        std::vector<std::string_view> chunks;  // each ends with a key line that must not count
    };
    const Case cases[] = {
        // The upload's leaving line over the serial line, and a live editor's.
        {Channel::Serial, {"^NDBS\r\nstartTime=29\n\r", "\n\r", "startTime=99\n\r"}},
        {Channel::Serial, {"^NDBS\r\nStartTime=1d\r\n", "\r\n", "StartTime=99\r\n"}},
        // Over TCP: "EXIT" alone in its chunk, or with a line end, or running into the next
        // opening line.
        {Channel::ConfigPort, {"^NDBS\r\nstartTime=29\n\r", "EXIT", "startTime=99\n\r"}},
        {Channel::ConfigPort, {"^NDBS\r\nstartTime=29\n\r", "EXIT\r\n", "startTime=99\n\r"}},
        {Channel::ConfigPort,
         {"^NDBS\r\nstartTime=29\n\r", "EXIT%LAN1\r\n", "EXIT", "startTime=99\n\r"}},
        {Channel::Serial, {"^NDBS\r\nstartTime=29\n\r", "\r\n~\r\n", "startTime=99\n\r"}},
    };
    for (const Case& c : cases) {
        memory.working() = profile();
        EncoderProtocol encoder = c.channel == Channel::Serial ? serial() : tcp();
        for (std::string_view chunk : c.chunks) {
            encoder.receive(chunk);
        }
        EXPECT_EQ(memory.working().find("NDBS")->value("startTime"), "29") << c.chunks[1];
        EXPECT_EQ(memory.working().find("LAN1")->value("startTime"), std::nullopt);
    }
}

TEST_F(CommandProtocolTest, ApplyStoreAndLeave) {
    EncoderProtocol encoder = serial();
    encoder.receive("%LAN1\r\npriority=5\n\r\n\r");
    encoder.receive(">\n\r");
    EXPECT_EQ(memory.saved().find("LAN1")->value("priority"), std::nullopt);
    encoder.receive("$\n\r");
    EXPECT_EQ(memory.saved().find("LAN1")->value("priority"), "5");
    encoder.receive("*\n\r");
    EXPECT_EQ(encoder.takeNotices(),
              (std::vector<std::string>{"changes applied", "changes saved permanently",
                                        "configuration interface left"}));
    // Logged out: a new login is needed.
    EXPECT_TRUE(encoder.receive("\r\n~\r\n").empty());
    encoder.receive("\rlogin\r\r");
    encoder.receive("JQM4OPENUP\r\n");
    EXPECT_FALSE(encoder.receive("\r\n~\r\n").empty());
}

TEST_F(CommandProtocolTest, OverlongAndBinaryInputIsIgnored) {
    EncoderProtocol config = tcp();
    EXPECT_TRUE(config.receive(std::string(CommandProtocol::kMaxLineLength * 3, '~')).empty());
    EXPECT_TRUE(config.receive(std::string("\x01\xff?LAN1", 7)).empty());
    EXPECT_THAT(joined(config.receive("?LAN1")), HasSubstr("LAN1>"));

    EncoderProtocol line = serial();
    EXPECT_TRUE(line.receive(std::string("?LAN1\x7f\r\n", 8)).empty());
    line.receive("%LAN1\r\n" + std::string(CommandProtocol::kMaxLineLength + 1, 'k') +
                 "=1\n\rpriority=6\n\r\n\r");
    EXPECT_THAT(joined(line.receive("?LAN1\r\n")),
                AllOf(HasSubstr("priority=6"), Not(HasSubstr("kkk"))));
}

}  // namespace
}  // namespace kvx::sim
