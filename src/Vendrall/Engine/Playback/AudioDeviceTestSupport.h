#pragma once

// A device type for tests whose devices run their callback only when the test asks, so the audio the
// device manager mixes can be read block by block, and whose devices fail like real ones do when an
// input and an output cannot run together.

#include <dsp/vector/testing/TestSignals.h>

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <set>
#include <utility>

namespace ostrel::Vendrall::testing
{

/** What both fake devices share: the fixed answers, the open state and the callback, set under a lock. */
class FakeAudioDeviceBase : public juce::AudioIODevice
{
public:
    static constexpr int blockSize = 512;

    juce::Array<int> getAvailableBufferSizes() override { return {blockSize}; }
    int getDefaultBufferSize() override { return blockSize; }
    bool isOpen() override { return isOpenFlag; }

    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);
        const juce::ScopedLock sl (lock);
        callback = newCallback;
    }

    void stop() override
    {
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (lock);
            std::swap (old, callback);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }

    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

protected:
    FakeAudioDeviceBase (const juce::String& name, const juce::String& typeName, double rate)
        : juce::AudioIODevice (name, typeName), sampleRate (rate)
    {
    }

    void markOpen (const juce::BigInteger& inputs, const juce::BigInteger& outputs)
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        isOpenFlag = true;
    }

    const double sampleRate;
    juce::BigInteger activeInputs, activeOutputs;
    bool isOpenFlag = false;
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeAudioDevice final : public FakeAudioDeviceBase
{
public:
    FakeAudioDevice (const juce::String& typeName, const juce::String& outputName,
                     const juce::String& inputName, double rate, bool canRun)
        : FakeAudioDeviceBase (outputName.isNotEmpty() ? outputName : inputName, typeName, rate),
          input (inputName), workable (canRun)
    {
    }

    ~FakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override
    {
        return input.isEmpty() ? juce::StringArray() : juce::StringArray ("In");
    }
    juce::Array<double> getAvailableSampleRates() override
    {
        return workable ? juce::Array<double> (sampleRate) : juce::Array<double>();
    }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        if (!workable)
            return "The input and output devices don't share a common sample rate!";
        markOpen (inputs, outputs);
        return {};
    }

    void close() override
    {
        stop();
        isOpenFlag = false;
    }

    /** Runs one callback, as the audio thread would, and returns the stereo block it produced. */
    juce::AudioBuffer<float> pump()
    {
        juce::AudioBuffer<float> out (2, blockSize);
        juce::AudioBuffer<float> in (1, blockSize);
        out.clear();
        in.clear();
        const juce::ScopedLock sl (lock);
        if (callback != nullptr)
        {
            const float* inputs[] = {in.getReadPointer (0)};
            callback->audioDeviceIOCallbackWithContext (inputs, input.isEmpty() ? 0 : 1,
                                                        out.getArrayOfWritePointers(), 2, blockSize, {});
        }
        return out;
    }

    const juce::String input;

private:
    const bool workable;
};

/**
    A device type with named inputs and outputs. A pairing listed as unworkable opens with the
    sample-rate error and reports no sample rates; the default devices can be moved, which tells the
    device manager that the device list changed, as a system would.
*/
class FakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType (const juce::String& name, juce::StringArray outputNames,
                         juce::StringArray inputNames, double rate = 44100.0)
        : juce::AudioIODeviceType (name), outputs (std::move (outputNames)), inputs (std::move (inputNames)),
          sampleRate (rate)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? inputs : outputs;
    }
    int getDefaultDeviceIndex (bool forInput) const override
    {
        return forInput ? defaultInput : defaultOutput;
    }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        if (device == nullptr)
            return -1;
        return asInput ? inputs.indexOf (static_cast<FakeAudioDevice*> (device)->input)
                       : outputs.indexOf (device->getName());
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        ++devicesCreated;
        const bool canRun = unworkable.count ({outputName, inputName}) == 0;
        return new FakeAudioDevice (getTypeName(), outputName, inputName, sampleRate, canRun);
    }

    void setDefaults (int outputIndex, int inputIndex)
    {
        defaultOutput = outputIndex;
        defaultInput = inputIndex;
        callDeviceChangeListeners();
    }

    std::set<std::pair<juce::String, juce::String>> unworkable;
    int devicesCreated = 0;

