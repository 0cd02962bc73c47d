// Feeds arbitrary bytes to the simulator's encoder, in pieces, as a configurator would send them:
// on a TCP port, on the serial line, or on the serial line behind the Hayes modem.
//
// Input layout: byte 0 sets up the session: bits 0-1 the way in (serial line, feedback port,
// configuration port, serial line through the modem), bit 2 older software (the command
// protocol, on a built-in legacy profile), bit 3 no login, bit 4 the built-in KVX3 profile
// instead of the KVX5 one, bit 5 a silent encoder, bits 6-7 how a dial ends (connect, connect,
// busy, no carrier). Byte 1 seeds the cutting of the rest into pieces of 1 to 64 bytes; between
// pieces 40 clock milliseconds pass.
//
// What must hold: the block protocol answers only for a line end (one at most for each), the
// command protocol at most once for each byte it received (its TCP words need no line end), and a
// silent encoder never; each answer is bounded by what a block can hold; a block answer ends in the
// end line of a known block, a record answer in the prompt of a known record; nothing but the login
// exchange is answered before the password has been sent (on the serial line, and over TCP to
// older software); the modem passes bytes on only once it is on line; and whatever the
// configurator wrote into the encoder's memory can be written out as a profile and read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/encoder_protocol.h"
#include "sim/encoder_state.h"
#include "sim/hayes_modem.h"

namespace {

using kvx::sim::Answer;
using kvx::sim::Block;
using kvx::sim::EncoderState;

constexpr std::uint32_t kConnectDelayMs = 200;
constexpr std::uint32_t kMsPerPiece = 40;
// A block answer: every line with CR LF, then "End", the name as asked (one line) and CR LF.
constexpr std::size_t kLongestAnswer =
    Block::kMaxLines * (Block::kMaxLineLength + 2) + 3 + Block::kMaxLineLength + 2;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A built-in profile and the encoder's memory over it, made once. Only a line with "=" can change
// what the encoder holds, so a run that sent one leaves the memory to be set back (and checked);
// setting it back at every run would cost more than the run itself.
struct Profile {
    explicit Profile(std::string_view name) : initial(read(name)), memory(initial, std::nullopt) {}

    static EncoderState read(std::string_view name) {
        std::string error;
        return *EncoderState::parse(*kvx::sim::builtinProfile(name), error);
    }

    kvx::sim::EncoderMemory& fresh() {
        if (changed) {
            memory.working() = initial;
            memory.savePermanently();  // without a state file: active and saved as working
            changed = false;
        }
        return memory;
    }

