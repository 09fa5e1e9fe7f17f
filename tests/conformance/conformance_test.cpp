// Drives the built module as a host built with another compiler would: through its
// export, raw vtable slot numbers and byte offsets only. No module header is used; the
// filters and their names come from the generated list (filters/module_filter_rows.h).
#include "contract/media_subtypes.h"
#include "filters/module_filter_rows.h"
#include "host/ombrel/frame_buffer.h"
#include "platform/platform.h"
#include "tests/msvc_host/frame_cases.h"
#include "tests/support/loaded_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A call of virtual slot `slot` of `object`: this first, then the arguments.
template <class R, class... Args>
R call(void* object, int slot, Args... args)
{
    using Function = R (*)(void*, Args...);
    // The first pointer-sized word of an object with virtual functions is the address of its
    // table. The function type is built from the deduced argument types, so a call site must pass
    // the slot's exact types: that is why callers write 0u, size_t(1) or a cast to void* where a
    // plain literal or a derived pointer would deduce another type.
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Function>(table[slot])(object, args...);
}

const GUID iidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const GUID iidParameterCtrl = {0x5ea71600, 0xb1ef, 0x430e, {0x96, 0x72, 0xd1, 0x6f, 0x23, 0x1c, 0x8a, 0x9b}};

// The language of the run by the first letters of LANG, English when it is none of
// the string table's.
int languageIndex()
{
    const char* lang = std::getenv("LANG");
    // Only the first two letters count, so de_DE.UTF-8 selects "de". An unset LANG reads as "en";
    // an empty one gives an empty prefix, which matches no entry and falls through to the default.
    const std::string prefix = lang ? std::string(lang).substr(0, 2) : "en";
    for (int i = 0; i < module_filters::languageCount; ++i)
        if (prefix == module_filters::languages[i])
            return i;
    // Index 1 is the English column, as in vignettingAmount, where entry 1 is "Amount".
    return 1;
}

// The filters of the module's list as the factory orders them: by their display names.
std::vector<const module_filters::Row*> factoryOrder()
{
    std::vector<const module_filters::Row*> rows;
    for (const module_filters::Row& row : module_filters::rows)
        rows.push_back(&row);
    const int language = languageIndex();
    // The comparison is by UTF-16 code unit, not by the collation of a locale: Z (0x5A) sorts
    // before a (0x61), and Ä (0xC4) after both. The tests use the resulting positions as factory
    // indices, so this order must stay that of the module.
    std::sort(rows.begin(), rows.end(), [&](auto* a, auto* b) {
        return std::u16string_view(a->names[language]) < std::u16string_view(b->names[language]);
    });
    return rows;
}

// The list is sorted afresh on each call and the index is not checked, so it must lie in 0 to
// count - 1.
std::u16string displayName(int factoryIndex) { return factoryOrder()[size_t(factoryIndex)]->names[languageIndex()]; }
std::string classAt(int factoryIndex) { return factoryOrder()[size_t(factoryIndex)]->className; }

// Vignetting's first parameter in each language of the string table.
const char16_t* const vignettingAmount[module_filters::languageCount] = {u"Stärke", u"Amount", u"Quantité", u"範囲",
                                                                        u"Величина"};

// Reads a fixed-size text field of a record. maxUnits counts 16-bit units, not bytes, and bounds
// the read when the field holds no terminator: 34 units span 68 bytes.
std::u16string wideAt(const uint8_t* bytes, size_t maxUnits)
{
    std::u16string text;
    for (size_t i = 0; i < maxUnits; ++i) {
        char16_t c;
        std::memcpy(&c, bytes + 2 * i, 2);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

// The pointer lives only as long as the string. A temporary passed inside a call expression lasts
// until that call has returned, which is enough for the slots called here.
const WCHAR* asWide(const std::u16string& text) { return reinterpret_cast<const WCHAR*>(text.c_str()); }

// Loads the module once per test suite and keeps it and its factory in statics that the suite's
// tests share. FilterConformance inherits the set-up, so that suite opens the module again for
// itself.
class Conformance : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module = new LoadedModule;
        // The export is fetched only after the open has succeeded; a failed ASSERT leaves the
        // set-up here, with factory not yet assigned.
        ASSERT_TRUE(opened(*module));
        const LoadedModule::FactoryEntry entry = module->entry();
        factory = entry();
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(entry(), factory) << "every call returns the same factory";
    }
    static void TearDownTestSuite()
    {
        delete module;
        module = nullptr;
    }

    // describeFilter, slot 1, into a 592-byte record.
    static bool describe(uint32_t index, uint8_t (&record)[592])
    {
        return call<bool>(factory, 1, index, static_cast<void*>(record));
    }
    static void* newFilter(const std::u16string& name) { return call<void*>(factory, 2, asWide(name)); }

    static inline LoadedModule* module = nullptr;
    static inline void* factory = nullptr;
};

