#pragma once

// A state document for the page, held as its parts: the snapshot's encoded
// text, shared with whoever made it, and the rest of the document around it.
// In a busy workspace the snapshot is megabytes and the rest a few kilobytes,
// so a document is made, kept, compared and sent in pieces without ever
// writing its whole text on the main thread. A document without a snapshot
// part is simply its text.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "web/SnapshotPart.h"

namespace tessary::web {

class StateDocument {
  public:
    StateDocument() = default;
    // A document held whole.
    StateDocument(std::string whole);  // NOLINT(google-explicit-constructor): a text is a document
    // The snapshot's text in its place (`part.at`, counted in the whole
    // document) within `rest`, which is the document without it.
    StateDocument(std::string rest, SnapshotPart part);

    // A whole text with the snapshot part it was found to hold taken out;
    // when the text does not hold it where the part says, the text whole.
    [[nodiscard]] static StateDocument around(std::string whole,
                                              const std::optional<SnapshotPart>& part);

    [[nodiscard]] std::size_t size() const;
    // The byte at `index` of the whole document.
    [[nodiscard]] char at(std::size_t index) const;
    // The bytes from `from` to `to` of the whole document.
    [[nodiscard]] std::string slice(std::size_t from, std::size_t to) const;
    // The whole text, written out: for the small documents and the tests.
    [[nodiscard]] std::string whole() const { return slice(0, size()); }
    // The document with null in place of its snapshot; the whole text when
    // it has no snapshot part.
    [[nodiscard]] std::string withNullSnapshot() const;

    [[nodiscard]] const std::optional<SnapshotPart>& snapshot() const { return snapshot_; }

    // The same bytes, however each is held.
    bool operator==(const StateDocument& other) const;
    bool operator==(std::string_view whole) const;
    bool operator==(const std::string& whole) const { return *this == std::string_view(whole); }
    bool operator==(const char* whole) const { return *this == std::string_view(whole); }

  private:
    // The whole document as at most three runs of bytes, in order.
    [[nodiscard]] std::array<std::string_view, 3> runs() const;

    std::string rest_;
    std::optional<SnapshotPart> snapshot_;
};

}  // namespace tessary::web
