#pragma once

namespace tessary::store {

// Where the store's one error text came from. A successful refresh clears only
// a read error, a successful restart only a connection error, and the next
// action or project request clears whatever is shown.
enum class ErrorSource { read, action, connection };

}  // namespace tessary::store
