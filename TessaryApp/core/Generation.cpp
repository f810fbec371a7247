/*
 * Draws a random GLib UUID for each Generation at construction and on every renew().
 */
#include "core/Generation.h"

#include <glib.h>

namespace tessary::core {

namespace {

std::string randomUUID() {
    // Copied, then freed with g_free.
    gchar* text = g_uuid_string_random();
    std::string value(text);
    g_free(text);
    return value;
}

}  // namespace

Generation::Generation() : value_(randomUUID()) {}

void Generation::renew() {
    value_ = randomUUID();
}

}  // namespace tessary::core