    EncoderState initial;
    kvx::sim::EncoderMemory memory;
    bool changed = false;
};

Profile& builtin(bool kvx3, bool older) {
    static Profile kvx5Lan("kvx5-lan");
    static Profile kvx3Serial("kvx3-serial");
    static Profile kvx5Legacy("kvx5-lan-legacy");
    static Profile kvx3Legacy("kvx3-legacy");
    if (older) {
        return kvx3 ? kvx3Legacy : kvx5Legacy;
    }
    return kvx3 ? kvx3Serial : kvx5Lan;
}

std::size_t lineEnds(std::string_view bytes, bool crOnly) {
    std::size_t count = 0;
    for (const char c : bytes) {
        count += (c == '\r' || (!crOnly && c == '\n')) ? 1 : 0;
    }
    return count;
}

// The last line of an answer, without its line end.
std::string_view lastLine(std::string_view text) {
    check(text.ends_with("\r\n"));
    const std::string_view lines = text.substr(0, text.size() - 2);
    const std::size_t lastEnd = lines.rfind("\r\n");
    return lastEnd == std::string_view::npos ? lines : lines.substr(lastEnd + 2);
}

void checkBlockAnswer(const Answer& answer) {
    const std::string_view endLine = lastLine(answer.text);
    check(endLine.starts_with("End"));
    check(kvx::sim::canonicalBlockName(endLine.substr(3)).has_value());
}

void checkRecordAnswer(const Answer& answer) {
    const std::string_view prompt = lastLine(answer.text);
    check(prompt.ends_with(">"));
    check(kvx::sim::canonicalRecordName(prompt.substr(0, prompt.size() - 1)).has_value());
}

bool sameBlock(const Block& a, const Block& b) {
    if (a.name() != b.name() || a.lines().size() != b.lines().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.lines().size(); ++i) {
        const kvx::sim::BlockLine& x = a.lines()[i];
        const kvx::sim::BlockLine& y = b.lines()[i];
        if (x.key != y.key || x.value != y.value || x.hasValue != y.hasValue) {
            return false;
        }
    }
    return true;
}

// Whatever the configurator wrote must still read back as a profile: each block that differs
// from the profile's is written out and read back.
void checkWritable(const EncoderState& state, const EncoderState& initial) {
    for (const Block& block : state.blocks()) {
        check(block.lines().size() <= Block::kMaxLines);
        const Block* before = initial.find(block.name());
        if (before != nullptr && sameBlock(*before, block)) {
            continue;
        }
        const std::string written = block.answer(block.name());
        std::string error;
        const std::optional<EncoderState> reread = EncoderState::parse(written, error);
        check(reread.has_value() && reread->blocks().size() == 1 &&
              sameBlock(reread->blocks().front(), block));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t setup = data[0];
    const unsigned way = setup & 3u;
    const kvx::sim::Channel channel = way == 1   ? kvx::sim::Channel::FeedbackPort
                                      : way == 2 ? kvx::sim::Channel::ConfigPort
                                                 : kvx::sim::Channel::Serial;
    kvx::sim::ProtocolOptions options;
    options.olderSoftware = (setup & 0x04) != 0;
    options.noLogin = (setup & 0x08) != 0;
    options.silent = (setup & 0x20) != 0;
    const unsigned ending = setup >> 6;
    const kvx::sim::DialOutcome dialOutcome = ending == 2   ? kvx::sim::DialOutcome::Busy
                                              : ending == 3 ? kvx::sim::DialOutcome::NoCarrier
                                                            : kvx::sim::DialOutcome::Connect;
    const bool loginFirst = channel == kvx::sim::Channel::Serial && !options.noLogin;
    const bool tcpLoginFirst = options.olderSoftware && channel != kvx::sim::Channel::Serial;
    const std::string password = options.password;

    Profile& profile = builtin((setup & 0x10) != 0, options.olderSoftware);
    kvx::sim::EncoderMemory& memory = profile.fresh();
    kvx::sim::EncoderProtocol protocol(channel, memory, options);
    std::optional<kvx::sim::HayesModem> modem;
    if (way == 3) {
        modem.emplace(kConnectDelayMs, dialOutcome);
    }

    std::uint32_t random = data[1] * 2654435761u + 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string toEncoder;     // every byte that reached the encoder
    std::size_t answered = 0;  // every answer the encoder gave
    std::uint32_t now = 0;
    while (!rest.empty()) {
        random = random * 1103515245u + 12345u;
        const std::string_view piece = rest.substr(0, 1 + (random >> 16) % 64);
        rest.remove_prefix(piece.size());
        now += kMsPerPiece;

        std::string forEncoder(piece);
        if (modem) {
            for (const Answer& answer : modem->poll(now)) {
                check(!answer.isBlock && answer.text.size() < 32);
            }
            const bool wasOnline = modem->online();
            kvx::sim::HayesModem::Step step = modem->receive(piece, now);
            check(step.answers.size() <= lineEnds(piece, true));
            for (const Answer& answer : step.answers) {
                check(!answer.isBlock && answer.text.size() < 32);
            }
            check(wasOnline ? step.forEncoder == piece : step.forEncoder.empty());
            forEncoder = std::move(step.forEncoder);
        }
        toEncoder += forEncoder;

        const std::vector<Answer> answers = protocol.receive(forEncoder);
        // A command-protocol line of many words ("~~~") is answered word by word once its line
        // end comes, which may be in a later piece than the words: count over the whole run.
        answered += answers.size();
        check(options.olderSoftware ? answered <= toEncoder.size()
                                    : answers.size() <= lineEnds(forEncoder, false));
        check(!options.silent || answers.empty());
        for (const Answer& answer : answers) {
            check(!answer.text.empty() && answer.text.size() <= kLongestAnswer);
            if (answer.isBlock) {
                if (options.olderSoftware) {
                    checkRecordAnswer(answer);
                } else {
                    checkBlockAnswer(answer);
                }
            }
            if (loginFirst && toEncoder.find(password) == std::string::npos) {
                check(!answer.isBlock && answer.text.find("Login") != std::string::npos);
            }
            if (tcpLoginFirst && toEncoder.find(options.tcpPassword) == std::string::npos) {
                check(!answer.isBlock);
            }
        }
        protocol.takeLoginWords();
        for (const std::string& notice : protocol.takeNotices()) {
            check(!notice.empty());
        }
    }
    if (toEncoder.find('=') != std::string::npos) {
        profile.changed = true;
        checkWritable(memory.working(), profile.initial);
        checkWritable(memory.saved(), profile.initial);
    }
    return 0;
}
