/*
 * Gathers a song's artist, title, album and cover from its tags, the reader's metadata values, the
 * file name and the pictures beside it. readFileMetadata takes the texts from TagLib first and
 * turns to the reader and the file name when the title is empty. For the cover it calls
 * readCoverArt, which prefers a picture file chosen by findCoverArtFile and falls back to
 * embeddedCover. Both ways are bound by ReadingDoor::maxCoverBytes, and a cover left out for its
 * size is logged.
 */
#include "AudioFormatReaderFactory.h"

#include <model/ReadingDoor.h>

#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>

#include <functional>

namespace ostrel::Vendrall
{
namespace
{
constexpr int frontCoverType = 3; // the picture type "front cover" of ID3v2 and FLAC

// TagLib keeps ownership of the UTF-8 buffer behind toCString, so the text is copied into the JUCE
// string at once.
juce::String fromTagLib (const TagLib::String& text)
{
    return juce::String::fromUTF8 (text.toCString (true));
}

juce::MemoryBlock fromTagLib (const TagLib::ByteVector& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

TagLib::FileRef openTags (const juce::File& file)
{
    // TagLib takes the path as UTF-8 bytes on this platform.
    return TagLib::FileRef (file.getFullPathName().toRawUTF8(), true, TagLib::AudioProperties::Average);
}

juce::MemoryBlock embeddedCover (const juce::File& file)
{
    // ref owns the TagLib file. The tags, frames and pictures below point into it, so each branch
    // copies the bytes out before ref goes out of scope.
    auto ref = openTags (file);
    auto* tagFile = ref.file();
    if (tagFile == nullptr)
        return {};

    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*> (tagFile))
    {
        // With false no tag is created, so a file without ID3v2 gives null here.
        auto* id3 = mpeg->ID3v2Tag (false);
        if (id3 == nullptr || !id3->frameListMap().contains ("APIC"))
            return {};
        const auto& frames = id3->frameListMap()["APIC"];
        // The first front cover wins; without one the last frame is taken. Back cover, then artist
        // picture gives the artist picture. The casts are needed because the list holds base class
        // pointers.
        for (auto* frame : frames)
            if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*> (frame))
                if (picture->type() == frontCoverType)
                    return fromTagLib (picture->picture());
        if (!frames.isEmpty())
            if (auto* last = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*> (frames.back()))
                return fromTagLib (last->picture());
        return {};
    }

    if (auto* flac = dynamic_cast<TagLib::FLAC::File*> (tagFile))
    {
        const auto pictures = flac->pictureList();
        TagLib::FLAC::Picture* chosen = nullptr;
        // There is no break, so the last front cover wins, unlike in the MP3 branch; the fallback
        // is the first picture.
        for (auto* picture : pictures)
            if (picture->type() == TagLib::FLAC::Picture::FrontCover)
                chosen = picture;
        if (chosen == nullptr && !pictures.isEmpty())
            chosen = pictures.front();
        return chosen != nullptr ? fromTagLib (chosen->data()) : juce::MemoryBlock();
    }

    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*> (tagFile))
    {
        auto* tag = mp4->tag();
        if (tag == nullptr || !tag->contains ("covr"))
            return {};
        const auto covers = tag->item ("covr").toCoverArtList();
        return covers.isEmpty() ? juce::MemoryBlock() : fromTagLib (covers.front().data());
    }

    if (auto* asf = dynamic_cast<TagLib::ASF::File*> (tagFile))
    {
        auto* tag = asf->tag();
        if (tag == nullptr)
            return {};
        juce::MemoryBlock cover;
        const auto& attributes = tag->attributeListMap();
        // The break leaves only the list of one key. Within a key the first valid picture counts,
        // and across keys the last one in the map's order that has a picture: with pictures under
        // keys A and B, the first of B is returned.
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            for (const auto& attribute : it->second)
            {
                const auto picture = attribute.toPicture();
                if (picture.isValid())
                {
                    cover = fromTagLib (picture.picture());
                    break; // the next key may replace it
                }
            }
        return cover;
    }

    return {};
}
} // namespace

juce::File findCoverArtFile (const juce::File& file)
{
    // "*.jpg" in any case, as on the platform the names come from.
    juce::Array<juce::File> pictures;
    for (const auto& entry :
         juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
        if (entry.getFile().getFileExtension().equalsIgnoreCase (".jpg"))
            pictures.add (entry.getFile());

    using Rule = std::function<bool (const juce::String&)>;
    // Tried in this order against names already in lower case, so the patterns must be lower case
    // too. A plain "albumart" without "large" or "small" meets none of them.
    const Rule rules[] = {
        [] (const juce::String& n) { return n.contains ("folder"); },
        [] (const juce::String& n) { return n.contains ("albumart") && n.contains ("large"); },
        [] (const juce::String& n) { return n.contains ("front"); },
        [] (const juce::String& n) { return n.contains ("albumart") && n.contains ("small"); },
    };
    // Rules outside, pictures inside: a better rule beats the directory order, which decides only
    // between pictures meeting the same rule.
    for (const auto& rule : rules)
        for (const auto& picture : pictures)
            if (rule (picture.getFileNameWithoutExtension().toLowerCase()))
                return picture;
    return {};
}

juce::MemoryBlock readCoverArt (const juce::File& file)
{
    // An empty File, the answer when no name fits, does not exist as a file and leads straight to
    // the tags. So does a candidate that cannot be read, after its reason is logged.
    const auto candidate = findCoverArtFile (file);
    if (candidate.existsAsFile())
    {
        juce::String whyNot;
        if (auto bytes = ReadingDoor::readFile (candidate, ReadingDoor::maxCoverBytes, &whyNot))
            return std::move (*bytes);
        juce::Logger::writeToLog ("The cover " + candidate.getFullPathName() + " is left out: " + whyNot);
    }
    // The project keeps no larger cover than its reading takes back.
    auto cover = embeddedCover (file);
    // A cover of exactly maxCoverBytes is kept; one byte more and the whole cover is dropped, not
    // cut.
    if (cover.getSize() > ReadingDoor::maxCoverBytes)
    {
        juce::Logger::writeToLog ("The cover in the tags of " + file.getFullPathName() +
                                  " is left out: it is larger than " +
                                  juce::File::descriptionOfSizeInBytes (ReadingDoor::maxCoverBytes));
        return {};
    }
    return cover;
}

AudioFormatReaderFactory::FileMetadata readFileMetadata (const juce::File& file,
                                                         const juce::AudioFormatReader& reader)
{
    AudioFormatReaderFactory::FileMetadata metadata;
    {
        // The inner block closes this TagLib file before readCoverArt may open the same song again
        // for its cover.
        auto ref = openTags (file);
        if (!ref.isNull() && ref.tag() != nullptr)
        {
            metadata.artist = fromTagLib (ref.tag()->artist()).trim();
            metadata.title = fromTagLib (ref.tag()->title()).trim();
            metadata.album = fromTagLib (ref.tag()->album()).trim();
        }
    }

    // The title decides for both texts: when it is empty the artist is replaced as well, by an
    // empty text if there is no "IART". The album stays as the tags gave it.
    if (metadata.title.isEmpty())
    {
        const auto& values = reader.metadataValues;
        metadata.title =
            (values.containsKey ("INAM") ? values["INAM"] : file.getFileNameWithoutExtension()).trim();
        metadata.artist = values["IART"].trim();
    }

    metadata.coverArt = readCoverArt (file);
    return metadata;
}

} // namespace ostrel::Vendrall
