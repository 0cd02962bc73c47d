#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/encoder_link.h"

namespace kvx {

// What a retrieval asked the encoder for and how each answer came in. Values of a block that is
// missing or cut short are not the encoder's: a run whose report is not complete must not write
// the records back.
class RetrievalReport {
  public:
    // The encoder's identity block (model, software, revision, modules), whatever the transport
    // calls it.
    static constexpr std::string_view kIdentity = "Static";

    // A new retrieval begins: nothing asked yet.
    void clear() { *this = RetrievalReport(); }

    // Notes how the answer to `block` came in; a later answer to the same block replaces it.
    void record(std::string_view block, AnswerOutcome outcome);
    // Keeps the text the answer to `block` came in, its end line included (for a backup of the
    // encoder's blocks as it sent them); a later answer replaces it.
    void keepText(std::string_view block, std::string_view text);
    // The text kept for `block`; nothing when none was.
    std::optional<std::string_view> text(std::string_view block) const;

    // The connection closed or broke before the retrieval ended.
    void connectionLost() { connectionLost_ = true; }

    // Whether `block` was asked for and came whole.
    bool received(std::string_view block) const;
    // Every block asked for came whole over a connection that stayed up.
    bool complete() const;

    // For the operator: what is missing, e.g. "LAN3, KVX (cut short); the connection was closed".
    std::string describe() const;

  private:
    std::vector<std::pair<std::string, AnswerOutcome>> answers_;  // in the order asked
    std::vector<std::pair<std::string, std::string>> texts_;
    bool connectionLost_ = false;
};

}  // namespace kvx
