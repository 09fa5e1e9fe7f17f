// Named, typed parameters of one filter instance behind IParameterCtrl. T is the
// filter class; its constructor registers each parameter with a getter and a setter.
#pragma once

#include "contract/parameter_ctrl.h"
#include "contract/smart_ptr.h"
#include "params/settings_text.h"
#include "platform/text_conversion.h"
#include "params/variant_util.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

namespace Tarnix {

// Holds a recursive lock for a scope.
class CriticalSectionGuard {
public:
    explicit CriticalSectionGuard(CRITICAL_SECTION& section) : section(section) { EnterCriticalSection(&section); }
    // A copy would leave the section a second time for one entry. lockParameters can still return
    // a guard by value, because C++17 builds it directly in the caller's variable.
    CriticalSectionGuard(const CriticalSectionGuard&) = delete;
    CriticalSectionGuard& operator=(const CriticalSectionGuard&) = delete;
    ~CriticalSectionGuard() { LeaveCriticalSection(&section); }

private:
    CRITICAL_SECTION& section;
};

ParameterInfo makeParameterInfo(WStringView name, ParameterKind kind);

// The interface's settings-text operations over the writer and the reader.
int32_t settingsTextToHost(IParameterCtrl& parameters, WCHAR** text);
int32_t settingsTextFromHost(IParameterCtrl& parameters, const WCHAR* text);

// Each value parameter has one record, shared by two tables: paramsByName finds it for reading and
// setting, paramList gives it an index for getParameterInfo. T must derive from
// ParameterRegistry<T>, since the records call member functions of T on the object that owner()
// casts to.
template <class T>
class ParameterRegistry : public IParameterCtrl {
public:
    // Record of one value parameter; destroyed through its concrete type by its handle.
    class param_info_base {
    public:
        virtual VARTYPE valueType() const = 0;
        virtual int32_t getValue(T& owner, VARIANT& value) = 0;
        virtual int32_t setValue(T& owner, VARIANT& value) = 0;

        ParameterInfo info;

    protected:
        explicit param_info_base(const ParameterInfo& info) : info(info) {}
        // Protected and not virtual, so a record cannot be deleted through a plain base pointer;
        // add therefore hands the concrete pointer to the smart_ptr.
        ~param_info_base() = default;
    };

    template <class V>
    class param_info final : public param_info_base {
    public:
        using Getter = int32_t (T::*)(V*);
        using Setter = int32_t (T::*)(V);
        // Whatever is not int32_t is handled as a float, so V should be one of these two.
        static constexpr bool isLong = std::is_same_v<V, int32_t>;

        param_info(const ParameterInfo& info, Getter getter, Setter setter)
                : param_info_base(info), getter(getter), setter(setter)
        {}

        VARTYPE valueType() const override { return isLong ? VT_I4 : VT_R4; }

        int32_t getValue(T& owner, VARIANT& value) override
        {
            // The type that value has on entry is the caller's request, so the caller must pass an
            // initialised VARIANT even though it is the output.
            if (!convertsTo(value, valueType()))
                return PARAM_E_TYPE_MISMATCH;
            V current{};
            // A result other than 0 is the getter's error; it is passed on and value keeps its
            // content.
            if (const int32_t result = (owner.*getter)(&current))
                return result;
            store(value, current);
            return PARAM_OK;
        }

        int32_t setValue(T& owner, VARIANT& value) override
        {
            if (!convertsTo(value, valueType()))
                return PARAM_E_TYPE_MISMATCH;
            return (owner.*setter)(payload(value));
        }

        Getter getter;
        Setter setter;

    private:
        // The caller's requested type chooses the form of the answer.
        static void store(VARIANT& value, V current)
        {
            if constexpr (isLong) {
                // These two types are answered without changing the type, the number going into
                // the 32-bit field.
                if (V_VT(&value) == VT_I4 || V_VT(&value) == VT_ERROR) {
                    V_I4(&value) = current;
                    return;
                }
                // A caller that asks for a boolean gets one: a current value of 5 is answered as
                // VARIANT_TRUE, 0 as VARIANT_FALSE.
                if (V_VT(&value) == VT_BOOL) {
                    V_BOOL(&value) = current != 0 ? VARIANT_TRUE : VARIANT_FALSE;
                    return;
                }
                // Cleared before the type changes, because afterwards nothing would tell that the
                // old content, such as a string, has to be released.
                throwIfFailed(VariantClear(&value));
                V_VT(&value) = VT_I4;
                V_I4(&value) = current;
            } else {
                // A float parameter has a single form of answer: whatever type was requested, the
                // result is VT_R4.
                if (V_VT(&value) != VT_R4) {
                    throwIfFailed(VariantClear(&value));
                    V_VT(&value) = VT_R4;
                }
                V_R4(&value) = current;
            }
        }

        V payload(VARIANT& value) const
        {
            if (V_VT(&value) == valueType())
                return isLong ? V(V_I4(&value)) : V(V_R4(&value));
            // Converts into a separate VARIANT and leaves the argument as it is. A VT_I2 of 7 that
            // convertsTo admits for a float parameter becomes a VT_R4 of 7.0.
            ScopedVariant converted;
            throwIfFailed(VariantChangeType(converted.ptr(), &value, 0, valueType()));
            const V result = isLong ? V(V_I4(converted.ptr())) : V(V_R4(converted.ptr()));
            // Cleared explicitly so that a failure can be thrown from here.
            throwIfFailed(converted.clear());
            return result;
        }
    };

    // Record of a data parameter; no operation of this module registers one.
    class data_param_info {
    public:
        int32_t (T::*sizeGetter)(size_t*);
        int32_t (T::*dataGetter)(uint8_t*, size_t*);
        int32_t (T::*dataSetter)(const uint8_t*, size_t);
        ParameterInfo info;
    };

