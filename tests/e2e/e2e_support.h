#pragma once

// What the end-to-end tests share: child processes with a hard time limit, the encoder simulator
// on free ports and a pseudo-terminal, its transcript, profiles and varlon.ini files.

#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/transcript_reader.h"

namespace kvx::e2e {

namespace fs = std::filesystem;
using test::parseTranscript;
using test::TranscriptLine;

// The scale of every wait in a run, for the configurator and the simulator alike.
inline constexpr std::string_view kTimeScale = "0.05";
// For runs whose checks need the program's timer ticks to come about on time: at this scale a
// tick of 200 ms lasts 20 ms, and a busy machine rarely holds a program up that long.
inline constexpr std::string_view kSteadyTimeScale = "0.1";

using test::readFile;
bool contains(std::string_view text, std::string_view part);
std::size_t countOf(std::string_view text, std::string_view part);

// Environment changes of a child: a value sets the variable, nothing removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct RunResult {
    int exitCode = -1;  // -1: ended by a signal, or killed after its limit
    int signal = 0;     // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user + system
};

// Starts `program` with `args` in `dir`, standard output and error going to dir/NAME.out and
// dir/NAME.err. Returns the process id, -1 when it cannot be started.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const fs::path& dir,
            const std::string& name, const EnvChanges& env);

// Waits for the child to end, and kills it when it is still running after `limit`. Its output
// is read from the files spawn() made.
RunResult finish(pid_t pid, const fs::path& dir, const std::string& name,
                 std::chrono::milliseconds limit, std::chrono::steady_clock::time_point started);

// The configurator a run starts: the block-protocol one or the command-protocol one.
enum class Configurator { Varlon32, Oldkvx32 };

// Runs a configurator (varlon32 unless told) to its end in `dir`; it is killed when it runs
// longer than `limit`.
RunResult runVarlon(const fs::path& dir, const std::vector<std::string>& args,
                    const EnvChanges& env,
                    std::chrono::milliseconds limit = std::chrono::seconds(60),
                    Configurator configurator = Configurator::Varlon32);

// Runs kvxsim to its end (commands that do not serve, such as --dump-profile).
RunResult runKvxsim(const fs::path& dir, const std::vector<std::string>& args);

// A built-in profile of the simulator, as --dump-profile prints it.
std::string builtinProfile(const std::string& name = "kvx5-lan");

// The profile with the value of the first line "KEY=..." replaced for each key, and each exact
// line of `lines` replaced by its new text. A key or line that is not there fails the test.
std::string editProfile(std::string profile,
                        const std::vector<std::pair<std::string, std::string>>& values,
                        const std::vector<std::pair<std::string, std::string>>& lines = {});

// The lines of block NAME of a profile, from the blank line before it to its end line "EndNAME"
// (included). A profile without the block fails the test and gives an empty text.
std::string blockText(const std::string& profile, const std::string& name);

// The profile with values replaced inside block `name` only (the module blocks share their keys),
// as editProfile replaces them.
std::string editBlock(std::string profile, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& values);

// Everything the simulator received, in order.
std::string received(const std::vector<TranscriptLine>& lines);
// The simulator's clock when the received bytes first held `part` (counted from the start);
// nothing when they never do.
std::optional<std::uint32_t> receivedAt(const std::vector<TranscriptLine>& lines,
                                        std::string_view part, std::size_t from = 0);

// Bytes as a readable C string literal, for failure messages.
std::string escaped(std::string_view bytes);

struct SimSetup {
    std::vector<std::string> args;       // faults, --modem, --older-software, --builtin ...
    std::optional<std::string> profile;  // text of a --profile file
    bool pty = true;
    std::string scale = std::string(kTimeScale);
    EnvChanges env;  // e.g. KVXSIM_PASSWORD
};

// A running simulator on free loopback ports and, when asked, a pseudo-terminal in `dir`; its
// transcript goes to dir/transcript.log. Stopped (SIGTERM, then SIGKILL) when destroyed.
class Kvxsim {
  public:
    Kvxsim(const fs::path& dir, const SimSetup& setup);
    ~Kvxsim();
    Kvxsim(const Kvxsim&) = delete;
    Kvxsim& operator=(const Kvxsim&) = delete;

    bool ready() const { return ready_; }
    std::uint16_t feedbackPort() const { return feedbackPort_; }
    std::uint16_t configPort() const { return configPort_; }
    const std::string& ptyPath() const { return ptyPath_; }

    std::string transcriptText() const;
    // What it told the operator so far (stderr).
    std::string notices() const;

    // Stops it and returns its exit status (-1 when it had to be killed).
    int stop();

  private:
    fs::path dir_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::uint16_t feedbackPort_ = 0;
    std::uint16_t configPort_ = 0;
    std::string ptyPath_;
};

// Writes varlon.ini (section "varlon") with these keys into `home`.
void writeSettings(const fs::path& home, const std::map<std::string, std::string>& keys);

// The settings that point a configurator at `sim`: the serial line, the loopback address and the
// simulator's two ports (the configuration port also as oldkvx32's "tcpport"), no modem.
std::map<std::string, std::string> settingsFor(const Kvxsim& sim);

// Two loopback TCP ports on which nothing listens (taken from the system and given back).
std::pair<std::uint16_t, std::uint16_t> unusedPorts();