private:
    const juce::StringArray outputs, inputs;
    const double sampleRate;
    int defaultOutput = 0, defaultInput = 0;
};

/**
    A device whose own thread runs the callback at the pace of real time, as a sound card's would. Its
    input is a sine of inputLevel at inputFrequency; it keeps the largest output sample since the test
    last asked and counts the callbacks.
*/
class ThreadedFakeAudioDevice final : public FakeAudioDeviceBase, private juce::Thread
{
public:
    static constexpr double inputLevel = 0.25;
    static constexpr double inputFrequency = 1000.0;

    ThreadedFakeAudioDevice (const juce::String& typeName, const juce::String& name, double rate)
        : FakeAudioDeviceBase (name, typeName, rate), juce::Thread ("Fake audio device")
    {
    }

    ~ThreadedFakeAudioDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return {"Left", "Right"}; }
    juce::StringArray getInputChannelNames() override { return {"In Left", "In Right"}; }
    juce::Array<double> getAvailableSampleRates() override { return {sampleRate}; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double, int) override
    {
        markOpen (inputs, outputs);
        startThread();
        return {};
    }

    void close() override
    {
        stop();
        // Without the callback the thread only checks its exit flag and waits out the block, and the stop
        // wakes it: no time-out, after which the framework would kill it.
        stopThread (-1);
        isOpenFlag = false;
    }

    /** The largest output magnitude since the last call. */
    float takeOutputPeak() { return outputPeak.exchange (0.0f); }
    int getNumCallbacks() const { return callbacks.load(); }

    /** Waits (without running the message loop) until the thread has run this many more callbacks. */
    bool waitForCallbacks (int count, int timeoutMs = 5000)
    {
        const int target = callbacks.load() + count;
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        while (callbacks.load() < target)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            juce::Thread::sleep (1);
        }
        return true;
    }

private:
    void run() override
    {
        juce::AudioBuffer<float> out (2, blockSize), in (2, blockSize);
        const double blockMs = 1000.0 * blockSize / sampleRate;
        double next = juce::Time::getMillisecondCounterHiRes();
        long long frame = 0;
        while (!threadShouldExit())
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto x = static_cast<float> (ostftest::Tone()
                                                       .hz (inputFrequency)
                                                       .rate (sampleRate)
                                                       .gain (inputLevel)
                                                       .valueAt (static_cast<double> (frame + i)));
                in.setSample (0, i, x);
                in.setSample (1, i, x);
            }
            frame += blockSize;
            out.clear();
            {
                const juce::ScopedLock sl (lock);
                if (callback != nullptr)
                {
                    callback->audioDeviceIOCallbackWithContext (
                        in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2, blockSize, {});
                    float peak =
                        std::max (out.getMagnitude (0, 0, blockSize), out.getMagnitude (1, 0, blockSize));
                    float seen = outputPeak.load();
                    while (peak > seen && !outputPeak.compare_exchange_weak (seen, peak))
                    {
                    }
                    ++callbacks;
                }
            }
            next += blockMs;
            const double wait = next - juce::Time::getMillisecondCounterHiRes();
            if (wait > 0.0)
                juce::Thread::wait (static_cast<int> (wait));
        }
    }

    std::atomic<float> outputPeak{0.0f};
    std::atomic<int> callbacks{0};
};

/** One output with a stereo input, run by a ThreadedFakeAudioDevice. */
class ThreadedFakeAudioDeviceType final : public juce::AudioIODeviceType
{
public:
    explicit ThreadedFakeAudioDeviceType (double rate = 44100.0)
        : juce::AudioIODeviceType ("Threaded fake"), sampleRate (rate)
    {
    }

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return {"Fake"}; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override
    {
        return device != nullptr ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override
    {
        return new ThreadedFakeAudioDevice (getTypeName(), "Fake", sampleRate);
    }

private:
    const double sampleRate;
};

} // namespace ostrel::Vendrall::testing
