#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "legacy/legacy_records.h"
#include "link/encoder_link.h"
#include "link/receive_buffer.h"

namespace kvx::legacy {

// Answers of the command protocol are searched, not tokenised. Every function here takes the
// answer as collected, reads it up to its first NUL (where the encoder's text ends) and nothing
// outside it, and never rejects an answer: a parse first clears its record, and a key the answer
// does not hold leaves its field empty. Text values are cut to their field.

// The value of `key`: from the key's first occurrence (case-sensitive, anywhere, even inside a
// longer word) the first "=" and the first CR; the value is the text between them. Nothing when
// the key, the "=" or the CR is missing, or when the key's line ends before its "=" (a value is
// never taken from the line after).
std::optional<std::string_view> answerValue(std::string_view answer, std::string_view key);

// The "~" answer. The encoder type and the LAN flag change only when the answer holds "Kelvra";
// everything else is cleared first. The bridge count is also 1 when the enabled mask has the
// bridge bit.
void parseStatusAnswer(std::string_view answer, LegacyStatus& status);

// The "&KVX3" answer: part number, revision letter, line mode, data zero level, insert block,
// auxiliary line masks, input video.
void parseGeneralAnswer(std::string_view answer, LegacyGeneral& general);

// A module's "&" answer. Keys the encoders name in two ways are read in the first form, else in
// the second ("startTime=" or "start=", "waveform=" or "waveName=", ...).
void parseModuleAnswer(std::string_view answer, ModuleGeneral& module);

// A port's "?" answer. "comAddr=" and "streamType=" are numbers with a base prefix ("0x" hex,
// "0" octal); "header=" holds the header bytes, each a hexadecimal number with "0x" in front.
void parsePortAnswer(std::string_view answer, PortRecord& port);

// The "&NABRIDGE" answer.
void parseBridgeAnswer(std::string_view answer, BridgeRecord& bridge);

// The encoder ends every answer with its prompt: a line without "=" whose text ends in ">",
// the record's name in front of it ("LAN3>", "KVX3>").
bool isPromptLine(std::string_view line);

// Calls `each(line, end)` with every line of `text` (up to and with its LF; the last one needs
// none) that holds no "=": the lines that name an answer (a heading, the prompt) rather than
// carry a value. `end` is where the line ends, past its LF.
template <typename Each>
void forEachPlainLine(std::string_view text, Each each) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::string_view line = text.substr(start, end - start);
        if (line.find('=') == std::string_view::npos) {
            each(line, end);
        }
        start = end;
    }
}

// The record an answer is known by.
struct AnswerName {
    // Ignored: the login exchange (its prompts may name the maker). Unclear: the names of two
    // different modules, ports or the bridge stand in one answer.
    enum class Kind { None, Unclear, Ignored, Status, General, Module, Bridge, Port };

    Kind kind = Kind::None;
    LegacyModule module = LegacyModule::NDBS;  // Kind::Module
    std::size_t port = 0;                      // Kind::Port

    static constexpr AnswerName status() { return {Kind::Status}; }
    static constexpr AnswerName general() { return {Kind::General}; }
    static constexpr AnswerName ofModule(LegacyModule kind) { return {Kind::Module, kind}; }
    static constexpr AnswerName bridge() { return {Kind::Bridge}; }
    static constexpr AnswerName ofPort(std::size_t index) {
        return {Kind::Port, LegacyModule::NDBS, index};
    }

    // One of the records whose answers look alike: a module, the bridge, a port.
    constexpr bool alike() const {
        return kind == Kind::Module || kind == Kind::Bridge || kind == Kind::Port;
    }
    // One of the encoder's records (not the login exchange, not unclear).
    constexpr bool record() const {
        return alike() || kind == Kind::Status || kind == Kind::General;
    }

    friend constexpr bool operator==(const AnswerName&, const AnswerName&) = default;
};

// The record the lines without "=" of `text` name: the first name that any of them holds, in the
// order the encoder's configurators look for them (the caption module first, then the login
// exchange, the status with its "Kelvra", BTEST, the general "KVX", the other modules, the LAN
// ports, the bridge, Brandel, the Universal inserter and the other ports; WDBS2 before WDBS).
// With `anywhere`, text whose plain lines name nothing goes by the first name anywhere in it.
AnswerName nameOfAnswer(std::string_view text, bool anywhere);

// ReadAnswer's collecting, apart from the line: up to 11 reads of up to 500 bytes each, appended
// to one answer of at most 1999 characters. Before each read the answer is looked at: once its
// prompt has come, the answer is over; so it is once it holds fewer "=" than CRs (a line without
// "=" has come) and a read has brought nothing more. The general answer carries some values
// without "=" ("line625 1"): a line cut into reads after such a line must not end the answer
// while the rest is still coming, or the rest would be taken for the next answer. NUL bytes are
// dropped; what no longer fits is dropped too (the answer is then cut), but still looked at for
// the prompt.
class AnswerAccumulator {
  public:
    static constexpr std::size_t kReadSize = 500;
    static constexpr int kMaxReads = 11;
    // The pause after every read.
    static constexpr std::uint32_t kPauseMs = 50;

    // Whether another read is due.
    bool wantsRead() const {
        return reads_ < kMaxReads && !promptCame() &&
               (equals_ >= carriageReturns_ || !lastReadEmpty_);
    }
    // How the answer came in: missing when no key line came at all, cut when part of it did not
    // fit or its prompt never came (on a line that trickles in, eleven reads can end anywhere in
    // an answer, even after one of its lines without "="), whole otherwise.
    AnswerOutcome outcome() const;
    // The prompt has come: a line without "=" ending in ">", with its line end or as the last
    // text so far (a console's prompt waits on its line).
    bool promptCame() const { return promptCame_ || (!lineHasEquals_ && lineLast_ == '>'); }

    // One read's bytes (NULs and all, as the line delivered them).
    void addRead(std::string_view bytes);

    std::string_view text() const { return answer_.text(); }
    int reads() const { return reads_; }
    // Part of what came did not fit the answer.
    bool cut() const { return cut_; }

  private:
    ReceiveBuffer answer_;
    int reads_ = 0;
    int equals_ = 0;
    int carriageReturns_ = 0;
    bool cut_ = false;
    bool lastReadEmpty_ = false;
    // The line coming in: whether it holds "=", and its last character that is no blank.
    bool lineHasEquals_ = false;
    char lineLast_ = 0;
    bool promptCame_ = false;
};

}  // namespace kvx::legacy
