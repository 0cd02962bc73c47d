// Runs every command-protocol answer parser on arbitrary answer texts, each into fresh records;
// collects the same bytes as ReadAnswer does, cut into reads of the sizes the first byte gives;
// and hands them to the LAN path in pieces (a 0x01 byte ends a piece, a 0x02 byte is a tick).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "legacy/command_answers.h"
#include "legacy/legacy_tcp_retrieval.h"
#include "link/session.h"
#include "platform/clock.h"

namespace {

class QuietOwner final : public kvx::LanRetrievalOwner {
  public:
    void clearProgress() override {}
    void addProgress(std::string_view) override {}
    void stopRequests() override {}
    void watchSocket(int, unsigned) override {}
    void unwatchSocket(int) override {}
};

void parseEach(std::string_view text) {
    kvx::legacy::LegacyStatus status;
    kvx::legacy::parseStatusAnswer(text, status);
    if (status.identity.view().find('\n') != std::string_view::npos) {
        std::abort();
    }
    kvx::legacy::LegacyGeneral general;
    kvx::legacy::parseGeneralAnswer(text, general);
    kvx::legacy::ModuleGeneral module;
    kvx::legacy::parseModuleAnswer(text, module);
    kvx::legacy::PortRecord port;
    kvx::legacy::parsePortAnswer(text, port);
    if (port.headerBytes > kvx::legacy::PortRecord::kMaxHeaderBytes) {
        std::abort();
    }
    kvx::legacy::BridgeRecord bridge;
    kvx::legacy::parseBridgeAnswer(text, bridge);
}

void collect(std::string_view text) {
    const std::size_t readSize =
        1 + static_cast<std::uint8_t>(text[0]) % kvx::legacy::AnswerAccumulator::kReadSize;
    kvx::legacy::AnswerAccumulator answer;
    std::string_view rest = text.substr(1);
    while (answer.wantsRead()) {
        answer.addRead(rest.substr(0, readSize));
        rest.remove_prefix(std::min(readSize, rest.size()));
    }
    if (answer.reads() > kvx::legacy::AnswerAccumulator::kMaxReads ||
        answer.text().size() > kvx::ReceiveBuffer::kMaxText) {
        std::abort();
    }
}

void route(std::string_view text) {
    static kvx::ManualClock clock;
    // No varlon.ini: the LAN path's ticks read the defaults and write nothing.
    static kvx::Session session(clock, "/nonexistent/kvx-fuzz-home");
    QuietOwner owner;
    kvx::legacy::LegacyRecords records;
    kvx::legacy::LegacyTcpRetrieval lan(owner, session, records);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\x01' && text[i] != '\x02') {
            continue;
        }
        lan.receive(text.substr(start, i - start));
        if (i < text.size() && text[i] == '\x02') {
            lan.onTick();
        }
        start = i + 1;
    }
    lan.onTick();
    lan.onTick();
    for (const kvx::legacy::PortRecord& port : records.ports) {
        if (port.headerBytes > kvx::legacy::PortRecord::kMaxHeaderBytes) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parseEach(text);
    if (size == 0) {
        return 0;
    }
    collect(text);
    route(text);
    return 0;
}
