// The vector map builders, written once over a vector width: V::count pixels of a row
// at a time. remap_maps_sse2.cpp and remap_maps_avx2.cpp include this inside their
// form's namespace, after naming the lanes (V, framework/lanes_*.h), the target of
// the form (LANES_TARGET) and the atan of a chunk of floats (chunkAtan).
//
// The single-precision add, multiply, divide and square root of SSE2 and AVX round as
// the scalar operations do and nothing here is fused, so the same operations in the
// same order as the scalar builders give the same bits, lane by lane; the module's
// atan over a chunk of t gives what atan gives for each. Groups whose positions need
// the saturating split of storeEntry, and the pixels that end a row, take the scalar
// path. Included only by files compiled with -ffp-contract=off.

namespace {

using F = V::F;
using I = V::I;

// float(j) ... float(j + V::count - 1).
[[gnu::always_inline]] LANES_TARGET inline F columns(int32_t j)
{
    return V::toFloat(V::addInt(V::setInt(j), V::laneIndex()));
}

// Whether every lane not in `skip` lies below 2^23 in magnitude: there the
// truncation is exact both ways, as in split().
[[gnu::always_inline]] LANES_TARGET inline bool splitsPlainly(F sx, F sy, F skip)
{
    const F magnitude = V::fromBits(V::setInt(0x7FFFFFFF));
    const F limit = V::set(8388608.0f);
    const F plain = V::bitAnd(V::less(V::bitAnd(sx, magnitude), limit), V::less(V::bitAnd(sy, magnitude), limit));
    return V::mask(V::bitOr(plain, skip)) == V::allLanes;
}

// storeEntry for V::count positions that convert exactly; lanes in `outside` get the
// outside entry.
[[gnu::always_inline]] LANES_TARGET inline void storeEntries(F sx, F sy, I maxX, I maxY, F outside,
                                                             RemapCoord* coords, RemapWeights* weights)
{
    const I zero = V::zeroInt();
    const I sixteen = V::setInt(16);
    const F one = V::set(1.0f);
    const F sixteenF = V::set(16.0f);
    const I drop = V::bits(outside);

    const I xWhole = V::truncate(sx);
    const I yWhole = V::truncate(sy);
    const F fx = V::sub(sx, V::toFloat(xWhole));
    const F fy = V::sub(sy, V::toFloat(yWhole));
    const I wx0 = V::minInt(V::truncate(V::mul(V::sub(one, fx), sixteenF)), sixteen);
    const I wy0 = V::minInt(V::truncate(V::mul(V::sub(one, fy), sixteenF)), sixteen);
    const I x = V::andNotInt(drop, V::maxInt(V::minInt(xWhole, maxX), zero));
    const I y = V::andNotInt(drop, V::maxInt(V::minInt(yWhole, maxY), zero));
    // Per lane the 16-bit pairs (w0, 16 - w0), as RemapWeights lays them out.
    const I wx = V::andNotInt(drop, V::orInt(wx0, V::template shiftLeft<16>(V::subInt(sixteen, wx0))));
    const I wy = V::andNotInt(drop, V::orInt(wy0, V::template shiftLeft<16>(V::subInt(sixteen, wy0))));

    V::storePairs(coords, x, y);
    V::storePairs(weights, wx, wy);
}

constexpr int32_t chunkPixels = 256;

} // namespace