    using LongGetter = typename param_info<int32_t>::Getter;
    using LongSetter = typename param_info<int32_t>::Setter;
    using FloatGetter = typename param_info<float>::Getter;
    using FloatSetter = typename param_info<float>::Setter;

    int32_t getParameter(const WCHAR* name, VARIANT* value) override
    {
        if (!name || !value)
            return PARAM_E_NULL_ARGUMENT;
        const auto found = paramsByName.find(WStringView(name));
        if (found == paramsByName.end())
            return PARAM_E_NOT_FOUND;
        return found->second->getValue(owner(), *value);
    }

    // Holds off lockParameters on other threads, so a host can change several parameters between
    // lock and unlock and a transform copies them all or none. The section is recursive: the same
    // thread may enter again, with one unlock for each lock.
    void lock() override { EnterCriticalSection(&paramLock); }
    void unlock() override { LeaveCriticalSection(&paramLock); }

    bool getParameterInfo(uint32_t index, ParameterInfo* info) override
    {
        if (!info)
            return false;
        if (index < paramList.size()) {
            *info = paramList[index]->info;
            return true;
        }
        // Data parameters are numbered after the value parameters, in name order: with 3 entries
        // in paramList, index 3 is the first data parameter. The subtraction cannot wrap, as
        // smaller indices have returned above.
        const size_t dataIndex = index - paramList.size();
        if (dataIndex >= dataParamsByName.size())
            return false;
        *info = std::next(dataParamsByName.begin(), ptrdiff_t(dataIndex))->second->info;
        return true;
    }

    int32_t setParameter(const WCHAR* name, const VARIANT* value) override
    {
        if (!name || !value)
            return PARAM_E_NULL_ARGUMENT;
        const auto found = paramsByName.find(WStringView(name));
        if (found == paramsByName.end())
            return PARAM_E_NOT_FOUND;
        ScopedVariant copy; // the caller's VARIANT is never changed
        throwIfFailed(copy.copyFrom(*value));
        const int32_t result = found->second->setValue(owner(), copy.get());
        // The setter has already run by now, so an exception from this line does not undo the new
        // value.
        throwIfFailed(copy.clear());
        return result;
    }

    int32_t setParameterData(const WCHAR* name, const uint8_t* data, size_t size) override
    {
        // A null name gives PARAM_E_NOT_FOUND here and in the two operations below, unlike the
        // value parameters, which answer PARAM_E_NULL_ARGUMENT.
        data_param_info* entry = findData(name);
        return entry ? (owner().*entry->dataSetter)(data, size) : PARAM_E_NOT_FOUND;
    }

    int32_t getParameterDataSize(const WCHAR* name, size_t* size) override
    {
        data_param_info* entry = findData(name);
        return entry ? (owner().*entry->sizeGetter)(size) : PARAM_E_NOT_FOUND;
    }

    int32_t getParameterData(const WCHAR* name, uint8_t* buffer, size_t* size) override
    {
        data_param_info* entry = findData(name);
        return entry ? (owner().*entry->dataGetter)(buffer, size) : PARAM_E_NOT_FOUND;
    }

    int32_t getSettingsText(WCHAR** text) override { return settingsTextToHost(*this, text); }
    int32_t setSettingsText(const WCHAR* text) override { return settingsTextFromHost(*this, text); }

protected:
    // Runs before the constructor body of T, so the lock and the empty tables are ready when T
    // registers its parameters.
    ParameterRegistry() { InitializeCriticalSection(&paramLock); }
    ~ParameterRegistry() { DeleteCriticalSection(&paramLock); } // then the tables go

    // The kind in the record and the type of param_info must agree: hosts read the kind, while
    // conversions follow the type. The map keeps the whole name but the record cuts it to its
    // field, so a name should fit there to be found as listed.
    void addLongParameter(WStringView name, LongGetter getter, LongSetter setter)
    {
        add(name, new param_info<int32_t>(makeParameterInfo(name, PK_LONG), getter, setter));
    }

    void addFloatParameter(WStringView name, FloatGetter getter, FloatSetter setter)
    {
        add(name, new param_info<float>(makeParameterInfo(name, PK_FLOAT), getter, setter));
    }

    // Held by the transform while it copies the parameter fields.
    CriticalSectionGuard lockParameters() { return CriticalSectionGuard(paramLock); }

    CRITICAL_SECTION paramLock;
    // std::less<> lets find take a string view, so a lookup builds no WString.
    std::map<WString, smart_ptr<param_info_base>, std::less<>> paramsByName;
    // In order of registration, which makes the order of the add calls in T visible to the host as
    // indices.
    std::vector<smart_ptr<param_info_base>> paramList;
    std::map<WString, smart_ptr<data_param_info>, std::less<>> dataParamsByName;

private:
    T& owner() { return static_cast<T&>(*this); }

    template <class Record>
    void add(WStringView name, Record* record)
    {
        smart_ptr<param_info_base> handle(record);
        paramList.reserve(paramList.size() + 1); // so that nothing fails after the map changed
        // Register each name once: a second record replaces the first in the map, while the list
        // keeps both.
        paramsByName.insert_or_assign(WString(name), handle);
        paramList.push_back(std::move(handle));
    }

    data_param_info* findData(const WCHAR* name)
    {
        if (!name)
            return nullptr;
        const auto found = dataParamsByName.find(WStringView(name));
        // The map keeps ownership; the pointer is valid as long as the entry is.
        return found == dataParamsByName.end() ? nullptr : found->second.get();
    }
};

} // namespace Tarnix
