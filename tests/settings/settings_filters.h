// Two small filters on the real registry for the settings text tests and the fuzz
// target: exactly Level and Shift, and one with data parameters.
#pragma once

#include "tests/support/test_filter.h"

#include <cstring>
#include <vector>

// Exactly a long "Level" and a float "Shift", in that order.
class LevelShiftFilter final : public Tarnix::FrameFilterImpl<LevelShiftFilter> {
public:
    // The order of these calls matters: value parameters are listed in the order they are
    // registered, and the settings text follows it.
    LevelShiftFilter()
    {
        addLongParameter(WSTR("Level"), &LevelShiftFilter::getLevel, &LevelShiftFilter::setLevel);
        addFloatParameter(WSTR("Shift"), &LevelShiftFilter::getShift, &LevelShiftFilter::setShift);
    }

    static Tarnix::FilterDescriptor staticDescriptor() { return Tarnix::makeFilterDescriptor(WSTR("Level Shift"), 4); }
    // No frame is processed and no format offered; the class exists for its parameters alone.
    bool transform(Tarnix::FrameBuffer*, Tarnix::FrameBuffer*) override { return false; }
    void getInputTypes(Tarnix::FormatList&) override {}
    bool getOutputTypes(const Tarnix::FrameFormat&, Tarnix::FormatList&) override { return false; }

    // clang-format off
    int32_t getLevel(int32_t* value) { *value = level; return 0; }
    // Stores the value unchecked and counts the call even if the value stays the same, so a test
    // can tell a repeated write from none. The return value 0 means success.
    int32_t setLevel(int32_t value) { level = value; ++levelWrites; return 0; }
    int32_t getShift(float* value) { *value = shift; return 0; }
    int32_t setShift(float value) { shift = value; ++shiftWrites; return 0; }
    // clang-format on

    int32_t level = 0;
    float shift = 0.0f;
    int levelWrites = 0;
    int shiftWrites = 0;
};

// A long "Count" and two data parameters, "Table" and "Blob", which the registry
// enumerates after the value parameters in name order.
class DataFilter final : public Tarnix::FrameFilterImpl<DataFilter> {
public:
    // Table is registered before Blob on purpose or not, the enumeration goes by name: Count, then
    // Blob, then Table.
    DataFilter()
    {
        addLongParameter(WSTR("Count"), &DataFilter::getCount, &DataFilter::setCount);
        addData(WSTR("Table"), &DataFilter::tableSize, &DataFilter::getTable, &DataFilter::setTable);
        addData(WSTR("Blob"), &DataFilter::blobSize, &DataFilter::getBlob, &DataFilter::setBlob);
    }

    static Tarnix::FilterDescriptor staticDescriptor() { return Tarnix::makeFilterDescriptor(WSTR("Data"), 4); }
    bool transform(Tarnix::FrameBuffer*, Tarnix::FrameBuffer*) override { return false; }
    void getInputTypes(Tarnix::FormatList&) override {}
    bool getOutputTypes(const Tarnix::FrameFormat&, Tarnix::FormatList&) override { return false; }

    // clang-format off
    int32_t getCount(int32_t* value) { *value = count; return 0; }
    int32_t setCount(int32_t value) { count = value; return 0; }
    // Reports the current size in bytes, so a caller can provide a buffer before asking getTable
    // for the contents.
    int32_t tableSize(size_t* size) { *size = table.size(); return 0; }
    int32_t getTable(uint8_t* buffer, size_t* size) { return copyOut(table, buffer, size); }
    // Replaces the whole table with a copy of the caller's bytes, so the caller's buffer may go
    // away afterwards. A size of 0 leaves the table empty.
    int32_t setTable(const uint8_t* data, size_t size) { table.assign(data, data + size); return 0; }
    int32_t blobSize(size_t* size) { *size = blob.size(); return 0; }
    int32_t getBlob(uint8_t* buffer, size_t* size) { return copyOut(blob, buffer, size); }
    int32_t setBlob(const uint8_t* data, size_t size) { blob.assign(data, data + size); return 0; }
    // clang-format on

    int32_t count = 0;
    std::vector<uint8_t> table;
    std::vector<uint8_t> blob;

private:
    // Enters a data parameter straight into the registry's map, with three member pointers for
    // size, reading and writing. Their signatures have to match the DataFilter methods exactly.
    void addData(const WCHAR* name, int32_t (DataFilter::*size)(size_t*), int32_t (DataFilter::*get)(uint8_t*, size_t*),
                 int32_t (DataFilter::*set)(const uint8_t*, size_t))
    {
        Tarnix::ParameterInfo info = Tarnix::makeParameterInfo(name, Tarnix::PK_DATA);
        // Clears the whole type name field, so no text and no stray bytes remain in it.
        std::memset(info.typeName, 0, sizeof info.typeName);
        // Registering a name a second time would replace the earlier entry. The new
        // data_param_info is handed to the smart_ptr at once.
        dataParamsByName.insert_or_assign(
            WString(name), Tarnix::smart_ptr<data_param_info>(new data_param_info{size, get, set, info}));
    }

    // The size goes both ways: the buffer's capacity on entry, the number of bytes copied on
    // return. With 10 bytes stored and room for 4, the first 4 are copied and the size stays 4;
    // with 4 stored and room for 10, it becomes 4. Both return 0.
    static int32_t copyOut(const std::vector<uint8_t>& from, uint8_t* buffer, size_t* size)
    {
        *size = std::min(*size, from.size());
        // Uses the size already cut to the smaller of the two, so it neither reads past the vector
        // nor writes past the stated capacity.
        std::copy_n(from.begin(), *size, buffer);
        return 0;
    }
};
