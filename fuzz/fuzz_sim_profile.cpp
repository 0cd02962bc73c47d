// Reads arbitrary text as a simulator profile (kvxsim --profile FILE).
//
// What must hold: a profile that reads has known blocks, each once, within the limits of a
// block; it is for one protocol, or says why not; written out and read back it is the same
// state, and the text written is the same again. One that does not read says so as
// "line N: what", naming a line of the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "sim/encoder_state.h"

namespace {

using kvx::sim::Block;
using kvx::sim::EncoderState;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool sameState(const EncoderState& a, const EncoderState& b) {
    if (a.blocks().size() != b.blocks().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.blocks().size(); ++i) {
        const Block& x = a.blocks()[i];
        const Block& y = b.blocks()[i];
        if (x.name() != y.name() || x.lines().size() != y.lines().size()) {
            return false;
        }
        for (std::size_t j = 0; j < x.lines().size(); ++j) {
            const kvx::sim::BlockLine& p = x.lines()[j];
            const kvx::sim::BlockLine& q = y.lines()[j];
            if (p.key != q.key || p.value != q.value || p.hasValue != q.hasValue) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::string error;
    const std::optional<EncoderState> state = EncoderState::parse(text, error);
    if (!state) {
        check(error.starts_with("line "));
        const std::size_t number = std::stoul(error.substr(5));
        std::size_t lines = 1;
        for (const char c : text) {
            lines += c == '\n' ? 1 : 0;
        }
        check(number >= 1 && number <= lines);
        return 0;
    }
    for (const Block& block : state->blocks()) {
        const std::optional<std::string_view> name = kvx::sim::canonicalProfileName(block.name());
        check(name && *name == block.name());
        check(state->find(block.name()) == &block);
        check(block.lines().size() <= Block::kMaxLines);
        for (const kvx::sim::BlockLine& line : block.lines()) {
            check(line.key.size() + (line.hasValue ? 1 + line.value.size() : 0) <=
                  Block::kMaxLineLength);
        }
    }
    state->modulesEnabled();
    std::string why;
    check(kvx::sim::protocolOf(*state, why).has_value() || !why.empty());

    const std::string written = state->serialize();
    std::string again;
    const std::optional<EncoderState> reread = EncoderState::parse(written, again);
    check(reread.has_value() && sameState(*state, *reread));
    check(reread->serialize() == written);
    return 0;
}
