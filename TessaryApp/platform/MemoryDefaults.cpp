/*
 * Keeps defaults as JSON values in a sorted in-memory map; load, store and update work on it
 * directly, and a write counter lets tests see how many stores happened.
 */
#include "platform/MemoryDefaults.h"

namespace tessary::platform {

// Unlike store, this leaves the write count unchanged.
void MemoryDefaults::storeRaw(std::string_view key, boost::json::value value) {
    values_.insert_or_assign(std::string(key), std::move(value));
}

std::optional<boost::json::value> MemoryDefaults::load(std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

Status MemoryDefaults::store(std::string_view key, std::optional<boost::json::value> value) {
    // Counted before the branch, so removing an absent key still counts as one write.
    ++writes_;
    if (!value) {
        if (const auto found = values_.find(key); found != values_.end()) {
            values_.erase(found);
        }
        return {};
    }
    values_.insert_or_assign(std::string(key), std::move(*value));
    return {};
}

Status MemoryDefaults::update(std::string_view key, const FormChange& change) {
    // One thread, one copy: nothing can come between the read and the write.
    auto next = change(load(key));
    // A change that gives nothing leaves the key as it was and counts no write, so update never
    // erases a key.
    if (!next) {
        return {};
    }
    return store(key, std::move(next));
}

}  // namespace tessary::platform
