/*
 * Holds one setting in three stores, one for each BIND_KIND. binding() hands out a zub_binding to
 * the store that its kind selects, and read() reads that same store. write() sets all three
 * stores, so a test can change the value behind an item whatever the kind. KIT_BINDING_KINDS
 * supplies all three kinds and their names to a parameterized suite.
 */
#pragma once
// One setting held each way a kit item can bind it (plain field, atomic, accessor pair), so one
// kit test runs over every kind of binding.

#include "kit/zub_binding.h"

#include <gtest/gtest.h>
#include <string>

enum class BIND_KIND
{
    plain,
    atomic,
    accessors
};

// Gives each instantiation of a parameterized test a readable suffix. A value outside the enum
// falls through to "Unknown".
inline std::string bindKindName(const ::testing::TestParamInfo<BIND_KIND>& info)
{
    switch (info.param)
    {
    case BIND_KIND::plain:
        return "Plain";
    case BIND_KIND::atomic:
        return "Atomic";
    case BIND_KIND::accessors:
        return "Accessors";
    }
    return "Unknown";
}

#define KIT_BINDING_KINDS                                                                          \
    ::testing::Values(BIND_KIND::plain, BIND_KIND::atomic, BIND_KIND::accessors), bindKindName

template <typename T> class BOUND_SETTING
{
  public:
    BOUND_SETTING(BIND_KIND kindToUse, T initial) : kind(kindToUse) { write(initial); }

    zub_binding<T> binding()
    {
        switch (kind)
        {
        case BIND_KIND::plain:
            return &plain;
        case BIND_KIND::atomic:
            return &shared;
        case BIND_KIND::accessors:
            // Both lambdas capture this, so the binding must not outlive its BOUND_SETTING. Each
            // write through the setter adds one to setterCalls.
            return bindAccessors<T>([this] { return behind; },
                                    [this](T v)
                                    {
                                        behind = v;
                                        ++setterCalls;
                                    });
        }
        return {};
    }

    T read() const
    {
        switch (kind)
        {
        case BIND_KIND::plain:
            return plain;
        case BIND_KIND::atomic:
            return shared.load();
        case BIND_KIND::accessors:
            return behind;
        }
        return T{};
    }

    // Writes all three stores whatever the kind, and leaves setterCalls alone, so the test's own
    // writes are not counted as setter calls.
    void write(T v)
    {
        plain = v;
        shared.store(v);
        behind = v;
    }

    const BIND_KIND kind;
    int setterCalls = 0;

  private:
    T plain{};
    std::atomic<T> shared{};
    T behind{};
};