// The environment of a script run: scaled time, windows without a display.
EnvChanges scriptEnvironment(const std::string& scale = std::string(kTimeScale));

// How a script connects: the "LAN" button (to 127.0.0.1) or the "Serial Port" button.
enum class Via { Lan, Serial };

// The start of a script that connects by `via`, answering the connection question with Yes, and
// waits in the main window until the version check has passed (silently: a box would find no
// answer). The script's timeout is 30 s.
std::string connectScript(Via via);

// The line the connection question leaves in the output (`ptyPath` for the serial line).
std::string connectMessage(Via via, const std::string& ptyPath = "");

// The caption of oldkvx32's main window.
inline constexpr std::string_view kLegacyCaption = "KVX Setup Program Version 3.2";

// The start of an oldkvx32 script that connects with the Connection dialog's `button` ("LAN",
// "Serial Port" or "Modem"), answering its question with Yes and the boxes that follow the
// retrieval with OK, one per text of `boxes` (each box must contain its text, in this order), and
// waits in the main window until the version check is over. The serial retrieval asks for about
// thirty records, each read until the line has been quiet for a second: the timeout is 120 s.
std::string legacyConnectScript(const std::string& button,
                                const std::vector<std::string>& boxes = {});

// The lines `message "CAPTION": TEXT -> ANSWER` of a run's output, in order.
std::vector<std::string> messageLines(const std::string& out);

// The line a message box answered with OK leaves in the output.
std::string okBox(const std::string& caption, const std::string& text);

// The end of a script that leaves by `button` ("Exit + Save Permanently" or "Exit + Save
// Temporarily") and waits until the whole save has reached the encoder and the program has ended.
std::string saveScript(const std::string& button);

// The block `name` the save beginning at `from` in the encoder's transcript `rx` sent, from its
// "Setup" to its "EndSetup"; empty (and a test failure) when there is none.
std::string savedBlock(const std::string& rx, const std::string& name, std::size_t from);

// What the configurator sends the encoder, as the encoder expects it.
//
// LAN: on connecting the greeting ("Setup" on the feedback port, "Login" on the configuration
// port), then the request table one line per 200 ms tick: five set-up lines, name, "*" and end
// line of LAN1-LAN8, BTEST, STATIC, VITC, NDBS, WDBS, WDBS2, WINK, JTTX, UNI, CAP and KVX, then
// "EndSetup". The LAN1 request repeats until the encoder has answered it. Then, in a Setup
// bracket of their own, the blocks the table leaves out, as the serial retrieval asks for them:
// NABRIDGE and BRDL when enabled, PORTA, PORTB, PORTC, MODEM and TTX645.
inline constexpr std::string_view kLanGreeting = "Setup\r\n";
std::string lanTableHead();  // the five set-up lines
std::string lanTableLan1();  // "LAN1", "*", "EndLAN1"
std::string lanTableRest();  // from LAN2 to the final "EndSetup"
// The requests after the table on an encoder with the bridge and Brandel modules as given.
std::string lanFollowUps(bool bridge = true, bool brandel = true);
// The LAN1 request as an encoder that never answers it gets it in one attempt: 21 times, and
// "Login" with each of the three ticks from the end of the tenth.
std::string unansweredLan1Loops();
// `rx` is the greeting and the whole table, the LAN1 request sent at least once, the requests
// after the table (with or without the bridge and Brandel modules), then `tail`.
::testing::AssertionResult isLanRetrieval(const std::string& rx, const std::string& tail = "");

// Serial: the login ("\rlogin\r\r", the password as the transcript shows it), one Status poll,
// then inside one Setup bracket Static, KVX, the module blocks the mask enables, the fourteen
// data-source blocks and "EndSetup".
inline constexpr std::string_view kSerialLogin = "\rlogin\r\r<password>\r\n";
inline constexpr std::string_view kStatusPoll = "Status\r\nEndStatus\r\n";
std::string serialRetrieval(std::uint32_t modulesEnabled);

// "Exit + Lose Changes", and the version check's way out.
inline constexpr std::string_view kLoseChanges = "Reset\r\nLoseChanges\r\nEndReset\r\n";

// One run of the configurator against a fresh simulator: both in a temporary directory, the
// configurator's home with a varlon.ini that points at the simulator.
struct Scenario {
    SimSetup sim;
    // Keys added to (or replacing those of) settingsFor(sim); "{PTY}" and "{DIR}" as below.
    std::map<std::string, std::string> settings;
    // The script; "{PTY}" stands for the simulator's serial line, "{DIR}" for the directory.
    std::string script;
    bool qtHost = false;  // the Qt host (offscreen) instead of the headless one
    std::chrono::milliseconds limit = std::chrono::seconds(30);
    Configurator configurator = Configurator::Varlon32;
};

struct Outcome {
    RunResult run;
    std::vector<TranscriptLine> transcript;
    std::string rx;                     // everything the simulator received
    std::string notices;                // the simulator's stderr
    std::string settings;               // varlon.ini after the run
    std::optional<std::string> report;  // KVX.CFG after the run, when one was written
    std::string ptyPath;
    fs::path dir;  // gone when the outcome is returned; for names in messages only
};

Outcome runScenario(const Scenario& scenario);

}  // namespace kvx::e2e
