/*
 * Holds a document as its rest plus an optional shared snapshot at `at`; runs() shows it as up to
 * three views (before, snapshot, after), and size, at, slice and the comparisons walk those views
 * rather than joining them. For example, rest "ab" with snapshot "XY" at 1 reads as "a", "XY",
 * "b".
 */
#include "web/StateDocument.h"

#include <algorithm>
#include <utility>

namespace tessary::web {

namespace {

// Whether two sequences of runs hold the same bytes, without joining either.
bool sameBytes(const std::array<std::string_view, 3>& left,
               const std::array<std::string_view, 3>& right) {
    // Compares the shorter of the two current runs' heads, then drops it from both, so runs may
    // split at different places.
    std::size_t leftRun = 0, rightRun = 0;
    std::string_view a = left[0], b = right[0];
    while (true) {
        while (a.empty() && ++leftRun < left.size())
            a = left[leftRun];
        while (b.empty() && ++rightRun < right.size())
            b = right[rightRun];
        // When one side runs out, the two are equal only if the other has run out too.
        if (a.empty() || b.empty())
            return a.empty() && b.empty();
        const std::size_t common = std::min(a.size(), b.size());
        if (a.substr(0, common) != b.substr(0, common))
            return false;
        a.remove_prefix(common);
        b.remove_prefix(common);
    }
}

}  // namespace

StateDocument::StateDocument(std::string whole) : rest_(std::move(whole)) {}

StateDocument::StateDocument(std::string rest, SnapshotPart part)
    : rest_(std::move(rest)), snapshot_(std::move(part)) {
    // A part without text, or placed past the end of the rest, is dropped and the rest stands
    // alone; `at` equal to the rest's size puts the snapshot last.
    if (!snapshot_->text || snapshot_->at > rest_.size())
        snapshot_.reset();
}

StateDocument StateDocument::around(std::string whole, const std::optional<SnapshotPart>& part) {
    // The position check comes first because compare throws when `at` is past the end; a mismatch
    // there keeps the text whole.
    if (!part || !part->text || part->at > whole.size() ||
        whole.compare(part->at, part->text->size(), *part->text) != 0)
        return StateDocument(std::move(whole));
    // The cut bytes live on in the shared part, so the document reads the same.
    whole.erase(part->at, part->text->size());
    return StateDocument(std::move(whole), *part);
}

std::array<std::string_view, 3> StateDocument::runs() const {
    const std::string_view rest(rest_);
    if (!snapshot_)
        return {rest, {}, {}};
    return {rest.substr(0, snapshot_->at), *snapshot_->text, rest.substr(snapshot_->at)};
}

std::size_t StateDocument::size() const {
    return rest_.size() + (snapshot_ ? snapshot_->text->size() : 0);
}

char StateDocument::at(std::size_t index) const {
    for (const auto run : runs()) {
        if (index < run.size())
            return run[index];
        index -= run.size();
    }
    // An index past the end reads as NUL.
    return '\0';
}

std::string StateDocument::slice(std::size_t from, std::size_t to) const {
    std::string out;
    // A reversed or empty range reserves nothing and yields an empty string.
    out.reserve(to > from ? to - from : 0);
    std::size_t start = 0;
    for (const auto run : runs()) {
        const std::size_t end = start + run.size();
        const std::size_t first = std::max(from, start);
        const std::size_t last = std::min(to, end);
        if (first < last)
            out.append(run.substr(first - start, last - first));
        start = end;
    }
    return out;
}

std::string StateDocument::withNullSnapshot() const {
    if (!snapshot_)
        return rest_;
    std::string out;
    out.reserve(rest_.size() + 4);
    out.append(rest_, 0, snapshot_->at);
    out += "null";
    out.append(rest_, snapshot_->at, std::string::npos);
    return out;
}

bool StateDocument::operator==(const StateDocument& other) const {
    if (size() != other.size())
        return false;
    // The usual case, a document built again around the same snapshot: the
    // shared text need not be read.
    if (snapshot_ && other.snapshot_ && snapshot_->text == other.snapshot_->text &&
        snapshot_->at == other.snapshot_->at)
        return rest_ == other.rest_;
    return sameBytes(runs(), other.runs());
}

bool StateDocument::operator==(std::string_view whole) const {
    // The plain text is taken as a single run.
    return size() == whole.size() && sameBytes(runs(), {whole, {}, {}});
}

}  // namespace tessary::web
