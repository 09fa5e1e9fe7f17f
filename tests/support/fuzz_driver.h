// The fuzz run of one filter object: up to 16 steps read from the input, each a
// parameter write, a frame of a new pair, a frame of the last pair with new samples,
// or a step of the target's own. Every frame is checked the same way: the source
// stays as it was, a frame a well-behaved host could send is processed, a refused
// frame leaves the destination alone, and a fresh instance given the same writes
// gives the same answer and frame. What a processed frame must hold is the target's.
#pragma once

#include "tests/support/fuzz_frames.h"

#include <vector>

template <class Filter>
struct FilterFuzz {
    // Checks of a processed frame, given the frames as they were before it.
    using FrameCheck = void (*)(const FramePairRecipe& pair, Filter& filter, ombrel::HostFrameBuffer& sourceBefore,
                                ombrel::HostFrameBuffer& destinationBefore, ombrel::HostFrameBuffer& destination);
    using OwnStep = void (*)(FuzzInput& in);

    FrameCheck checkProcessed;
    OwnStep ownStep = nullptr;

    void run(const uint8_t* data, size_t size) const
    {
        FuzzInput in(data, size);
        FilterObject<Filter> filter;
        const std::vector<WString> names = parameterNames(filter.params());
        std::vector<ParameterWrite> writes;
        FramePairRecipe pair;
        bool haveFrame = false;
        for (int step = 0; step < 16 && !in.empty(); ++step) {
            switch (in.pick(ownStep ? 5 : 4)) {
            case 0:
            case 1:
                writes.push_back(readParameterWrite(in, filter.params(), names));
                applyWrite(filter.params(), writes.back());
                break;
            case 2:
                frame(in, filter, writes, pair, false);
                haveFrame = true;
                break;
            case 3:
                frame(in, filter, writes, pair, haveFrame);
                haveFrame = true;
                break;
            default:
                ownStep(in);
                break;
            }
        }
    }

private:
    void frame(FuzzInput& in, FilterObject<Filter>& filter, const std::vector<ParameterWrite>& writes,
               FramePairRecipe& pair, bool again) const
    {
        if (!again)
            pair = readFramePairRecipe(in, in.byte() % 8 == 0);
        else
            pair.seed = in.u32(); // the same geometry with new samples
        tracePair(pair);
        ombrel::HostFrameBuffer source = makeFrame(pair.source);
        fillFrame(source, pair.seed);
        ombrel::HostFrameBuffer destinationFrame = makeFrame(pair.destination);
        fillFrame(destinationFrame, ~pair.seed);
        ombrel::HostFrameBuffer sourceBefore = source, destinationBefore = destinationFrame;
        ombrel::HostFrameBuffer& destination = pair.kind == DestinationKind::inPlace ? source : destinationFrame;

        const HRESULT result = transformFrame(*filter.filter, pair.kind, source, destination);
        if (pair.kind == DestinationKind::inPlace)
            return;
        fuzzCheck(source.bytes() == sourceBefore.bytes(), "the source changed");
        if (isHonestPair(pair))
            fuzzCheck(result == S_OK, "a well-formed frame was refused");
        if (result == S_OK)
            checkProcessed(pair, *filter.filter, sourceBefore, destinationBefore, destination);
        else
            fuzzCheck(destination.bytes() == destinationBefore.bytes(), "a refused frame was written");
        checkAgainstFreshInstance<Filter>(writes, pair, sourceBefore, destinationBefore, destination, result);
    }
};
