#pragma once
// What a kit item edits: a plain field, an atomic the audio thread reads, or an accessor pair of
// an engine member whose writes must go through its own setter. Items hold one of these in place
// of a raw pointer, so each item exists once for all three kinds.

#include <atomic>
#include <cstddef>
#include <functional>

template <typename T> class zub_binding
{
  public:
    zub_binding() = default;
    zub_binding(std::nullptr_t) {}
    zub_binding(T* field) : plain(field) {}
    zub_binding(std::atomic<T>* field) : shared(field) {}
    zub_binding(std::function<T()> getterToUse, std::function<void(T)> setterToUse)
        : getter(std::move(getterToUse)), setter(std::move(setterToUse))
    {
    }

    bool isBound() const { return plain != nullptr || shared != nullptr || getter != nullptr; }

    // An unbound item reads T{} and ignores writes.
    T get() const
    {
        if (plain != nullptr)
            return *plain;
        if (shared != nullptr)
            return shared->load(std::memory_order_relaxed);
        if (getter)
            return getter();
        return T{};
    }

    void set(T newValue) const
    {
        if (plain != nullptr)
            *plain = newValue;
        else if (shared != nullptr)
            shared->store(newValue, std::memory_order_relaxed);
        else if (setter)
            setter(newValue);
    }

  private:
    T* plain = nullptr;
    std::atomic<T>* shared = nullptr;
    std::function<T()> getter;
    std::function<void(T)> setter;
};

// Binds an engine member's getter and setter, e.g. a shifter's stage count through setPoles.
template <typename T, typename GET, typename SET>
zub_binding<T> bindAccessors(GET&& getter, SET&& setter)
{
    return zub_binding<T>(std::function<T()>(std::forward<GET>(getter)),
                          std::function<void(T)>(std::forward<SET>(setter)));
}
