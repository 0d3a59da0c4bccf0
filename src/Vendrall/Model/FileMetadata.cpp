/*
 * Binds the tag properties of a metadata tree to typed members and joins artist and album into one
 * display value. The value's source listens to both properties, passes on a change of either at
 * once and builds the text anew on each read.
 */
#include <Vendrall/Model/FileMetadata.h>

namespace ostrel::Vendrall::Model
{
namespace
{
/** Observes "artist" and "album" and offers their joined text; setting it does nothing. */
class ArtistAndAlbumSource : public juce::Value::ValueSource, private ModelPropertyListener
{
public:
    ArtistAndAlbumSource (ModelProperty<juce::String>& artistToUse, ModelProperty<juce::String>& albumToUse)
        : artist (artistToUse), album (albumToUse)
    {
        listenTo (artist);
        listenTo (album);
    }

    juce::var getValue() const override
    {
        const auto albumText = album.get();
        return albumText.isEmpty() ? artist.get() : artist.get() + " - " + albumText;
    }

    void setValue (const juce::var&) override {}

private:
    void propertyChanged (const ModelPropertySpec&) override { sendChangeMessage (true); }

    ModelProperty<juce::String>& artist;
    ModelProperty<juce::String>& album;
};
} // namespace

// The base takes the tree first; the members then use the base's tree, since the parameter has
// been moved from.
FileMetadata::FileMetadata (juce::ValueTree treeToUse, juce::UndoManager* undo)
    : ModelObject (std::move (treeToUse), undo), trackName (tree, "trackName", undoManager),
      artist (tree, "artist", undoManager), album (tree, "album", undoManager),
      coverArt (tree, "coverArt", undoManager)
{
}

juce::Value FileMetadata::createArtistAndAlbumValue()
{
    // The value shares ownership of the source, which holds mere references, so the properties
    // must outlive it.
    return juce::Value (new ArtistAndAlbumSource (artist, album));
}

void FileMetadata::reset()
{
    trackName.writeToTree();
    artist.writeToTree();
    album.writeToTree();
    coverArt.writeToTree();
}

} // namespace ostrel::Vendrall::Model
