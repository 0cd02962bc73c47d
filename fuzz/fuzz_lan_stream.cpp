// Feeds arbitrary text to the LAN retrieval as the encoder's stream, cut into reads of a size the
// input chooses, between ticks of its request timer, and runs the timer to the end of the
// request table: whatever the encoder sends, the retrieval ends and reports what it received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "link/lan_retrieval.h"
#include "link/session.h"
#include "platform/clock.h"

namespace {

class Owner final : public kvx::LanRetrievalOwner {
  public:
    void clearProgress() override { lines_ = 0; }
    void addProgress(std::string_view) override { ++lines_; }
    void stopRequests() override {}
    void watchSocket(int, unsigned) override {}
    void unwatchSocket(int) override {}

  private:
    std::size_t lines_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte is the size of each read; the rest is what the encoder sends.
    const std::size_t piece = data[0] % 97 + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);

    kvx::ManualClock clock;
    // Nothing of the home is read or written while the stream is taken.
    kvx::Session session(clock, "/nonexistent");
    Owner owner;
    kvx::LanRetrieval lan(owner, session);
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        lan.receive(stream.substr(at, piece));
        lan.onTick();
    }
    // The table and the time allowed after it come to an end, whatever arrived.
    bool ended = false;
    for (int tick = 0; tick < 200 && !ended; ++tick) {
        ended = lan.onTick() != kvx::LanRetrieval::Tick::Requesting;
    }
    if (!ended) {
        std::abort();
    }
    const kvx::UniversalWaveformTable& universal = session.params.universal;
    if (universal.numberwaves < 0 ||
        universal.numberwaves > kvx::UniversalWaveformTable::kMaxWaves) {
        std::abort();
    }
    (void)session.retrieval.describe();
    return 0;
}
