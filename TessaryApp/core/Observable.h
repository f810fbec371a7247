#pragma once

// An observed field of a long-lived state holder.
//
// Observers are told just before the value changes, so a handler that reads
// the field still sees the old value. An owner with several observed fields
// hands its own object-level signal to each field; observers that do not care
// which field changed connect to that one signal:
//
//     class Store {
//     public:
//         sigc::signal<void()> willChange;
//         core::Observable<bool> isConnected{willChange, false};
//     };
//     store.isConnected.set(true);   // store.willChange fires, then the value changes
//
// Every set() counts as a change, equal value or not. To turn a burst of
// changes into one update on a later main-loop turn, see UpdateCoalescer.h.
// An observer that needs every value itself, not only the news of a change,
// connects to a field's didChange(), which hands over each new value just
// after it is taken.

#include <sigc++/sigc++.h>

#include <utility>

namespace tessary::core {

template <class T>
class Observable {
  public:
    explicit Observable(T initial = T{}) : value_(std::move(initial)) {}
    explicit Observable(sigc::signal<void()>& owner, T initial = T{})
        : value_(std::move(initial)), owner_(&owner) {}
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    [[nodiscard]] const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T next) {
        announce();
        value_ = std::move(next);
        didChange_.emit(value_);
    }

    // Changes the value in place (a map entry, an inserted element); the
    // observers are told before `change` runs.
    template <class F>
    void modify(F&& change) {
        announce();
        std::forward<F>(change)(value_);
        didChange_.emit(value_);
    }

    // Fires before every change of this field alone.
    [[nodiscard]] sigc::signal<void()>& willChange() { return willChange_; }
    // Fires after every change of this field alone, with the new value.
    [[nodiscard]] sigc::signal<void(const T&)>& didChange() { return didChange_; }

  private:
    void announce() {
        willChange_.emit();
        if (owner_) {
            owner_->emit();
        }
    }

    T value_;
    sigc::signal<void()>* owner_ = nullptr;
    sigc::signal<void()> willChange_;
    sigc::signal<void(const T&)> didChange_;
};

}  // namespace tessary::core
