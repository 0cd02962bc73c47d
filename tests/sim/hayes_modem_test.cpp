/*
 * Drives HayesModem directly, passing chunks of input and a millisecond clock from the caller. In
 * command mode, receive gathers bytes into CR-terminated lines and answers each line. A dial's
 * result comes from poll once the connect delay given to the constructor has passed, and
 * msUntilDue reports how long is left. Once online, receive hands every byte to forEncoder until
 * hangUp returns the modem to command mode.
 */
#include "sim/hayes_modem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx::sim {
namespace {

// Joins the answer texts and fails the test if any answer is a block; these tests expect text
// answers only.
std::string texts(const std::vector<Answer>& answers) {
    std::string all;
    for (const Answer& answer : answers) {
        EXPECT_FALSE(answer.isBlock);
        all += answer.text;
    }
    return all;
}

TEST(HayesModem, CommandModeAnswersEachLine) {
    struct Case {
        std::string sent;
        std::string answered;
    };
    // Lines starting with AT in any case get OK; other lines, and lines over the length limit, get
    // ERROR. Empty lines get no answer, and one chunk holding two commands gets two answers.
    const Case cases[] = {
        {"AT\r", "\r\nOK\r\n"},
        {"ATZ\r", "\r\nOK\r\n"},
        {"at&f\r", "\r\nOK\r\n"},
        {"aT\r\n", "\r\nOK\r\n"},      // LF is ignored
        {"error\r", "\r\nERROR\r\n"},  // the configurator's modemInit when the setting is missing
        {"\r", ""},
        {"\n\r\n", ""},
        {"ATZ", ""},  // no CR yet
        {"AT\rATE0\r", "\r\nOK\r\n\r\nOK\r\n"},
        {std::string(300, 'A') + "\r", "\r\nERROR\r\n"},  // overlong
        {"A\r", "\r\nERROR\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh modem for each case, so a partial line cannot carry over into the next case.
        HayesModem modem(2000, DialOutcome::Connect);
        const auto step = modem.receive(c.sent, 0);
        EXPECT_EQ(texts(step.answers), c.answered) << c.sent;
        EXPECT_TRUE(step.forEncoder.empty());
        EXPECT_FALSE(modem.online());
    }
}

TEST(HayesModem, CommandSplitAcrossChunks) {
    HayesModem modem(2000, DialOutcome::Connect);
    EXPECT_TRUE(modem.receive("A", 0).answers.empty());
    EXPECT_EQ(texts(modem.receive("T\r", 0).answers), "\r\nOK\r\n");
}

TEST(HayesModem, DialAnswersAfterTheConnectDelay) {
    struct Case {
        DialOutcome outcome;
        std::string answer;
        bool online;
    };
    const Case cases[] = {
        {DialOutcome::Connect, "\r\nCONNECT 9600\r\n", true},
        {DialOutcome::Busy, "\r\nBUSY\r\n", false},
        {DialOutcome::NoCarrier, "\r\nNO CARRIER\r\n", false},
    };
    for (const Case& c : cases) {
        HayesModem modem(2000, c.outcome);
        // Nothing is due before a dial is made.
        EXPECT_FALSE(modem.msUntilDue(0));
        EXPECT_TRUE(modem.receive("ATDT5551234\r", 1000).answers.empty());
        // Dialled at 1000 with a delay of 2000, the result is due at 3000: 2000 ms left at 1000,
        // 500 ms at 2500, and still nothing at 2999.
        EXPECT_EQ(modem.msUntilDue(1000), 2000u);
        EXPECT_EQ(modem.msUntilDue(2500), 500u);
        EXPECT_TRUE(modem.poll(2999).empty());
        EXPECT_EQ(texts(modem.poll(3000)), c.answer);
        EXPECT_EQ(modem.online(), c.online);
        EXPECT_FALSE(modem.msUntilDue(3000));
        // The result is given once; later polls give nothing.
        EXPECT_TRUE(modem.poll(9000).empty());
        // After a failed call the modem takes commands again.
        if (!c.online) {
            EXPECT_EQ(texts(modem.receive("AT\r", 3000).answers), "\r\nOK\r\n");
        }
    }
}

TEST(HayesModem, OnLineEverythingGoesToTheEncoderUntilHangUp) {
    HayesModem modem(10, DialOutcome::Connect);
    // What arrives while the modem dials is lost: the call is not up yet.
    const auto dialling = modem.receive("ATDT1\rAT\r", 0);
    EXPECT_TRUE(dialling.answers.empty());
    EXPECT_TRUE(dialling.forEncoder.empty());
    modem.poll(10);
    ASSERT_TRUE(modem.online());

    // Online, even CRs and AT lines go to the encoder unanswered, byte for byte.
    const auto step = modem.receive("\rlogin\r\rAT\r", 20);
    EXPECT_TRUE(step.answers.empty());
    EXPECT_EQ(step.forEncoder, "\rlogin\r\rAT\r");

    modem.hangUp();
    EXPECT_FALSE(modem.online());
    const auto after = modem.receive("AT\r", 30);
    EXPECT_EQ(texts(after.answers), "\r\nOK\r\n");
    EXPECT_TRUE(after.forEncoder.empty());
}

TEST(HayesModem, CommandTextBeforeHangUpIsForgotten) {
    HayesModem modem(10, DialOutcome::Connect);
    // An unfinished command line. hangUp must clear it; otherwise the next AT would be appended to
    // it and the line would no longer start with AT.
    modem.receive("garbage-without-end", 0);
    modem.hangUp();
    EXPECT_EQ(texts(modem.receive("AT\r", 0).answers), "\r\nOK\r\n");
}

}  // namespace
}  // namespace kvx::sim
