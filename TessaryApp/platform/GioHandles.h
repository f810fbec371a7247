#pragma once

// Small owners for the GLib objects the desktop services hold, and a way to
// hand GLib callbacks a weak reference to their owner.
//
// GDBus may run a callback after the object that asked for it is gone (a
// reply in flight, a signal already queued when the subscription ended). Each
// service therefore keeps its state in a shared_ptr and gives GLib a boxed
// weak_ptr, freed by the matching destroy-notify or by the one-shot callback.

#include <gio/gio.h>

#include <memory>
#include <utility>

namespace tessary::platform::gio {

// Owns one reference to a GObject.
template <class T>
class Ref {
  public:
    Ref() = default;
    // Takes over a reference the caller owns (a "transfer full" return).
    static Ref adopt(T* object) {
        Ref ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static Ref retain(T* object) {
        return adopt(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
    }

    Ref(const Ref& other)
        : object_(other.object_ ? static_cast<T*>(g_object_ref(other.object_)) : nullptr) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_)
            g_object_unref(object_);
    }

    [[nodiscard]] T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T* object_ = nullptr;
};

// Owns a GVariant reference (sinking a floating one).
class Variant {
  public:
    Variant() = default;
    explicit Variant(GVariant* value) : value_(value ? g_variant_ref_sink(value) : nullptr) {}
    // Takes over a reference the caller owns.
    static Variant adopt(GVariant* value) {
        Variant variant;
        variant.value_ = value;
        return variant;
    }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    Variant& operator=(Variant&& other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    ~Variant() {
        if (value_)
            g_variant_unref(value_);
    }

    [[nodiscard]] GVariant* get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

  private:
    GVariant* value_ = nullptr;
};

// Owns a GError.
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

// A weak reference boxed for a GLib user_data pointer.
template <class T>
struct WeakBox {
    [[nodiscard]] static gpointer make(const std::shared_ptr<T>& owner) {
        return new std::weak_ptr<T>(owner);
    }
    // The destroy-notify that goes with make().
    static void destroy(gpointer data) { delete static_cast<std::weak_ptr<T>*>(data); }
    // The owner while it lives; the box stays.
    [[nodiscard]] static std::shared_ptr<T> lock(gpointer data) {
        return static_cast<std::weak_ptr<T>*>(data)->lock();
    }
    // For one-shot callbacks: frees the box and returns the owner while it lives.
    [[nodiscard]] static std::shared_ptr<T> take(gpointer data) {
        std::unique_ptr<std::weak_ptr<T>> box(static_cast<std::weak_ptr<T>*>(data));
        return box->lock();
    }
};

}  // namespace tessary::platform::gio
