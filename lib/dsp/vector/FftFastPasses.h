#pragma once

// The passes of the accelerated transform, written once over a small vector interface (Ops)
// and compiled in one file per instruction set. Everything here has internal linkage, so each
// file keeps its own copy built with its own instruction set; nothing from the standard library
// is instantiated here, for the same reason.
//
// Ops provides: V, width, load, store (unaligned), add, sub, mul, set1, reverse (lane order),
// loadDeinterleave (2 * width floats into re/im), storeInterleave, and storeTransposed<Chunk>
// (four vectors written as groups of Chunk lanes: v0 chunk g, v1 chunk g, v2 chunk g, v3 chunk g).

#include <dsp/vector/FftFastCore.h>

namespace
{
struct ScalarOps
{
    using V = float;
    static constexpr int width = 1;
    static V load (const float* p) { return *p; }
    static void store (float* p, V v) { *p = v; }
    static V add (V a, V b) { return a + b; }
    static V sub (V a, V b) { return a - b; }
    static V mul (V a, V b) { return a * b; }
    static V set1 (float x) { return x; }
    static V reverse (V v) { return v; }
    static void loadDeinterleave (const float* p, V& re, V& im)
    {
        re = p[0];
        im = p[1];
    }
    static void storeInterleave (float* p, V re, V im)
    {
        p[0] = re;
        p[1] = im;
    }
    template <int Chunk> static void storeTransposed (float* p, V v0, V v1, V v2, V v3)
    {
        p[0] = v0;
        p[1] = v1;
        p[2] = v2;
        p[3] = v3;
    }
};

// Where a stage reads from: split arrays, or interleaved real samples taken as complex pairs.
struct Source
{
    const float* re;
    const float* im;
    const float* interleaved; // used when not null
};

// Where a stage writes to: split arrays, or interleaved with real and imaginary parts exchanged
// (the inverse runs the forward stages on exchanged parts, so exchanging them again undoes it).
struct Sink
{
    float* re;
    float* im;
    float* interleavedSwapped; // used when not null
};

template <class Ops> struct Passes
{
    using V = typename Ops::V;
    static constexpr int width = Ops::width;

    struct Cx
    {
        V re;
        V im;
    };

    static Cx add (Cx a, Cx b) { return {Ops::add (a.re, b.re), Ops::add (a.im, b.im)}; }
    static Cx sub (Cx a, Cx b) { return {Ops::sub (a.re, b.re), Ops::sub (a.im, b.im)}; }
    static Cx mul (Cx x, V wr, V wi)
    {
        return {Ops::sub (Ops::mul (x.re, wr), Ops::mul (x.im, wi)),
                Ops::add (Ops::mul (x.re, wi), Ops::mul (x.im, wr))};
    }

    template <bool Interleaved> static Cx load (const Source& src, int index)
    {
        Cx x;
        if constexpr (Interleaved)
            Ops::loadDeinterleave (src.interleaved + 2 * index, x.re, x.im);
        else
        {
            x.re = Ops::load (src.re + index);
            x.im = Ops::load (src.im + index);
        }
        return x;
    }

    template <bool Interleaved> static void store (const Sink& dst, int index, Cx x)
    {
        if constexpr (Interleaved)
            Ops::storeInterleave (dst.interleavedSwapped + 2 * index, x.im, x.re);
        else
        {
            Ops::store (dst.re + index, x.re);
            Ops::store (dst.im + index, x.im);
        }
    }

    // Radix-4 butterfly with the negative exponent, twiddles not yet applied.
    static void butterfly (Cx a, Cx b, Cx c, Cx d, Cx& y0, Cx& y1, Cx& y2, Cx& y3)
    {
        const Cx apc = add (a, c);
        const Cx amc = sub (a, c);
        const Cx bpd = add (b, d);
        const Cx bmd = sub (b, d);
        y0 = add (apc, bpd);
        y2 = sub (apc, bpd);
        y1 = {Ops::add (amc.re, bmd.im), Ops::sub (amc.im, bmd.re)}; // amc - i bmd
        y3 = {Ops::sub (amc.re, bmd.im), Ops::add (amc.im, bmd.re)}; // amc + i bmd
    }

    // Radix-4 stage whose stride holds whole vectors: vectorised over the elements of one group.
    template <bool In, bool Out>
    static void radix4Wide (const ostf::fft::FastPlan& plan, const ostf::fft::FastStage& stage,
                            const Source& src, const Sink& dst)
    {
        const int quarter = plan.half / 4;
        const int s = stage.stride;
        const int count = stage.twiddleLength;
        const float* tw = plan.twiddles + stage.twiddleOffset;
        for (int p = 0; p < stage.groups; ++p)
        {
            const V w1r = Ops::set1 (tw[p]);
            const V w1i = Ops::set1 (tw[count + p]);
            const V w2r = Ops::set1 (tw[2 * count + p]);
            const V w2i = Ops::set1 (tw[3 * count + p]);
            const V w3r = Ops::set1 (tw[4 * count + p]);
            const V w3i = Ops::set1 (tw[5 * count + p]);
            const int in = s * p;
            const int out = 4 * s * p;
            for (int q = 0; q < s; q += width)
            {
                const int e = in + q;
                Cx y0, y1, y2, y3;
                butterfly (load<In> (src, e), load<In> (src, e + quarter), load<In> (src, e + 2 * quarter),
                           load<In> (src, e + 3 * quarter), y0, y1, y2, y3);
                if (p != 0)
                {
                    y1 = mul (y1, w1r, w1i);
                    y2 = mul (y2, w2r, w2i);
                    y3 = mul (y3, w3r, w3i);
                }
                store<Out> (dst, out + q, y0);
                store<Out> (dst, out + q + s, y1);
                store<Out> (dst, out + q + 2 * s, y2);
                store<Out> (dst, out + q + 3 * s, y3);
            }
        }
    }

    // Radix-4 stage whose stride (Chunk) is narrower than a vector: vectorised over consecutive
    // elements of several groups, twiddles expanded per element, outputs regrouped on the store.
    template <int Chunk, bool In>
    static void radix4Narrow (const ostf::fft::FastPlan& plan, const ostf::fft::FastStage& stage,
                              const Source& src, const Sink& dst)
    {
        const int quarter = plan.half / 4;
        const int count = stage.twiddleLength;
        const float* tw = plan.twiddles + stage.twiddleOffset;
        for (int e = 0; e < quarter; e += width)
        {
            Cx y0, y1, y2, y3;
            butterfly (load<In> (src, e), load<In> (src, e + quarter), load<In> (src, e + 2 * quarter),
                       load<In> (src, e + 3 * quarter), y0, y1, y2, y3);
            y1 = mul (y1, Ops::load (tw + e), Ops::load (tw + count + e));
            y2 = mul (y2, Ops::load (tw + 2 * count + e), Ops::load (tw + 3 * count + e));
            y3 = mul (y3, Ops::load (tw + 4 * count + e), Ops::load (tw + 5 * count + e));
            Ops::template storeTransposed<Chunk> (dst.re + 4 * e, y0.re, y1.re, y2.re, y3.re);
            Ops::template storeTransposed<Chunk> (dst.im + 4 * e, y0.im, y1.im, y2.im, y3.im);
        }
    }

    template <bool In, bool Out>
    static void radix2 (const ostf::fft::FastPlan& plan, const Source& src, const Sink& dst)
    {
        const int s = plan.half / 2;
        for (int q = 0; q < s; q += width)
        {
            const Cx a = load<In> (src, q);
            const Cx b = load<In> (src, q + s);
            store<Out> (dst, q, add (a, b));
            store<Out> (dst, q + s, sub (a, b));
        }
    }

    template <bool In, bool Out>
    static void runStage (const ostf::fft::FastPlan& plan, const ostf::fft::FastStage& stage,
                          const Source& src, const Sink& dst)
    {
        if (stage.radix == 2)
            radix2<In, Out> (plan, src, dst);
        else if (stage.stride >= width)
            radix4Wide<In, Out> (plan, stage, src, dst);
        else if constexpr (!Out) // narrow stages are never last (see buildFastPlan)
        {
            if (stage.stride == 1)
                radix4Narrow<1, In> (plan, stage, src, dst);
            else
                radix4Narrow<4, In> (plan, stage, src, dst);
        }
    }

    // Complex transform of plan.half values, natural order in and out. Returns the sink used
    // last (when the caller's last sink is split, the result lies in one of the plan buffers).
    static Sink transform (const ostf::fft::FastPlan& plan, const Source& first, const Sink& last)
    {
        Source src = first;
        Sink dst{};
        for (int i = 0; i < plan.numStages; ++i)
        {
            const bool isLast = i == plan.numStages - 1;
            if (isLast && last.interleavedSwapped != nullptr)
                dst = last;
            else
            {
                float* target = src.re == plan.bufferA ? plan.bufferB : plan.bufferA;
                dst = {target, target + plan.half, nullptr};
            }
            const ostf::fft::FastStage& stage = plan.stages[i];
            const bool in = src.interleaved != nullptr;
            const bool out = dst.interleavedSwapped != nullptr;
            if (in && out)
                runStage<true, true> (plan, stage, src, dst);
            else if (in)
                runStage<true, false> (plan, stage, src, dst);
            else if (out)
                runStage<false, true> (plan, stage, src, dst);
            else
                runStage<false, false> (plan, stage, src, dst);
            src = {dst.re, dst.im, nullptr};
        }
        return dst;
    }

    // Turns the half-length spectrum Z of the sample pairs into the packed spectrum, bins
    // k and M-k together, for k in [begin, end); returns where it stopped (whole vectors only).
    // packBins mirrors it; the two stay apart, each in its own operation order, for bit-exact output.
    static int unpackBins (const ostf::fft::FastPlan& plan, const float* zr, const float* zi, float* out,
                           int begin, int end)
    {
        const int m = plan.half;
        const V half = Ops::set1 (0.5f);
        int k = begin;
        for (; k + width <= end; k += width)
        {
            const int mirror = m - k - width + 1;
            const V kr = Ops::load (zr + k);
            const V ki = Ops::load (zi + k);
            const V mr = Ops::reverse (Ops::load (zr + mirror));
            const V mi = Ops::reverse (Ops::load (zi + mirror));
            // Even part E = (Z[k] + conj Z[M-k]) / 2, odd part O = (Z[k] - conj Z[M-k]) / 2i.
            const V er = Ops::mul (half, Ops::add (kr, mr));
            const V ei = Ops::mul (half, Ops::sub (ki, mi));
            const V orr = Ops::mul (half, Ops::add (ki, mi));
            const V oi = Ops::mul (half, Ops::sub (mr, kr));
            const V wr = Ops::load (plan.postRe + k);
            const V wi = Ops::load (plan.postIm + k);
            const V tr = Ops::sub (Ops::mul (wr, orr), Ops::mul (wi, oi));
            const V ti = Ops::add (Ops::mul (wr, oi), Ops::mul (wi, orr));
            // X[k] = E + W^k O, X[M-k] = conj(E - W^k O)
            Ops::storeInterleave (out + 2 * k, Ops::add (er, tr), Ops::add (ei, ti));
            Ops::storeInterleave (out + 2 * mirror, Ops::reverse (Ops::sub (er, tr)),
                                  Ops::reverse (Ops::sub (ti, ei)));
        }
        return k;
    }

    // The exact inverse of unpackBins, times two, written with real and imaginary parts
    // exchanged for the stages that follow. A mirror of unpackBins kept apart for bit-exact output.
    static int packBins (const ostf::fft::FastPlan& plan, const float* in, float* zr, float* zi, int begin,
                         int end)
    {
        const int m = plan.half;
        int k = begin;
        for (; k + width <= end; k += width)
        {
            const int mirror = m - k - width + 1;
            V xr, xi, mr, mi;
            Ops::loadDeinterleave (in + 2 * k, xr, xi);
            Ops::loadDeinterleave (in + 2 * mirror, mr, mi);
            mr = Ops::reverse (mr);
            mi = Ops::reverse (mi);
            // A = X[k] + conj X[M-k], B = X[k] - conj X[M-k], C = i W^-k B
            const V ar = Ops::add (xr, mr);
            const V ai = Ops::sub (xi, mi);
            const V br = Ops::sub (xr, mr);
            const V bi = Ops::add (xi, mi);
            const V wr = Ops::load (plan.postRe + k);
            const V wi = Ops::load (plan.postIm + k);
            const V cr = Ops::sub (Ops::mul (wi, br), Ops::mul (wr, bi));
            const V ci = Ops::add (Ops::mul (wr, br), Ops::mul (wi, bi));
            // Z[k] = A + C, Z[M-k] = conj(A - C); stored exchanged.
            Ops::store (zi + k, Ops::add (ar, cr));
            Ops::store (zr + k, Ops::add (ai, ci));
            Ops::store (zi + mirror, Ops::reverse (Ops::sub (ar, cr)));
            Ops::store (zr + mirror, Ops::reverse (Ops::sub (ci, ai)));
        }
        return k;
    }

    static void forward (const ostf::fft::FastPlan& plan, float* spectrum, const float* input)
    {
        const Sink result = transform (plan, Source{nullptr, nullptr, input}, Sink{});
        const float* zr = result.re;
        const float* zi = result.im;
        const int quarterBins = plan.half / 2;
        const float dcRe = zr[0];
        const float dcIm = zi[0];
        int k = unpackBins (plan, zr, zi, spectrum, 1, quarterBins);
        Passes<ScalarOps>::unpackBins (plan, zr, zi, spectrum, k, quarterBins);
        spectrum[0] = dcRe + dcIm;
        spectrum[1] = dcRe - dcIm;
        spectrum[2 * quarterBins] = zr[quarterBins];
        spectrum[2 * quarterBins + 1] = -zi[quarterBins];
    }

    static void inverse (const ostf::fft::FastPlan& plan, float* output, const float* spectrum)
    {
        const int m = plan.half;
        const int quarterBins = m / 2;
        float* zr = plan.bufferA;
        float* zi = plan.bufferA + m;
        const float dc = spectrum[0];
        const float nyquist = spectrum[1];
        const float middleRe = spectrum[2 * quarterBins];
        const float middleIm = spectrum[2 * quarterBins + 1];
        int k = packBins (plan, spectrum, zr, zi, 1, quarterBins);
        Passes<ScalarOps>::packBins (plan, spectrum, zr, zi, k, quarterBins);
        zi[0] = dc + nyquist;
        zr[0] = dc - nyquist;
        zi[quarterBins] = 2.0f * middleRe;
        zr[quarterBins] = -2.0f * middleIm;
        transform (plan, Source{zr, zi, nullptr}, Sink{nullptr, nullptr, output});
    }
};

template <class Ops> void runForward (const ostf::fft::FastPlan& plan, float* spectrum, const float* input)
{
    if (plan.width == Ops::width)
        Passes<Ops>::forward (plan, spectrum, input);
    else
        Passes<ScalarOps>::forward (plan, spectrum, input);
}

template <class Ops> void runInverse (const ostf::fft::FastPlan& plan, float* output, const float* spectrum)
{
    if (plan.width == Ops::width)
        Passes<Ops>::inverse (plan, output, spectrum);
    else
        Passes<ScalarOps>::inverse (plan, output, spectrum);
}
} // namespace
