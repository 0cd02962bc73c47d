/*
 * Checks the simulator's command-line parsing and its named settings. parseCommandLine turns
 * arguments into a command and a SimOptions; helpers then derive the state file, the default
 * built-in profile, the password and the TCP login. Successful cases check each resulting field.
 * Failing cases check only that nothing is returned and that the error contains a fragment, so
 * fuller messages still pass. The usage text must mention each option, setting and legacy profile
 * name.
 */
#include "sim/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/encoder_state.h"

namespace kvx::sim {
namespace {

// Lets cases pass brace lists of string_views directly.
std::optional<CommandLine> parse(std::vector<std::string_view> args, std::string& error) {
    return parseCommandLine(args, error);
}

TEST(SimOptions, DefaultsServeBothPortsOnLoopback) {
    std::string error;
    // An empty argument list must select the run command with the default settings checked below.
    const auto line = parse({}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->command, Command::Run);
    const SimOptions& o = line->options;
    EXPECT_TRUE(o.tcp);
    EXPECT_EQ(o.bindAddress, "127.0.0.1");
    EXPECT_EQ(o.feedbackPort, 1090);
    EXPECT_EQ(o.configPort, 1080);
    EXPECT_FALSE(o.ptyPath);
    EXPECT_EQ(o.connectDelayMs, 2000u);
    EXPECT_EQ(o.seed, 1u);
    EXPECT_EQ(o.output, OutputFaults{});
    // With neither --profile nor --state there is no state file.
    EXPECT_FALSE(stateFileOf(o));
}

TEST(SimOptions, EveryOptionInBothSpellings) {
    std::string error;
    // Mixes "--name value" and "--name=value" forms and passes ten --fault flags. The output
    // faults add up in one OutputFaults, busy sets the dial outcome, and drop-after, silent and
    // no-login each set their own field.
    const auto line = parse({"--bind=0.0.0.0",
                             "--feedback-port",
                             "0",
                             "--config-port=0",
                             "--pty",
                             "/tmp/kvx-line",
                             "--modem",
                             "--connect-delay=50",
                             "--profile",
                             "enc.txt",
                             "--state=saved.txt",
                             "--older-software",
                             "--fault",
                             "split:7",
                             "--fault=drop-after:100",
                             "--fault",
                             "busy",
                             "--fault",
                             "garbage",
                             "--fault",
                             "nul",
                             "--fault",
                             "oversize",
                             "--fault",
                             "merge",
                             "--fault",
                             "slow",
                             "--fault",
                             "silent",
                             "--fault",
                             "no-login",
                             "--seed",
                             "42",
                             "--transcript",
                             "t.txt",
                             "--ready-file",
                             "r.txt"},
                            error);
    ASSERT_TRUE(line) << error;
    const SimOptions& o = line->options;
    EXPECT_EQ(o.bindAddress, "0.0.0.0");
    // Port 0 is accepted for both ports, so the must-differ rule does not reject two zero ports.
    EXPECT_EQ(o.feedbackPort, 0);
    EXPECT_EQ(o.configPort, 0);
    EXPECT_EQ(o.ptyPath, "/tmp/kvx-line");
    EXPECT_TRUE(o.modem);
    EXPECT_EQ(o.connectDelayMs, 50u);
    EXPECT_EQ(o.profileFile, "enc.txt");
    EXPECT_EQ(stateFileOf(o), "saved.txt");
    EXPECT_TRUE(o.olderSoftware);
    // split's argument becomes splitSize; drop-after, busy, silent and no-login do not appear in
    // OutputFaults.
    EXPECT_EQ(o.output, (OutputFaults{.garbage = true,
                                      .nul = true,
                                      .oversize = true,
                                      .splitSize = 7,
                                      .merge = true,
                                      .slow = true}));
    EXPECT_EQ(o.dropAfter, 100u);
    EXPECT_EQ(o.dialOutcome, DialOutcome::Busy);
    EXPECT_TRUE(o.silent);
    EXPECT_TRUE(o.noLogin);
    EXPECT_EQ(o.seed, 42u);
    EXPECT_EQ(o.transcriptFile, "t.txt");
    EXPECT_EQ(o.readyFile, "r.txt");
}

TEST(SimOptions, StateFileDefaultsBesideTheProfile) {
    std::string error;
    const auto line = parse({"--profile", "dir/enc.txt"}, error);
    ASSERT_TRUE(line) << error;
    // The default state file is the profile path with ".state" appended, keeping its directory.
    EXPECT_EQ(stateFileOf(line->options), "dir/enc.txt.state");
}

TEST(SimOptions, CommandsThatDoNotServe) {
    struct Case {
        std::vector<std::string_view> args;
        Command command;
    };
    // Each command here parses without starting the simulator; --builtin may go with
    // --dump-profile.
    const Case cases[] = {
        {{"--help"}, Command::Help},
        {{"--modem", "-h"}, Command::Help},  // help even where the options would not do
        {{"--version"}, Command::Version},
        {{"--dump-profile"}, Command::DumpProfile},
        {{"--dump-profile", "--builtin", "kvx3-serial"}, Command::DumpProfile},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto line = parse(c.args, error);
        ASSERT_TRUE(line) << error;
        EXPECT_EQ(line->command, c.command);
    }
}

TEST(SimOptions, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view message;
    };
    // 65536 is one past the largest port, and -1 fails the same range check. 1090 for the config
    // port equals the default feedback port, hence "must differ". split:0 and split:65537 are both
    // refused, and a 23-digit drop-after count is rejected.
    const Case cases[] = {
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"extra"}, "unknown option \"extra\""},
        {{"--pty"}, "--pty needs a value"},
        {{"--pty="}, "--pty needs a value"},
        {{"--modem=yes", "--pty", "x"}, "--modem takes no value"},
        {{"--feedback-port", "65536"}, "port number from 0 to 65535"},
        {{"--config-port", "-1"}, "port number from 0 to 65535"},
        {{"--config-port", "1090"}, "must differ"},
        {{"--bind", "localhost"}, "dotted IPv4 address"},
        {{"--connect-delay", "2s"}, "--connect-delay needs milliseconds"},
        {{"--seed", "0x10"}, "--seed needs a decimal number"},
        {{"--builtin", "kvx9"}, "no built-in profile \"kvx9\""},
        {{"--builtin", "kvx3-serial", "--profile", "p"}, "cannot be used together"},
        {{"--dump-profile", "--profile", "p"}, "does not take --profile"},
        {{"--modem"}, "--modem needs --pty"},
        {{"--fault", "busy", "--pty", "x"}, "need --modem"},
        {{"--fault", "busy", "--fault", "no-carrier", "--modem", "--pty", "x"},
         "exclude each other"},
        {{"--no-tcp"}, "--no-tcp needs --pty"},
        {{"--fault", "explode"}, "unknown fault \"explode\""},
        {{"--fault", "silent:3"}, "the fault silent takes no argument"},
        {{"--fault", "split"}, "the fault split needs a piece size"},
        {{"--fault", "split:0"}, "the fault split needs a piece size"},
        {{"--fault", "split:65537"}, "the fault split needs a piece size"},
        {{"--fault", "drop-after:"}, "the fault drop-after needs a byte count"},
        {{"--fault", "drop-after:ten"}, "the fault drop-after needs a byte count"},
        {{"--fault", "drop-after:99999999999999999999999"}, "the fault drop-after needs"},
    };
    for (const Case& c : cases) {
        std::string error;
        // c.args[0] labels the failing case; only the message fragment is compared.
        EXPECT_FALSE(parse(c.args, error)) << c.args[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(SimOptions, PasswordSetting) {
    std::string error;
    // A null or empty setting falls back to the built-in default password.
    EXPECT_EQ(passwordFromSetting(nullptr, error), "JQM4OPENUP");
    EXPECT_EQ(passwordFromSetting("", error), "JQM4OPENUP");
    EXPECT_EQ(passwordFromSetting("other pass", error), "other pass");
    // A password with a line break is refused, and the error must not echo it.
    EXPECT_FALSE(passwordFromSetting("two\r\nlines", error));
    EXPECT_EQ(error.find("two"), std::string::npos) << "the password must not be shown";
    // A 101-character password is refused.
    EXPECT_FALSE(passwordFromSetting(std::string(101, 'p').c_str(), error));
}

TEST(SimOptions, OlderSoftwareHasADefaultProfileOfItsOwn) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view builtin;
    };
    // Without --older-software the default built-in is kvx5-lan, and with it kvx3-legacy; an
    // explicit --builtin wins either way. Every name must exist as a built-in profile.
    const Case cases[] = {
        {{}, "kvx5-lan"},
        {{"--older-software"}, "kvx3-legacy"},
        {{"--older-software", "--builtin", "kvx5-lan-legacy"}, "kvx5-lan-legacy"},
        {{"--builtin", "kvx3-serial"}, "kvx3-serial"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto line = parse(c.args, error);
        ASSERT_TRUE(line) << error;
        EXPECT_EQ(builtinNameOf(line->options), c.builtin);
        EXPECT_TRUE(builtinProfile(c.builtin).has_value()) << c.builtin;
    }
}

TEST(SimOptions, TcpLoginSettings) {
    std::string error;
    // Arguments are the value, the setting's name used in errors, and the default used when the
    // value is null or empty.
    EXPECT_EQ(loginFromSetting(nullptr, "KVXSIM_TCP_USER", "zuf", error), "zuf");
    EXPECT_EQ(loginFromSetting("", "KVXSIM_TCP_USER", "zuf", error), "zuf");
    // A value containing "=" is kept as given, while a tab is refused as not printable.
    EXPECT_EQ(loginFromSetting("op=1", "KVXSIM_TCP_PASSWORD", "maqet", error), "op=1");
    EXPECT_FALSE(loginFromSetting("x\ty", "KVXSIM_TCP_PASSWORD", "maqet", error));
    EXPECT_EQ(error, "KVXSIM_TCP_PASSWORD may hold printable characters only");
    // 101 characters exceed the 100-character limit named in the error.
    EXPECT_FALSE(loginFromSetting(std::string(101, 'u').c_str(), "KVXSIM_TCP_USER", "zuf", error));
    EXPECT_EQ(error, "KVXSIM_TCP_USER is longer than 100 characters");
}

TEST(SimOptions, UsageNamesEveryOption) {
    // Only the presence of each name is checked, not its description.
    const std::string usage = usageText();
    for (const char* option : {"--bind",          "--feedback-port",
                               "--config-port",   "--no-tcp",
                               "--pty",           "--modem",
                               "--connect-delay", "--profile",
                               "--builtin",       "--dump-profile",
                               "--state",         "--older-software",
                               "--fault",         "--seed",
                               "--transcript",    "--ready-file",
                               "--help",          "--version",
                               "KVXSIM_PASSWORD", "VARLON_TIME_SCALE",
                               "KVXSIM_TCP_USER", "KVXSIM_TCP_PASSWORD",
                               "kvx3-legacy",     "kvx5-lan-legacy"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace kvx::sim
