#pragma once

#include <map>

#include "platform/Defaults.h"

namespace tessary::platform {

// Defaults held in memory only, for tests and for stores that must not touch
// the user's settings.
class MemoryDefaults final : public Defaults {
  public:
    // Puts a raw JSON form under key, as another program (or an older
    // version) might have left it; tests use it for wrong-shaped values.
    void storeRaw(std::string_view key, boost::json::value value);
    [[nodiscard]] std::optional<boost::json::value> raw(std::string_view key) const {
        return load(key);
    }
    [[nodiscard]] std::size_t writeCount() const { return writes_; }

  protected:
    [[nodiscard]] std::optional<boost::json::value> load(std::string_view key) const override;
    [[nodiscard]] Status store(std::string_view key,
                               std::optional<boost::json::value> value) override;
    [[nodiscard]] Status update(std::string_view key, const FormChange& change) override;

  private:
    std::map<std::string, boost::json::value, std::less<>> values_;
    std::size_t writes_ = 0;
};

}  // namespace tessary::platform
