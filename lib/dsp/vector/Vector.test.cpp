/*
 * Runs the sample containers through construction, resizing, views, copying, moving and filling.
 * The typed tests execute each body once for float and once for int, while the plain tests cover
 * what depends on one element type, such as rounding, ramp steps and alignment. Ownership is
 * judged from the data pointer, the length and the owner flag together. Memory use is judged from
 * the library's running byte total, which is shared by the whole process, so tests read it first
 * and compare differences.
 */
#include <dsp/vector/Vector.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace
{
template <typename T> class VectorTest : public ::testing::Test
{
};
using ElementTypes = ::testing::Types<float, int>;
TYPED_TEST_SUITE (VectorTest, ElementTypes);

TYPED_TEST (VectorTest, ConstructionGivesZerosOrAnEmptyVector)
{
    // Zero and a negative size take the same path: no block is allocated, and the sum over no
    // elements is 0.
    for (int n : {0, -3})
    {
        Vector<TypeParam> v (n);
        EXPECT_EQ (v.getLength(), 0);
        EXPECT_EQ (v.getData(), nullptr);
        EXPECT_FALSE (v.isOwner());
        EXPECT_EQ (v.sum(), TypeParam (0));
    }
    const std::int64_t before = ostfGetAllocatedBytes();
    Vector<TypeParam> v (5);
    // Both element types are 4 bytes wide, and the counter adds the size requested, so five
    // elements add exactly 20.
    EXPECT_EQ (ostfGetAllocatedBytes() - before, 5 * 4);
    EXPECT_EQ (v.getLength(), 5);
    EXPECT_TRUE (v.isOwner());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (v[i], TypeParam (0));
}

TYPED_TEST (VectorTest, SetSizeDiscardsContents)
{
    // Nonzero contents matter here: if the heap hands the same memory back, zeros seen later must
    // come from setSize and not from a fresh block.
    Vector<TypeParam> v (5);
    for (int i = 0; i < 5; ++i)
        v[i] = TypeParam (i + 1);
    v.setSize (3, false);
    EXPECT_EQ (v.getLength(), 3);
    EXPECT_TRUE (v.isOwner());
    v[2] = TypeParam (9); // the new block is writable
    v.setSize (4, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (v[i], TypeParam (0));
    v.setSize (0, true);
    EXPECT_EQ (v.getLength(), 0);
    EXPECT_EQ (v.getData(), nullptr);
    EXPECT_FALSE (v.isOwner());
}

TYPED_TEST (VectorTest, SectionsViewWithoutOwning)
{
    Vector<TypeParam> v (10);
    for (int i = 0; i < 10; ++i)
        v[i] = TypeParam (i);
    {
        // The section covers v[2] to v[6], so its sum is 20, and writing s[0] changes v[2].
        typename Vector<TypeParam>::Section s = v.getSection (2, 5);
        EXPECT_EQ (s.getData(), v.getData() + 2);
        EXPECT_EQ (s.getLength(), 5);
        EXPECT_FALSE (s.isOwner());
        EXPECT_EQ (s.sum(), TypeParam (2 + 3 + 4 + 5 + 6));
        s[0] = TypeParam (100);
        // Copying a section copies the pointer and length, not the samples, so both objects view
        // the same memory.
        typename Vector<TypeParam>::Section copy (s);
        EXPECT_EQ (copy.getData(), s.getData());
        EXPECT_EQ (copy.getLength(), 5);
        EXPECT_FALSE (copy.isOwner());
        typename Vector<TypeParam>::Section direct (v, 7, 3);
        EXPECT_EQ (direct[0], TypeParam (7));
        s.setZero();
        // Destroying sections frees nothing; the vector still owns its samples.
    }
    // v[1] and v[7] lie just outside the section and must survive setZero; v[2], which held 100,
    // and v[6] are its two ends.
    EXPECT_EQ (v[1], TypeParam (1));
    EXPECT_EQ (v[2], TypeParam (0));
    EXPECT_EQ (v[6], TypeParam (0));
    EXPECT_EQ (v[7], TypeParam (7));
    EXPECT_TRUE (v.isOwner());
}

TYPED_TEST (VectorTest, CopyFromCopiesThisLength)
{
    Vector<TypeParam> src (6);
    for (int i = 0; i < 6; ++i)
        src[i] = TypeParam (i + 1);
    Vector<TypeParam> dst (4);
    dst.copyFrom (src);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (dst[i], TypeParam (i + 1));

    // Overlapping sections of one vector.
    auto later = src.getSection (1, 5);
    // The two views share src[1] to src[4]. The result must be 2, 3, 4, 5, 6 as if the source had
    // been read first; a plain copy from the back would spread the 6 over all five.
    auto earlier = src.getSection (0, 5);
    earlier.copyFrom (later);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (src[i], TypeParam (i + 2));

    Vector<TypeParam> empty;
    empty.copyFrom (src); // nothing to copy
    EXPECT_EQ (empty.getLength(), 0);
}

TYPED_TEST (VectorTest, ReleaseDataHandsOverTheSamples)
{
    Vector<TypeParam> v (3);
    v[0] = TypeParam (4);
    // Afterwards v still reports length 3 and ownership but has a null pointer, so its elements
    // must not be accessed and the caller has to free p.
    TypeParam* p = v.releaseData();
    EXPECT_EQ (v.getData(), nullptr);
    EXPECT_EQ (v.getLength(), 3);
    EXPECT_TRUE (v.isOwner());
    EXPECT_EQ (p[0], TypeParam (4));
    ostfFree (p);
}

TYPED_TEST (VectorTest, MovingTransfersOwnership)
{
    Vector<TypeParam> a (4);
    a[3] = TypeParam (8);
    TypeParam* data = a.getData();
    Vector<TypeParam> b (std::move (a));
    EXPECT_EQ (b.getData(), data);
    EXPECT_TRUE (b.isOwner());
    EXPECT_EQ (a.getLength(), 0);
    EXPECT_FALSE (a.isOwner());
    Vector<TypeParam> c (2);
    // The target already owns two samples, so this covers assignment over a non-empty vector; the
    // 8 written to a[3] has by now moved twice without being copied.
    c = std::move (b);
    EXPECT_EQ (c[3], TypeParam (8));
    EXPECT_EQ (c.getLength(), 4);
}

TYPED_TEST (VectorTest, ObjectsLiveInLibraryMemory)
{
    const std::int64_t before = ostfGetAllocatedBytes();
    std::unique_ptr<Vector<TypeParam>> v (new Vector<TypeParam> (2));
    // The object and its two samples.
    EXPECT_EQ (ostfGetAllocatedBytes() - before, static_cast<std::int64_t> (sizeof (Vector<TypeParam>)) + 8);
    EXPECT_EQ (v->getLength(), 2);
}

TEST (FloatVector, SumAddsInOrderInSinglePrecision)
{
    Vector<float> v (3);
    // Neighbouring floats near 1e8 are 8 apart, so 1e8 + 1 rounds back to 1e8.
    v[0] = 1.0e8f;
    v[1] = 1.0f;
    v[2] = -1.0e8f;
    // In order, the 1 is lost against 1e8; a reordered or wider sum would keep it.
    EXPECT_EQ (v.sum(), 0.0f);
    Vector<float> w (4);
    w[0] = 0.5f;
    w[1] = 0.25f;
    w[2] = -2.0f;
    w[3] = 8.0f;
    EXPECT_EQ (w.sum(), 6.75f);
}

TEST (FloatVector, FillRampReachesLast)
{
    struct Case
    {
        int length;
        float first, last;
    };
    // The steps are 1, 0.5, 0.0625 and -2. Lengths stay above 1 because the expected value divides
    // by length - 1.
    const Case cases[] = {{2, 0, 1}, {5, 1, 3}, {33, -1, 1}, {7, 10, -2}};
    for (const Case& c : cases)
    {
        Vector<float> v (c.length);
        v.fillRamp (c.first, c.last);
        for (int i = 0; i < c.length; ++i)
            EXPECT_NEAR (v[i], c.first + (double (c.last) - c.first) * i / (c.length - 1), 1e-6)
                << "length " << c.length << " i=" << i;
        EXPECT_EQ (v[0], c.first);
    }
    Vector<float> empty;
    empty.fillRamp (1, 2);
    EXPECT_EQ (empty.getLength(), 0);
}

TEST (FloatVector, RampRoutineWithAndWithoutLast)
{
    std::vector<float> p (4);
    // Without the last value the step is 1 / 4; with it, the next call uses 3 / 3.
    ostfFillRamp (p.data(), 4, 0, 1, false);
    EXPECT_EQ (p, (std::vector<float>{0, 0.25f, 0.5f, 0.75f}));
    ostfFillRamp (p.data(), 4, 0, 3, true);
    EXPECT_EQ (p, (std::vector<float>{0, 1, 2, 3}));
    // A single included value would divide by zero; it is first.
    ostfFillRamp (p.data(), 1, 5, 9, true);
    EXPECT_EQ (p[0], 5.0f);
}

TEST (FloatVector, SamplesAreAlignedForTheInstalledLevel)
{
    const int level = ostfGetCpuLevel();
    // Expected alignment follows the level: 32 bytes for AVX, 16 for the SSE levels and 8 for the
    // portable one.
    const std::uintptr_t alignment = level == 6 ? 32 : level >= 3 ? 16 : 8;
    for (int n : {1, 3, 17})
    {
        Vector<float> v (n);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (v.getData()) % alignment, 0u);
    }
}

TEST (IntVector, RampAndSum)
{
    Vector<int> v (5);
    // The step is (2 - 10) / 4 = -2, which is exact in integers.
    v.fillRamp (10, 2);
    const int want[] = {10, 8, 6, 4, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (v[i], want[i]);
    EXPECT_EQ (v.sum(), 30);
}
} // namespace
