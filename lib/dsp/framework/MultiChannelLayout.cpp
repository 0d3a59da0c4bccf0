/*
 * Describes channel layouts: a name and a short name for each channel and, for surround layouts, a
 * position as well. Generic layouts with numbered channels are built on first request and then
 * shared by reference from a registry guarded by a mutex. The fixed layouts are constants built
 * from the speaker positions defined above them, and that order must stay, because objects in one
 * source file are initialised from top to bottom. Initialisers of globals in other source files
 * cannot count on these constants being ready.
 */
#include <dsp/framework/MultiChannelLayout.h>

#include <dsp/framework/AlgorithmExceptions.h>

#include <map>
#include <memory>
#include <mutex>

namespace ostrel
{

namespace
{
// Numbers the channels from 1 although indices start at 0, so index 0 is "Channel 1" with the
// short name "1".
std::vector<MultiChannelLayout::ChannelInfo> makeGenericChannels (int numChannels)
{
    std::vector<MultiChannelLayout::ChannelInfo> channels;
    for (int i = 1; i <= numChannels; ++i)
        channels.push_back ({"Channel " + std::to_string (i), std::to_string (i)});
    return channels;
}
} // namespace

MultiChannelLayout::MultiChannelLayout (int numChannels)
{
    // A layout without channels comes from the default constructor instead.
    if (numChannels <= 0)
        throw AlgorithmExceptions::InvalidArgument (this, "numChannels must be greater than 0");
    name = std::to_string (numChannels) + "-channel";
    channels = makeGenericChannels (numChannels);
    generic = true;
}

MultiChannelLayout::MultiChannelLayout (const std::string& layoutName,
                                        const std::vector<ChannelInfo>& channelList)
    : name (layoutName), channels (channelList)
{
}

// Has no channels, so checkChannelIndex refuses any index.
MultiChannelLayout::MultiChannelLayout() : name ("empty") {}

MultiChannelLayout::~MultiChannelLayout() = default;

// Must run before an index is cast to std::size_t, where a negative value would turn into a huge
// one.
void MultiChannelLayout::checkChannelIndex (int channelIndex) const
{
    if (channelIndex < 0 || channelIndex >= getNumChannels())
        throw AlgorithmExceptions::InvalidArgument (this, "invalid channelIndex");
}

// The reference points into this layout's own list, so it must not outlive the layout.
const MultiChannelLayout::ChannelInfo& MultiChannelLayout::getChannelInfo (int channelIndex) const
{
    checkChannelIndex (channelIndex);
    return channels[static_cast<std::size_t> (channelIndex)];
}

const std::string& MultiChannelLayout::getChannelName (int channelIndex) const
{
    return getChannelInfo (channelIndex).name;
}

const std::string& MultiChannelLayout::getChannelShortName (int channelIndex) const
{
    return getChannelInfo (channelIndex).shortName;
}

const MultiChannelLayout& MultiChannelLayout::getGenericLayout (unsigned int numChannels)
{
    // Passes nullptr because a static function has no instance to name.
    if (numChannels == 0)
        throw AlgorithmExceptions::InvalidArgument (nullptr, "numChannels must be greater than 0");

    // Analysis jobs prepare nodes concurrently, so lookups and insertions are serialised. Entries are never
    // replaced or removed, so a returned reference stays valid until exit.
    static std::mutex registryLock;
    static std::map<unsigned int, std::unique_ptr<MultiChannelLayout>> registry;

    // Held while the layout is built as well, so two threads that ask for the same new count get
    // the same object.
    const std::lock_guard<std::mutex> lock (registryLock);
    auto found = registry.find (numChannels);
    if (found == registry.end())
    {
        // A count beyond INT_MAX wraps to a negative int, which the constructor rejects.
        auto layout = std::make_unique<MultiChannelLayout> (static_cast<int> (numChannels));
        // Inserted only when complete: if the constructor throws, the registry has no entry for
        // that count and the lock is released.
        found = registry.emplace (numChannels, std::move (layout)).first;
    }
    return *found->second;
}

const MultiChannelLayout MultiChannelLayout::Empty;

// Marks the layout as custom; the constants below pass false through the other constructor.
SurroundChannelLayout::SurroundChannelLayout (const std::string& layoutName,
                                              const std::vector<ChannelInfo>& channelList,
                                              const std::vector<Position>& positionList)
    : SurroundChannelLayout (layoutName, channelList, positionList, true)
{
}

// Expects one position per channel in the same order. The lists are not compared here, and
// getChannelPosition tests its index against the channel count alone.
SurroundChannelLayout::SurroundChannelLayout (const std::string& layoutName,
                                              const std::vector<ChannelInfo>& channelList,
                                              const std::vector<Position>& positionList, bool isCustomLayout)
    : MultiChannelLayout (layoutName, channelList), positions (positionList), custom (isCustomLayout)
{
}

SurroundChannelLayout::~SurroundChannelLayout() = default;

const SurroundChannelLayout::Position& SurroundChannelLayout::getChannelPosition (int channelIndex) const
{
    checkChannelIndex (channelIndex);
    return positions[static_cast<std::size_t> (channelIndex)];
}

namespace
{
using Position = SurroundChannelLayout::Position;
using SpeakerPosition = SurroundChannelLayout::SpeakerPosition;

// Speaker directions in degrees (azimuth, elevation).
const Position left = SpeakerPosition{-30.0f, 0.0f};
// Negative azimuths lie to the left, so each left and right pair differs only in sign.
const Position right = SpeakerPosition{30.0f, 0.0f};
const Position centre = SpeakerPosition{0.0f, 0.0f};
const Position leftSurround = SpeakerPosition{-110.0f, 0.0f};
const Position rightSurround = SpeakerPosition{110.0f, 0.0f};
// Fills the place of a channel without a direction, so that later positions keep the index of
// their channel.
const Position noDirection;
} // namespace

const SurroundChannelLayout SurroundChannelLayout::EmptySurround ("Empty", {}, {}, false);
const SurroundChannelLayout SurroundChannelLayout::Mono ("Mono", {{"Center", "C"}}, {centre}, false);
const SurroundChannelLayout SurroundChannelLayout::Stereo ("Stereo", {{"Left", "L"}, {"Right", "R"}},
                                                           {left, right}, false);
// The centre sits between left and right at index 1, whereas 5.0 and 5.1 have it at index 2.
const SurroundChannelLayout SurroundChannelLayout::LCR ("LCR",
                                                        {{"Left", "L"}, {"Center", "C"}, {"Right", "R"}},
                                                        {left, centre, right}, false);
const SurroundChannelLayout SurroundChannelLayout::Surround50 (
    "5.0",
    {{"Left", "L"}, {"Right", "R"}, {"Center", "C"}, {"Left surround", "Ls"}, {"Right surround", "Rs"}},
    {left, right, centre, leftSurround, rightSurround}, false);
// The low frequency channel at index 3 moves the surrounds to 4 and 5, where 5.0 has them at 3 and
// 4. Code that uses fixed indices cannot treat the two alike.
const SurroundChannelLayout SurroundChannelLayout::Surround51 ("5.1",
                                                               {{"Left", "L"},
                                                                {"Right", "R"},
                                                                {"Center", "C"},
                                                                {"Low frequency effects", "LFE"},
                                                                {"Left surround", "Ls"},
                                                                {"Right surround", "Rs"}},
                                                               {left, right, centre, noDirection,
                                                                leftSurround, rightSurround},
                                                               false);

} // namespace ostrel
