#pragma once

#include <Vendrall/Model/PropertyTypes.h>
#include <model/ModelObject.h>

namespace ostrel::Vendrall::Model
{

/** The song's tags: the document's "METADATA" child. */
class FileMetadata : public ModelObject
{
public:
    FileMetadata (juce::ValueTree tree, juce::UndoManager* undo);

    /** A read-only value: the artist, followed by " - " and the album when the album is not empty. It
        follows both properties as they change. */
    juce::Value createArtistAndAlbumValue();

    /** Back to the defaults (each key removed through the undo manager). */
    void reset();

    ModelProperty<juce::String> trackName;
    ModelProperty<juce::String> artist;
    ModelProperty<juce::String> album;
    ModelProperty<juce::MemoryBlock> coverArt;
};

} // namespace ostrel::Vendrall::Model
