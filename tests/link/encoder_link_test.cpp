/*
 * Tests EncoderLink over a scripted serial port and a recording TCP socket, and tests
 * AccumulationBuffer on its own. Each fixture hands ownership of its fake endpoint to the link and
 * keeps a raw pointer to read the fake's counters afterwards. The serial fixture runs on a manual
 * clock and logs writes and purges in a shared event list. The tests check how WaitForMarker
 * retries and gives up, how ReadAvailable and ReadChunk fill their fixed buffers, and how SendText
 * writes or skips text.
 */
#include "link/encoder_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fake_endpoints.h"

namespace kvx {
namespace {

using test::LinkEvent;
using test::RecordingSocket;
using test::ScriptedSerialPort;

// A link on a manual clock whose serial port answers what the test scripts.
class SerialLinkTest : public ::testing::Test {
  protected:
    SerialLinkTest() {
        auto port = std::make_unique<ScriptedSerialPort>(clock, &events);
        // The raw pointer is taken before the move empties the unique_ptr.
        this->port = port.get();
        link.attachSerial(std::move(port));
    }

    // Starts at 1000 ticks, the same value the SendText test passes to writesSince.
    ManualClock clock{1000};
    std::vector<LinkEvent> events;
    // Declared after clock and events, so the link is built with a clock that already exists.
    EncoderLink link{clock};
    ScriptedSerialPort* port = nullptr;
};

TEST_F(SerialLinkTest, WaitForMarkerReturnsAtOnceWhenTheMarkerIsAlreadyThere) {
    port->queueAnswer("serialNumber=12\r\nEndStatic\r\n");
    link.ReadAvailable(400);
    // The snapshots show that WaitForMarker neither reads nor waits when the marker is already
    // buffered.
    const int readsBefore = port->reads;
    const std::uint32_t before = clock.tickCount();

    EXPECT_EQ(link.WaitForMarker("EndStatic"), AnswerOutcome::Whole);

    EXPECT_EQ(port->reads, readsBefore);
    EXPECT_EQ(clock.tickCount(), before);
}

TEST_F(SerialLinkTest, WaitForMarkerGivesUpOnASilentPortAfterElevenReadsAndTenPauses) {
    const std::uint32_t before = clock.tickCount();

    EXPECT_EQ(link.WaitForMarker("EndKVX"), AnswerOutcome::Missing);

    EXPECT_EQ(port->reads, 11);
    // Each silent read lasts its total time-out (2 ms x 1000 bytes + 5 ms); 50 ms between reads.
    EXPECT_EQ(clock.tickCount() - before, 11u * 2005u + 10u * 50u);
    EXPECT_EQ(link.receiveBuffer().text(), "");
}

TEST_F(SerialLinkTest, WaitForMarkerCollectsAnAnswerSplitOverReadsAndDropsNulBytes) {
    // The explicit length of 29 keeps both NULs and the text after them; a C-string constructor
    // would stop at the first NUL.
    port->queueAnswer(std::string("line625=1\r\n\0\0havevideo=1\r\nEnd", 29));
    port->queueAnswer("KVX\r\n");
    port->queueAnswer("not read any more");

    EXPECT_EQ(link.WaitForMarker("EndKVX"), AnswerOutcome::Whole);

    // The second read completes "EndKVX", so the third queued answer is never read.
    EXPECT_EQ(port->reads, 2);
    EXPECT_EQ(link.receiveBuffer().text(), "line625=1\r\nhavevideo=1\r\nEndKVX\r\n");
}

// A line that hands the answer over a few bytes at a time: the reading goes on past eleven reads
// until the end line is in.
TEST_F(SerialLinkTest, WaitForMarkerReadsOnUntilTheEndLineOfATricklingAnswer) {
    const std::string answer = "line625=1\r\nhavevideo=1\r\nEndKVX\r\n";
    // The 32-byte answer becomes sixteen two-byte pieces, with "EndKVX" starting at byte 24.
    for (std::size_t at = 0; at < answer.size(); at += 2) {
        port->queueAnswer(answer.substr(at, 2));
    }
    port->queueAnswer("not read any more");

    EXPECT_EQ(link.WaitForMarker("EndKVX"), AnswerOutcome::Whole);

    // The fifteenth read brings the end of "EndKVX".
    EXPECT_EQ(port->reads, 15);
    // Fifteen pieces give bytes 0 to 29, ending in "VX"; the final CR LF piece stays queued.
    EXPECT_EQ(link.receiveBuffer().text(), answer.substr(0, 30));
}

// The end line lies past the 1999th character: the answer is cut, but its end is seen and the
// reading stops there.
TEST_F(SerialLinkTest, AnAnswerLongerThanTheBufferIsCutAndStaysSearchable) {
    // "keep=1\r\n" sits at 1500 to 1507, inside the kept text; "EndNDBS" starts at 2508.
    std::string answer(1500, 'a');
    answer += "keep=1\r\n";
    answer += std::string(1000, 'b');
    answer += "EndNDBS\r\n";
    // The end line is cut across the third and the fourth read.
    port->queueAnswer(answer.substr(0, 1000));
    port->queueAnswer(answer.substr(1000, 1000));
    port->queueAnswer(answer.substr(2000, 512));
    port->queueAnswer(answer.substr(2512));

    // The marker is found in the data read but lies beyond the stored text, so the outcome is Cut
    // rather than Whole.
    EXPECT_EQ(link.WaitForMarker("EndNDBS"), AnswerOutcome::Cut);

    EXPECT_EQ(link.receiveBuffer().text().size(), ReceiveBuffer::kMaxText);
    EXPECT_TRUE(link.receiveBuffer().contains("keep=1\r\n"));
    EXPECT_FALSE(link.receiveBuffer().contains("EndNDBS"));
    EXPECT_EQ(port->reads, 4);
}

TEST_F(SerialLinkTest, ReadAvailableOverwritesOnlyTheStartOfTheBuffer) {
    port->queueAnswer(std::string(600, 'x'));
    link.ReadAvailable(1000);
    port->queueAnswer("Login:");

    EXPECT_EQ(link.ReadAvailable(400), 6u);

    // The six new bytes, zeros up to the 400th byte: the text ends there, the old bytes behind
    // it stay where they were.
    EXPECT_EQ(link.receiveBuffer().text(), "Login:");
    // The 400 new bytes also cover the zeros, so the text now runs on into the 200 x's at
    // positions 400 to 599.
    port->queueAnswer(std::string(400, 'y'));
    link.ReadAvailable(400);
    EXPECT_EQ(link.receiveBuffer().text(), std::string(400, 'y') + std::string(200, 'x'));
}

TEST_F(SerialLinkTest, ReadAvailableStoresBytesExactlyAndClearsThePortErrorOnAnEmptyRead) {
    // All five bytes are stored, but text() stops at the NUL.
    port->queueAnswer(std::string("ab\0cd", 5));
    EXPECT_EQ(link.ReadAvailable(400), 5u);
    EXPECT_EQ(link.receiveBuffer().text(), "ab");

    // Only the empty read clears the port error; errorClears counts it.
    EXPECT_EQ(link.ReadAvailable(400), 0u);
    EXPECT_EQ(port->errorClears, 1);
}

TEST_F(SerialLinkTest, ReadAvailableNeverReadsIntoTheTerminator) {
    port->queueAnswer(std::string(3000, 'z'));
    // 5000 is capped at kMaxText, leaving room for the terminator.
    EXPECT_EQ(link.ReadAvailable(5000), ReceiveBuffer::kMaxText);
    EXPECT_EQ(link.receiveBuffer().text().size(), ReceiveBuffer::kMaxText);
}

TEST_F(SerialLinkTest, SendTextWritesTheTextAsItStandsAndSkipsEmptyTexts) {
    // The empty text produces no write event, and the failed write is still logged and clears the
    // error once.
    link.SendText("");
    link.SendText("\rlogin\r\r");
    port->failWrites = true;
    link.SendText("Status\r\n");

    const std::vector<LinkEvent> expected = {{LinkEvent::Kind::Write, 0, "\rlogin\r\r"},
                                             {LinkEvent::Kind::Write, 0, "Status\r\n"}};
    EXPECT_EQ(test::writesSince(events, 1000), expected);
    EXPECT_EQ(port->errorClears, 1);
}

TEST_F(SerialLinkTest, ClosingThePortPurgesItFirst) {
    link.closeSerial();
    // Before SendText and ReadAvailable, which do nothing without a port.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, LinkEvent::Kind::Purge);
    EXPECT_FALSE(link.hasSerial());
    link.SendText("nothing to send it on\r\n");
    EXPECT_EQ(link.ReadAvailable(400), 0u);
}

class TcpLinkTest : public ::testing::Test {
  protected:
    TcpLinkTest() {
        auto socket = std::make_unique<RecordingSocket>(clock);
        this->socket = socket.get();
        link.attachTcp(std::move(socket));
    }