TEST_F(Conformance, FactoryListsEveryFilterInNameOrder)
{
    // The checks rest on this layout: a name of 34 units at byte 0, a module path of 260 units at
    // byte 68 and a 4-byte category at byte 588, since 68 + 520 + 4 = 592.
    uint8_t record[592];
    for (int i = 0; i < module_filters::count; ++i) {
        // The fill makes an unwritten byte visible: without it the zero check of the path below
        // could pass on memory that happened to be zero.
        std::memset(record, 0xEE, sizeof record);
        ASSERT_TRUE(describe(uint32_t(i), record)) << i;
        EXPECT_TRUE(wideAt(record, 34) == displayName(i)) << i;
        for (size_t b = 68; b < 588; ++b)
            ASSERT_EQ(record[b], 0) << "modulePath byte " << b;
        uint32_t category;
        std::memcpy(&category, record + 588, 4);
        EXPECT_EQ(category, 4u);
    }

    // The index equal to the count is the first one out of range. The record is filled again
    // because the last successful call has overwritten it.
    std::memset(record, 0xEE, sizeof record);
    EXPECT_FALSE(describe(uint32_t(module_filters::count), record));
    EXPECT_EQ(record[0], 0xEE) << "describeFilter past the last writes nothing";
    EXPECT_EQ(call<int32_t>(factory, 3), 1) << "getFactoryStatus";
}

TEST_F(Conformance, NewFilterInstanceByDisplayNameOnly)
{
    void* a = newFilter(displayName(0));
    void* b = newFilter(displayName(0));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // A new instance starts with one reference, so AddRef answers 2 and the two calls of Release
    // answer 1 and 0. The other instance then goes from 1 to 0 in a single Release, which shows
    // that the two do not share a count.
    EXPECT_EQ(call<uint32_t>(a, 1), 2u) << "AddRef";
    EXPECT_EQ(call<uint32_t>(a, 2), 1u) << "Release";
    EXPECT_EQ(call<uint32_t>(a, 2), 0u);
    EXPECT_EQ(call<uint32_t>(b, 2), 0u);
    for (const std::u16string& name :
         {std::u16string(u"PerspectiveDistortion"), std::u16string(u"vignetting"), std::u16string()})
        EXPECT_EQ(newFilter(name), nullptr);
}

