#pragma once

#include <dsp/effects/ParametricEqIf.h>

#include <memory>

namespace oParamEQ
{
class CParametricEq : public CParametricEqIf
{
public:
    static constexpr int kNoiseTableSize = 512;

    CParametricEq (float sampleRate, int channels);
    virtual ~CParametricEq();

    CParametricEq (const CParametricEq&) = delete;
    CParametricEq& operator= (const CParametricEq&) = delete;

    int process (const float* const* input, float* const* output, int frames) override;
    int setFilterType (int type) override;
    int getFilterType() const override { return m_filterType; }
    int setParameter (int index, float value) override;
    float getParameter (int index) const override;
    float getMagnitudeResponse (float frequency) override;
    int setDenormalNoise (bool on) override;
    bool isDenormalNoiseOn() const override { return m_denormalNoise; }
    int setBypass (bool bypass) override;
    bool isBypassed() const override { return m_bypass; }
    int reset() override;

    // The section in use, designing it first when stale: y = b0·x + b1·x1 + b2·x2 − a1·y1 − a2·y2.
    struct Coefficients
    {
        float b0, b1, b2, a1, a2;
    };
    Coefficients getCoefficients();

    const float* getNoiseTable() const { return m_noise.get(); }

private:
    void designIfStale();

    float m_sampleRate;
    int m_channels;
    float m_frequency = 1000.0f;
    float m_q = 1.0f;
    float m_gainDb = 0.0f;
    float m_b0 = 0.0f, m_b1 = 0.0f, m_b2 = 0.0f;
    // Feedback coefficients stored negated so the per-sample loop only adds.
    float m_negA1 = 0.0f, m_negA2 = 0.0f;
    std::unique_ptr<float[]> m_states; // s1, s2 per channel (transposed direct form II)
    std::unique_ptr<float[]> m_noise;
    bool m_stale = true;
    bool m_denormalNoise = true;
    bool m_bypass = false;
    int m_filterType = LowPass2;
};
} // namespace oParamEQ