LANES_TARGET void buildArctanMap(int32_t width, int32_t height, float s, float xOffset, float yOffset,
                                 RemapCoord* coords, RemapWeights* weights, RowRange rows)
{
    rows = rowsWithin(rows, height);
    if (fillSmallFrame(width, height, rows, coords, weights))
        return;
    const ArctanGeometry g = arctanGeometry(width, height, s, xOffset, yOffset);
    const float zoom = arctanZoom(g);
    const F cx = V::set(g.cx), cy = V::set(g.cy);
    const F radius2 = V::set(g.radius2), k = V::set(g.k), zoomV = V::set(zoom);
    const I maxX = V::setInt(width - 4), maxY = V::setInt(height - 4);
    const F zero = V::zero(), one = V::set(1.0f);
    constexpr int32_t lanes = V::count;
    size_t e = size_t(rows.begin) * size_t(width);
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const float dy = float(i) - g.cy;
        const F dyV = V::set(dy), dy2 = V::set(dy * dy);
        int32_t j = 0;
        while (j <= width - lanes) {
            // A chunk of whole groups: t for all of them, then atan of the chunk in one
            // call (no vector registers of this loop live across it), then the entries.
            const int32_t count = std::min(chunkPixels, (width - j) & ~(lanes - 1));
            alignas(V::bytes) float t[chunkPixels];
            alignas(V::bytes) float atanT[chunkPixels];
            for (int32_t q = 0; q < count; q += lanes) {
                const F dx = V::sub(columns(j + q), cx);
                const F r2 = V::add(V::mul(dx, dx), dy2);
                V::store(t + q, V::mul(V::sqrt(r2), k));
            }
            chunkAtan(t, atanT, size_t(count));
            for (int32_t q = 0; q < count; q += lanes, e += lanes) {
                const F dx = V::sub(columns(j + q), cx);
                const F r2 = V::add(V::mul(dx, dx), dy2);
                const F outside = V::less(radius2, r2);
                const F tq = V::load(t + q);
                const F f = V::select(V::equal(tq, zero), one, V::div(V::load(atanT + q), tq));
                const F sx = V::add(V::mul(V::mul(f, dx), zoomV), cx);
                const F sy = V::add(V::mul(V::mul(f, dyV), zoomV), cy);
                if (splitsPlainly(sx, sy, outside)) {
                    storeEntries(sx, sy, maxX, maxY, outside, coords + e, weights + e);
                    continue;
                }
                for (int32_t p = 0; p < lanes; ++p)
                    arctanPixel(j + q + p, dy, g, zoom, width, height, coords[e + p], weights[e + p]);
            }
            j += count;
        }
        for (; j < width; ++j, ++e)
            arctanPixel(j, dy, g, zoom, width, height, coords[e], weights[e]);
    }
}

LANES_TARGET void buildCubicMap(int32_t width, int32_t height, float a, float xOffset, float yOffset,
                                RemapCoord* coords, RemapWeights* weights, RowRange rows)
{
    rows = rowsWithin(rows, height);
    if (fillSmallFrame(width, height, rows, coords, weights))
        return;
    const CubicGeometry c = cubicGeometry(width, height, a, xOffset, yOffset);
    const F cx = V::set(c.cx), cy = V::set(c.cy), aV = V::set(c.a), g = V::set(c.g);
    const F radius = V::set(c.radius);
    const F xLimit = V::set(c.xLimit), yLimit = V::set(c.yLimit);
    const I maxX = V::setInt(width - 4), maxY = V::setInt(height - 4);
    const F zero = V::zero();
    constexpr int32_t lanes = V::count;
    size_t e = size_t(rows.begin) * size_t(width);
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const float ny = (float(i) - c.cy) / c.radius;
        const F nyV = V::set(ny), ny2 = V::set(ny * ny);
        int32_t j = 0;
        for (; j <= width - lanes; j += lanes, e += lanes) {
            const F nx = V::div(V::sub(columns(j), cx), radius);
            const F rho = V::sqrt(V::add(V::mul(nx, nx), ny2));
            const F b = V::mul(V::add(V::mul(V::mul(V::mul(rho, rho), rho), aV), rho), radius);
            const F atCentre = V::equal(rho, zero);
            const F sx = V::select(atCentre, cx, V::add(V::mul(V::mul(V::div(nx, rho), b), g), cx));
            const F sy = V::select(atCentre, cy, V::add(V::mul(V::mul(V::div(nyV, rho), b), g), cy));
            // Ordered compares: NaN fails them and is outside. Inside lanes lie in
            // 0 ... W - 4, where truncation is exact (whole numbers from 2^23 on).
            const F inside = V::bitAnd(V::bitAnd(V::greaterEqual(sx, zero), V::less(sx, xLimit)),
                                       V::bitAnd(V::greaterEqual(sy, zero), V::less(sy, yLimit)));
            storeEntries(sx, sy, maxX, maxY, V::bitNot(inside), coords + e, weights + e);
        }
        for (; j < width; ++j, ++e)
            cubicPixel(j, ny, c, width, height, coords[e], weights[e]);
    }
}