// The frames of the cases shared with the MSVC-ABI host, left beside this program
// for that host to compare with its own.
TEST_F(Conformance, FramesOfTheSharedCases)
{
    // The skip comes before the digest file is opened, so a run in another language leaves an
    // existing file as it was.
    if (std::string(module_filters::languages[languageIndex()]) != "en")
        GTEST_SKIP() << "the cases name filters and parameters in English";
    const auto wide = [](const char16_t* text) { return std::u16string(text); };
    // Binary mode keeps each line end a single byte on every platform. Opening the file truncates
    // it, so it holds the cases of this run only.
    std::ofstream digests(DynamicLibrary::executableFolder() + frame_cases::digestFileName, std::ios::binary);
    for (const frame_cases::Case& c : frame_cases::cases) {
        void* filter = newFilter(wide(c.filter));
        ASSERT_NE(filter, nullptr) << c.label;
        void* params = nullptr;
        ASSERT_EQ(call<HRESULT>(filter, 0, &iidParameterCtrl, &params), S_OK) << c.label;
        for (int s = 0; s < c.settingCount; ++s) {
            const frame_cases::Setting& setting = c.settings[s];
            // The zero fill gives the bytes between the type tag and the payload, and those after
            // the payload, a defined value.
            alignas(8) uint8_t value[24] = {};
            const uint16_t vt = setting.isLong ? VT_I4 : VT_R4;
            std::memcpy(value, &vt, 2);
            // A setting's value is stored as a float, so an integer parameter needs a conversion
            // before its bytes are copied. For 48 the payload must be the integer 48; the float's
            // own bits, 0x42400000, would read as 1111490560.
            const int32_t asLong = int32_t(setting.value);
            std::memcpy(value + 8, setting.isLong ? static_cast<const void*>(&asLong) : &setting.value, 4);
            EXPECT_EQ(call<int32_t>(params, 7, asWide(wide(setting.name)), static_cast<const void*>(value)), 0)
                << c.label;
        }
        GUID subtype;
        std::memcpy(&subtype, &frame_cases::formats[c.format].subtype, sizeof(GUID));
        const size_t bytes = size_t(frame_cases::frameBytes(c));
        ombrel::HostFrameBuffer source(subtype, c.width, c.height, bytes);
        ombrel::HostFrameBuffer destination(subtype, c.width, c.height, bytes);
        for (size_t i = 0; i < bytes; ++i) {
            // The destination gets a known fill as well, because the digest covers the whole
            // buffer: bytes the filter leaves alone would otherwise make it depend on earlier
            // contents.
            source.bytes()[i] = frame_cases::sourceByte(i);
            destination.bytes()[i] = frame_cases::destinationFill;
        }
        // The casts to the base matter twice: the slot takes that pointer type, and the base part
        // of a HostFrameBuffer need not start at the object's own address.
        EXPECT_EQ(call<HRESULT>(filter, 3, static_cast<Tarnix::FrameBuffer*>(&source),
                                static_cast<Tarnix::FrameBuffer*>(&destination)),
                  S_OK)
            << c.label;
        // Sixteen hexadecimal digits, padded with zeros, and the terminator.
        char digest[17];
        std::snprintf(digest, sizeof digest, "%016llx",
                      static_cast<unsigned long long>(frame_cases::digest(destination.bytes().data(), bytes)));
        digests << c.label << '\t' << digest << '\n';
        // One Release must end the instance: neither the query for the parameter face nor the
        // frame may leave a reference behind.
        EXPECT_EQ(call<uint32_t>(filter, 2), 0u) << c.label;
    }
}

// Runs each test once for every factory index, on an instance of its own. A test that adds
// references must release them again, since TearDown expects its single Release to reach zero.
class FilterConformance : public Conformance, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        filter = newFilter(displayName(GetParam()));
        ASSERT_NE(filter, nullptr);
        ASSERT_EQ(call<HRESULT>(filter, 0, &iidParameterCtrl, &params), S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed SetUp, where filter may still be null.
        if (filter) {
            EXPECT_EQ(call<uint32_t>(filter, 2), 0u);
        }
    }
    void* filter = nullptr;
    void* params = nullptr;
};