    ManualClock clock;
    EncoderLink link{clock};
    RecordingSocket* socket = nullptr;
};

TEST_F(TcpLinkTest, SendTextGoesToTheSocketAndSurvivesPartialSends) {
    EXPECT_EQ(link.transport(), TransportKind::Tcp);
    link.SendText("");
    // The socket takes only part of the text per send; all six bytes arriving shows that SendText
    // sends the rest.
    socket->acceptAtMost = 3;
    link.SendText("LAN1\r\n");
    EXPECT_EQ(socket->sent, "LAN1\r\n");
}

TEST_F(TcpLinkTest, AChunkKeepsEveryByteReadNulsIncluded) {
    // 20 bytes with a NUL at index 6: text() ends there, bytes() keeps everything.
    socket->queueChunk(std::string("LAN2\r\n\0priority=3\r\n", 20));
    EXPECT_EQ(link.ReadChunk(), 20);
    EXPECT_EQ(link.chunk().text(), "LAN2\r\n");
    EXPECT_EQ(link.chunk().bytes().substr(0, 20), std::string("LAN2\r\n\0priority=3\r\n", 20));
}

TEST(AccumulationBuffer, DropsNulsStopsAt1999CharactersSaysSoAndResets) {
    AccumulationBuffer buffer;
    EXPECT_TRUE(buffer.append(std::string("LAN2\r\n\0priority=3\r\n", 20)));
    EXPECT_EQ(buffer.text(), "LAN2\r\npriority=3\r\n");
    buffer.reset();

    EXPECT_TRUE(buffer.append(std::string(900, 'a')));
    EXPECT_TRUE(buffer.append(std::string(900, 'b')));
    // 900 + 900 + 199 = 1999 characters, which is kMaxText; the five NULs are dropped.
    EXPECT_TRUE(buffer.append(std::string(199, 'c') + std::string(5, '\0')));
    // Full: NULs still cost nothing, anything else is cut.
    EXPECT_TRUE(buffer.append(std::string(3, '\0')));
    // "d" would be character 2000, so append reports the cut.
    EXPECT_FALSE(buffer.append("d"));
    EXPECT_EQ(buffer.position(), ReceiveBuffer::kMaxText);
    EXPECT_EQ(buffer.text(), std::string(900, 'a') + std::string(900, 'b') + std::string(199, 'c'));

    buffer.reset();
    EXPECT_EQ(buffer.position(), 0u);
    EXPECT_EQ(buffer.text(), "");
}

TEST_F(TcpLinkTest, AFailedReadLeavesTheChunkEmpty) {
    socket->queueChunk("EndLAN1\r\n");
    link.ReadChunk();
    // The queued chunk was consumed by the previous read, so this read fails and empties the
    // chunk.
    EXPECT_EQ(link.ReadChunk(), -1);
    EXPECT_EQ(link.chunk().text(), "");
    socket->queueChunk(std::string(2500, 'q'));
    // 2500 bytes are offered, but a single read takes at most kMaxRead.
    EXPECT_EQ(link.ReadChunk(), static_cast<long>(ChunkBuffer::kMaxRead));
    EXPECT_EQ(link.chunk().text().size(), ChunkBuffer::kMaxRead);
}

}  // namespace
}  // namespace kvx
