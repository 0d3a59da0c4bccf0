#pragma once

#include <dsp/framework/Optional.h>
#include <dsp/framework/ReferenceWrapper.h>

#include <string>
#include <vector>

namespace ostrel
{

/** Names the channels of a multichannel signal. Layouts are immutable, live for the whole run and are
    compared by identity: equal contents at different addresses are different layouts. */
class MultiChannelLayout
{
public:
    struct ChannelInfo
    {
        std::string name;
        std::string shortName;
    };

    /** Generic layout "<n>-channel" with the channels "Channel 1" … "Channel n" (short names "1" … "n").
        Throws InvalidArgument for n <= 0. */
    explicit MultiChannelLayout (int numChannels);
    MultiChannelLayout (const std::string& name, const std::vector<ChannelInfo>& channels);
    /** The layout "empty" without channels. */
    MultiChannelLayout();
    MultiChannelLayout (const MultiChannelLayout&) = default;
    MultiChannelLayout& operator= (const MultiChannelLayout&) = default;
    virtual ~MultiChannelLayout();

    const std::string& getName() const { return name; }
    int getNumChannels() const { return static_cast<int> (channels.size()); }
    bool isGeneric() const { return generic; }

    /** These throw InvalidArgument "invalid channelIndex" outside 0 … getNumChannels() - 1. */
    const ChannelInfo& getChannelInfo (int channelIndex) const;
    const std::string& getChannelName (int channelIndex) const;
    const std::string& getChannelShortName (int channelIndex) const;

    bool operator== (const MultiChannelLayout& other) const { return this == &other; }
    bool operator!= (const MultiChannelLayout& other) const { return this != &other; }

    /** The process-wide generic layout for a channel count; the same object for every call with the same
        count, from any thread. Throws InvalidArgument for 0. */
    static const MultiChannelLayout& getGenericLayout (unsigned int numChannels);

    static const MultiChannelLayout Empty;

protected:
    void checkChannelIndex (int channelIndex) const;

private:
    std::string name;
    std::vector<ChannelInfo> channels;
    bool generic = false;
};

/** A layout with named speaker channels and their directions. */
class SurroundChannelLayout : public MultiChannelLayout
{
public:
    /** Direction in degrees: negative azimuth is left of centre, 0 is front centre. */
    struct SpeakerPosition
    {
        float azimuth = 0.0f;
        float elevation = 0.0f;

        bool operator== (const SpeakerPosition& other) const
        {
            return azimuth == other.azimuth && elevation == other.elevation;
        }
        bool operator!= (const SpeakerPosition& other) const { return !(*this == other); }
    };

    using Position = optional<SpeakerPosition>;

    /** A custom layout; positions holds one entry per channel (absent for a channel without direction). */
    SurroundChannelLayout (const std::string& name, const std::vector<ChannelInfo>& channels,
                           const std::vector<Position>& positions);
    SurroundChannelLayout (const std::string& name, const std::vector<ChannelInfo>& channels,
                           const std::vector<Position>& positions, bool custom);
    SurroundChannelLayout (const SurroundChannelLayout&) = default;
    SurroundChannelLayout& operator= (const SurroundChannelLayout&) = default;
    ~SurroundChannelLayout() override;

    /** Throws InvalidArgument "invalid channelIndex" outside 0 … getNumChannels() - 1. */
    const Position& getChannelPosition (int channelIndex) const;
    bool isCustom() const { return custom; }

    static const SurroundChannelLayout EmptySurround;
    static const SurroundChannelLayout Mono;
    static const SurroundChannelLayout Stereo;
    static const SurroundChannelLayout LCR;
    static const SurroundChannelLayout Surround50;
    static const SurroundChannelLayout Surround51;

private:
    std::vector<Position> positions;
    bool custom = true;
};

/** The value type of "channelLayout" parameters. */
using ChannelLayoutReference = ReferenceWrapper<const MultiChannelLayout>;

} // namespace ostrel