TEST_P(FilterConformance, PrimaryInterfaceSlots)
{
    EXPECT_NE(params, filter) << "the parameter face is another address";
    void* unknown = nullptr;
    ASSERT_EQ(call<HRESULT>(filter, 0, &iidUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, filter);
    // The IUnknown query raised the count from 1 to 2, so this Release answers 1. Had the query in
    // SetUp counted too, it would answer 2.
    EXPECT_EQ(call<uint32_t>(filter, 2), 1u) << "IUnknown added a reference, the parameter face none";
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    // Starts at an address the filter has no reason to write, so the comparison shows that a
    // refused query leaves the out pointer alone and does not even set it to null.
    void* untouched = &unknown;
    EXPECT_EQ(call<HRESULT>(filter, 0, &other, &untouched), E_NOINTERFACE);
    EXPECT_EQ(untouched, &unknown);

    // GetInputTypes, slot 6: four 32-byte records of any size.
    uint8_t* array = nullptr;
    int32_t count = 0;
    // The filter allocates the array and the caller frees it with CoTaskMemFree. The same two
    // variables take the result of GetOutputTypes further down, so the free has to come first.
    ASSERT_EQ(call<HRESULT>(filter, 6, &array, &count), S_OK);
    ASSERT_EQ(count, 4);
    for (int i = 0; i < 4; ++i)
        for (int b = 16; b < 32; ++b)
            EXPECT_EQ(array[32 * i + b], 0) << "record " << i << " byte " << b;
    CoTaskMemFree(array);

    // CheckInputType (5), GetOutputTypes (4), CheckOutputType (7).
    uint8_t rgb24[32] = {};
    // A type record holds the subtype in bytes 0 to 15, the width at 16 and the height at 20. The
    // UYVY record below keeps a size of zero.
    std::memcpy(rgb24, &media::RGB24, 16);
    int32_t size[2] = {640, 480};
    std::memcpy(rgb24 + 16, size, 8);
    uint8_t uyvy[32] = {};
    std::memcpy(uyvy, &media::UYVY, 16);
    EXPECT_EQ(call<HRESULT>(filter, 5, static_cast<void*>(rgb24)), S_OK);
    EXPECT_EQ(call<HRESULT>(filter, 5, static_cast<void*>(uyvy)), E_FAIL);
    // GetOutputTypes hands back its input type as the single output type, even for UYVY, which
    // CheckInputType has just refused.
    ASSERT_EQ(call<HRESULT>(filter, 4, static_cast<void*>(uyvy), &array, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::memcmp(array, uyvy, 32), 0);
    CoTaskMemFree(array);
    EXPECT_EQ(call<HRESULT>(filter, 7, static_cast<void*>(rgb24), static_cast<void*>(rgb24)), S_OK);
    uint8_t wider[32];
    std::memcpy(wider, rgb24, 32);
    // The width 640 is 0x0280, stored low byte first, so changing its first byte from 0x80 to 0x81
    // makes it 641. A different size is answered with S_FALSE, not with an error.
    wider[16] = 0x81;
    EXPECT_EQ(call<HRESULT>(filter, 7, static_cast<void*>(rgb24), static_cast<void*>(wider)), S_FALSE);

    // NotifyFirst (8), NotifySecond (9), ClearRecordFlag (10).
    EXPECT_EQ(call<HRESULT>(filter, 8, nullptr), S_OK);
    EXPECT_EQ(call<HRESULT>(filter, 9, nullptr), S_OK);
    // All nine bytes start as 1, so the checks tell clearing byte 8 alone from clearing its
    // neighbour too.
    uint8_t record[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(call<HRESULT>(filter, 10, static_cast<void*>(record)), S_OK);
    EXPECT_EQ(record[8], 0);
    EXPECT_EQ(record[7], 1);

    // setModulePath (20), getDescriptor (19).
    const std::u16string path(259, u'x');
    // With its terminator, a path of 259 units fills the field of 260 exactly.
    call<void>(filter, 20, asWide(path));
    uint8_t descriptor[592];
    call<void>(filter, 19, static_cast<void*>(descriptor));
    EXPECT_TRUE(wideAt(descriptor + 68, 260) == path);
    uint32_t category;
    // The category follows directly on the path field, so reading 4 here also shows that the
    // longest path did not run over into it.
    std::memcpy(&category, descriptor + 588, 4);
    EXPECT_EQ(category, 4u);
}

TEST_P(FilterConformance, TransformFrameThroughTheSlot)
{
    auto source = ombrel::HostFrameBuffer::make(media::RGB32, 16, 8);
    auto destination = ombrel::HostFrameBuffer::make(media::RGB32, 16, 8);
    for (size_t i = 0; i < source.bytes().size(); ++i)
        source.bytes()[i] = uint8_t(i * 7);
    EXPECT_EQ(call<HRESULT>(filter, 3, static_cast<Tarnix::FrameBuffer*>(&source),
                            static_cast<Tarnix::FrameBuffer*>(&destination)),
              S_OK);
    // A destination without memory must be answered with S_FALSE, neither success nor an error
    // code, on the instance that has just made a frame.
    destination.dropMemory();
    EXPECT_EQ(call<HRESULT>(filter, 3, static_cast<Tarnix::FrameBuffer*>(&source),
                            static_cast<Tarnix::FrameBuffer*>(&destination)),
              S_FALSE);
}

TEST_P(FilterConformance, ParameterInterfaceSlots)
{
    // getParameterInfo, slot 6: 124-byte records until false.
    std::vector<std::u16string> names;
    std::vector<int32_t> kinds;
    // The record is a name of 30 units at byte 0, the kind at byte 60 and the kind's name of 30
    // units at byte 64: 60 + 4 + 60 = 124.
    uint8_t info[124];
    for (uint32_t i = 0; call<bool>(params, 6, i, static_cast<void*>(info)); ++i) {
        names.push_back(wideAt(info, 30));
        int32_t kind;
        std::memcpy(&kind, info + 60, 4);
        kinds.push_back(kind);
        EXPECT_TRUE(wideAt(info + 64, 30) == (kind == 0 ? u"Long" : u"Float"));
    }
    ASSERT_FALSE(names.empty());
    if (classAt(GetParam()) == "Vignetting") {
        ASSERT_EQ(names.size(), 12u);
        EXPECT_TRUE(names[0] == vignettingAmount[languageIndex()]);
        EXPECT_TRUE(names[4] == u"_Min" + std::u16string(vignettingAmount[languageIndex()]));
    } else if (classAt(GetParam()) == "PerspectiveDistortion") {
        ASSERT_EQ(names.size(), 9u);
        EXPECT_TRUE(names[6] == u"Strength");
    }
    // Index 0 was valid in the loop above, so the false here is due to the null record.
    EXPECT_FALSE(call<bool>(params, 6, 0u, nullptr));

    // getParameter (1) and setParameter (7) with 24-byte VARIANTs: vt at 0, payload at 8.
    const std::u16string& name = names.back();
    const bool isLong = kinds.back() == 0;
    alignas(8) uint8_t value[24] = {};
    ASSERT_EQ(call<int32_t>(params, 1, asWide(name), static_cast<void*>(value)), 0);
    uint16_t vt;
    std::memcpy(&vt, value, 2);
    EXPECT_EQ(vt, isLong ? VT_I4 : VT_R4);

    alignas(8) uint8_t input[24] = {};
    // The input is an integer whatever the parameter's kind, so for a Float parameter this also
    // requires that setParameter accepts VT_I4.
    vt = VT_I4;
    std::memcpy(input, &vt, 2);
    const int32_t zero = 0;
    std::memcpy(input + 8, &zero, 4);
    EXPECT_EQ(call<int32_t>(params, 7, asWide(name), static_cast<const void*>(input)), 0);
    EXPECT_EQ(call<int32_t>(params, 7, asWide(std::u16string(u"NoSuchName")), static_cast<const void*>(input)), 1001);

    // The second lock comes from the thread that already holds the first and must not block, or
    // the test would hang. Each lock is paired with an unlock.
    call<void>(params, 2); // lock
    call<void>(params, 2);
    call<void>(params, 3); // unlock
    call<void>(params, 3);
    EXPECT_FALSE(call<bool>(params, 4));
    EXPECT_FALSE(call<bool>(params, 5));
    size_t size = 0;
    uint8_t byte = 0;
    // These three slots answer 1001 although the name exists, the same code that setParameter
    // gives for an unknown name.
    EXPECT_EQ(call<int32_t>(params, 8, asWide(name), static_cast<const uint8_t*>(&byte), size_t(1)), 1001);
    EXPECT_EQ(call<int32_t>(params, 9, asWide(name), &size), 1001);
    EXPECT_EQ(call<int32_t>(params, 10, asWide(name), &byte, &size), 1001);
    EXPECT_EQ(call<int32_t>(params, 11, nullptr), 7);
    EXPECT_EQ(call<int32_t>(params, 12, nullptr), 7);
}

// The range excludes its end. Test names are made at registration, before the module is loaded, so
// they come from the generated list; the index behind a name changes with LANG, as the display
// names sort differently.
INSTANTIATE_TEST_SUITE_P(EveryFilter, FilterConformance, ::testing::Range(0, module_filters::count),
                         [](const auto& info) { return classAt(info.param); });

} // namespace
