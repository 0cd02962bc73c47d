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

// ReadAnswer's collecting, apart from the line: up to 11 reads of up to 500 bytes each, appended
// to one answer of at most 1999 characters. Before each read the answer is looked at: once it
// holds fewer "=" than CRs, a line without "=" (the prompt after the key lines) has come, and once
// a read also brings nothing more, the answer is over. The general answer carries some values
// without "=" ("line625 1"): a line cut into reads after such a line must not end the answer
// while the rest is still coming, or the rest would be taken for the next answer. NUL bytes are
// dropped; what no longer fits is dropped too (the answer is then cut), but still counted for
// the prompt.
class AnswerAccumulator {
  public:
    static constexpr std::size_t kReadSize = 500;
    static constexpr int kMaxReads = 11;
    // The pause after every read.
    static constexpr std::uint32_t kPauseMs = 50;

    // Whether another read is due.
    bool wantsRead() const {
        return reads_ < kMaxReads && (equals_ >= carriageReturns_ || !lastReadEmpty_);
    }
    // How the answer came in: missing when no key line came at all, cut when part of it did not
    // fit or its prompt never came, whole otherwise.
    AnswerOutcome outcome() const;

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
};

}  // namespace kvx::legacy
