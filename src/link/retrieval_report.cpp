/*
 * Keeps, for each block name, the last outcome and the last text recorded, in the order the blocks
 * were first seen. From these it judges whether a retrieval is complete and builds the list of
 * what went wrong.
 */
#include "link/retrieval_report.h"

#include <algorithm>

namespace kvx {

void RetrievalReport::record(std::string_view block, AnswerOutcome outcome) {
    const auto known = std::find_if(answers_.begin(), answers_.end(),
                                    [&](const auto& answer) { return answer.first == block; });
    // A block recorded again keeps its place and takes the new outcome.
    if (known != answers_.end()) {
        known->second = outcome;
        return;
    }
    answers_.emplace_back(block, outcome);
}

void RetrievalReport::keepText(std::string_view block, std::string_view text) {
    const auto known = std::find_if(texts_.begin(), texts_.end(),
                                    [&](const auto& kept) { return kept.first == block; });
    if (known != texts_.end()) {
        known->second = text;
        return;
    }
    texts_.emplace_back(block, text);
}

std::optional<std::string_view> RetrievalReport::text(std::string_view block) const {
    const auto known = std::find_if(texts_.begin(), texts_.end(),
                                    [&](const auto& kept) { return kept.first == block; });
    if (known == texts_.end()) {
        return std::nullopt;
    }
    return std::string_view(known->second);
}

bool RetrievalReport::received(std::string_view block) const {
    return std::any_of(answers_.begin(), answers_.end(), [&](const auto& answer) {
        return answer.first == block && answer.second == AnswerOutcome::Whole;
    });
}

// An empty report is incomplete, because the identity block has to be Whole.
bool RetrievalReport::complete() const {
    return !connectionLost_ && received(kIdentity) &&
           std::all_of(answers_.begin(), answers_.end(),
                       [](const auto& answer) { return answer.second == AnswerOutcome::Whole; });
}

std::string RetrievalReport::describe() const {
    std::vector<std::string> parts;
    // An identity block that was never recorded is listed first as missing.
    if (std::none_of(answers_.begin(), answers_.end(),
                     [](const auto& answer) { return answer.first == kIdentity; })) {
        parts.emplace_back(kIdentity);
    }
    // Whole blocks are left out: an identity block that is Whole, LAN2 Cut and NDBS Missing, with
    // the connection lost, give "LAN2 (cut short), NDBS; the connection was closed".
    for (const auto& [block, outcome] : answers_) {
        if (outcome == AnswerOutcome::Missing) {
            parts.push_back(block);
        } else if (outcome == AnswerOutcome::Cut) {
            parts.push_back(block + " (cut short)");
        }
    }
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    if (connectionLost_) {
        text += std::string(text.empty() ? "" : "; ") + "the connection was closed";
    }
    return text;
}

}  // namespace kvx
