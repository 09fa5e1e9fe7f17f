// A VARIANT that is cleared when it goes. clear() and copyFrom() return the platform's
// result; the destructor, which may run while an exception is in flight, drops it.
#pragma once

#include "platform/platform.h"

class ScopedVariant {
public:
    ScopedVariant() { VariantInit(&value); }
    ScopedVariant(const ScopedVariant&) = delete;
    ScopedVariant& operator=(const ScopedVariant&) = delete;
    ScopedVariant(ScopedVariant&& other) noexcept : value(other.value) { VariantInit(&other.value); }
    ScopedVariant& operator=(ScopedVariant&&) = delete;
    ~ScopedVariant() { VariantClear(&value); }

    [[nodiscard]] HRESULT clear() { return VariantClear(&value); }
    [[nodiscard]] HRESULT copyFrom(const VARIANT& source) { return VariantCopy(&value, const_cast<VARIANT*>(&source)); }

    VARIANT* ptr() { return &value; }
    const VARIANT* ptr() const { return &value; }
    VARIANT& get() { return value; }
    const VARIANT& get() const { return value; }
    VARIANT* operator->() { return &value; }
    const VARIANT* operator->() const { return &value; }

private:
    VARIANT value;
};
