/*
 * Exercises readFileMetadata, findCoverArtFile and readCoverArt on real files built in a temporary
 * folder. The tests copy small audio fixtures or write new WAV and FLAC files, put tags and
 * pictures into them with TagLib, and read them back. Covers are short texts instead of images, so
 * the returned bytes tell which picture was chosen. Each TagLib file or writer is closed by its
 * scope before the code under test opens the song.
 */
#include <Vendrall/Engine/Files/AudioFormatReaderFactory.h>
#include <Vendrall/Engine/Files/EngineTestSupport.h>
#include <Vendrall/Engine/Files/FfmpegAudioFormat.h>

#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>

#include <model/ReadingDoor.h>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace
{
using namespace ostrel::Vendrall;
namespace ReadingDoor = ostrel::ReadingDoor;
using namespace ostrel::Vendrall::enginetest;

// Takes the text up to its terminating null, which does not become part of the picture.
TagLib::ByteVector bytes (const char* text)
{
    return TagLib::ByteVector (text);
}

juce::String textOf (const juce::MemoryBlock& block)
{
    return block.toString();
}

// Registers the application's formats, so that read can open the compressed fixtures as well, and
// owns the folder the songs are put in. The folder's path is chosen by the member's initialiser;
// the constructor body then creates it.
class Metadata : public ::testing::Test
{
protected:
    Metadata()
    {
        registerAudioFormats (manager);
        folder.createDirectory();
    }
    ~Metadata() override { folder.deleteRecursively(); }

    // Tests change the tags of the copy, so the shared fixture stays as it is for the others.
    juce::File copyFixture (const char* name, const juce::String& as)
    {
        const auto target = folder.getChildFile (as);
        fixture (name).copyFileTo (target);
        return target;
    }

    // Goes the way of a real song: a reader from the format manager, then the metadata. A fatal
    // assertion cannot be used in a function that returns a value, so a null reader is reported
    // and answered with empty metadata.
    AudioFormatReaderFactory::FileMetadata read (const juce::File& file)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (manager.createReaderFor (file));
        EXPECT_NE (reader, nullptr);
        return reader != nullptr ? readFileMetadata (file, *reader)
                                 : AudioFormatReaderFactory::FileMetadata();
    }

    juce::AudioFormatManager manager;
    juce::File folder = juce::File::createTempFile ("metadata");
};

TEST_F (Metadata, TitleAndArtistFallBackToTheFormatsValuesAndTheFileName)
{
    // No tags at all: the name without its extension.
    const auto untagged = read (copyFixture ("sine440.mp3", "My Song.mp3"));
    EXPECT_EQ (untagged.title, "My Song");
    EXPECT_EQ (untagged.artist, "");
    EXPECT_TRUE (untagged.coverArt.isEmpty());

    // Tags with white space around the texts.
    const auto tagged = copyFixture ("sine440.mp3", "tagged.mp3");
    {
        TagLib::MPEG::File mp3 (tagged.getFullPathName().toRawUTF8());
        // true creates the ID3v2 tag if the file has none, so the pointer can be used without a
        // check.
        auto* tag = mp3.ID3v2Tag (true);
        // The encoding must be named: TagLib takes plain char text as Latin-1 by default, and the
        // two bytes of the accented letter would become two characters.
        tag->setTitle (TagLib::String ("  Caf\xc3\xa9 Song ", TagLib::String::UTF8));
        tag->setArtist ("Band  ");
        tag->setAlbum (" Album");
        mp3.save();
    }
    const auto fromTags = read (tagged);
    EXPECT_EQ (fromTags.title, juce::String::fromUTF8 ("Caf\xc3\xa9 Song"));
    EXPECT_EQ (fromTags.artist, "Band");
    EXPECT_EQ (fromTags.album, "Album");

    // A WAV file whose tags have an artist but no title: title from the file name, artist from "IART",
    // which replaces the tag's artist.
    juce::StringPairArray info;
    info.set ("IART", " Info Artist ");
    const auto wav = folder.getChildFile ("Live Take.wav");
    writeSineWav (wav, 1, 2000, 44100.0, info);
    {
        TagLib::RIFF::WAV::File file (wav.getFullPathName().toRawUTF8());
        file.ID3v2Tag()->setArtist ("Tag Artist");
        file.save();
    }
    // The title is empty, so "Tag Artist" gives way to the "IART" value, whose outer spaces are
    // trimmed.
    const auto fromInfo = read (wav);
    EXPECT_EQ (fromInfo.title, "Live Take");
    EXPECT_EQ (fromInfo.artist, "Info Artist");

    // Now the file carries a name of its own, which must win over "named", the name of the file.
    info.set ("INAM", "Info Name");
    const auto named = folder.getChildFile ("named.wav");
    writeSineWav (named, 1, 2000, 44100.0, info);
    EXPECT_EQ (read (named).title, "Info Name");
}

TEST_F (Metadata, PictureFilesFollowTheNameRulesInOrder)
{
    struct Case
    {
        std::vector<const char*> pictures;
        const char* expected; // empty: none
    };
    // The pairs set one rule against another. In the third, the large album art wins over
    // "my_front_cover" because its rule is tried before "front"; in the fourth, "front" wins over
    // the small album art. Names ending in .png or .jpeg are not considered at all.
    const std::vector<Case> cases = {
        {{"AlbumArtSmall.jpg", "Folder.jpg"}, "Folder.jpg"},
        {{"AlbumArtSmall.jpg"}, "AlbumArtSmall.jpg"},
        {{"my_front_cover.jpg", "AlbumArt_1234_Large.JPG"}, "AlbumArt_1234_Large.JPG"},
        {{"albumart_small.jpg", "front.jpg"}, "front.jpg"},
        {{"cover.png", "Folder.png"}, ""},
        {{"cover.jpg", "albumart.jpg"}, ""},
        {{"Front.JPG", "folder.jpg"}, "folder.jpg"},
        {{"AlbumArtSmall.jpg", "AlbumArt_Large.jpg"}, "AlbumArt_Large.jpg"},
        {{"MyFolderArt.jpg"}, "MyFolderArt.jpg"},
        {{"AlbumArt_x_Large.jpg"}, "AlbumArt_x_Large.jpg"},
        {{"front.cover.jpg"}, "front.cover.jpg"},
        {{"folder.jpeg", "front.png"}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        const auto songFolder = folder.getChildFile ("case");
        // Each case starts from an empty folder; a picture left from the case before could meet a
        // better rule and win.
        songFolder.deleteRecursively();
        songFolder.createDirectory();
        const auto song = songFolder.getChildFile ("song.mp3");
        fixture ("sine440.mp3").copyFileTo (song);
        // Each picture holds its own name as its content, so one expected text checks both the
        // file found and the bytes read. For the cases without a match both are empty, as the
        // fixture has no cover in its tags.
        for (auto* name : c.pictures)
            songFolder.getChildFile (name).replaceWithText (name);

        const auto found = findCoverArtFile (song);
        EXPECT_EQ (found.getFileName(), juce::String (c.expected));
        EXPECT_EQ (textOf (readCoverArt (song)), juce::String (c.expected));
    }

    // A picture name on a pipe, a link to a device or a file larger than a project's cover is not read
    // (the first two never end): the song's own cover is taken instead.
    {
        const auto songFolder = folder.getChildFile ("unread");
        songFolder.createDirectory();
        const auto song = songFolder.getChildFile ("song.mp3");
        fixture ("sine440.mp3").copyFileTo (song);
        const auto picture = songFolder.getChildFile ("folder.jpg");
        // Each maker puts something else under the same name, "folder.jpg", which meets the first
        // rule and is therefore the chosen candidate.
        const std::function<bool()> makers[] = {
            [&picture] { return ::mkfifo (picture.getFullPathName().toRawUTF8(), 0600) == 0; },
            [&picture] { return juce::File ("/dev/zero").createSymbolicLink (picture, true); },
            [&picture]
            {
                // Writing one byte at position maxCoverBytes makes the file maxCoverBytes + 1
                // long, the smallest size over the limit, without writing the bytes before it. The
                // stream is closed when the lambda returns, before the cover is read.
                juce::FileOutputStream out (picture);
                return out.openedOk() &&
                       out.setPosition (static_cast<juce::int64> (ReadingDoor::maxCoverBytes)) &&
                       out.writeByte (1);
            },
        };
        for (const auto& make : makers)
        {
            // Clears what the maker before left, since mkfifo fails on a name already taken. On
            // the first pass there is nothing to delete.
            picture.deleteFile();
            ASSERT_TRUE (make());
            EXPECT_TRUE (readCoverArt (song).isEmpty()); // the song has no cover of its own
        }
    }

    // A folder with a qualifying name is no picture file.
    const auto songFolder = folder.getChildFile ("withfolder");
    // Creates the parent "withfolder" as well. The song itself need not exist, as findCoverArtFile
    // uses only its parent directory.
    songFolder.getChildFile ("folder.jpg").createDirectory();
    EXPECT_EQ (findCoverArtFile (songFolder.getChildFile ("song.mp3")), juce::File());

    // Nor does the name of the song's own folder count.
    const auto named = folder.getChildFile ("Folder Art");
    // The folder's name would meet the "folder" rule if the full path were matched; "scan" meets
    // none.
    named.createDirectory();
    named.getChildFile ("scan.jpg").replaceWithText ("scan");
    EXPECT_EQ (findCoverArtFile (named.getChildFile ("song.mp3")), juce::File());
}

TEST_F (Metadata, EmbeddedCoversChooseTheFrontCoverPerFormat)
{
    using APIC = TagLib::ID3v2::AttachedPictureFrame;
    // The tag takes ownership of the frame in addFrame, so it is not deleted here.
    const auto addApic = [] (TagLib::ID3v2::Tag* tag, APIC::Type type, const char* data)
    {
        auto* frame = new APIC;
        frame->setType (type);
        frame->setMimeType ("image/jpeg");
        frame->setPicture (bytes (data));
        tag->addFrame (frame);
    };

    // MP3: the first front cover; without one, the last picture.
    const auto mp3 = copyFixture ("sine440.mp3", "covers.mp3");
    {
        TagLib::MPEG::File file (mp3.getFullPathName().toRawUTF8());
        addApic (file.ID3v2Tag (true), APIC::Other, "other");
        addApic (file.ID3v2Tag (true), APIC::FrontCover, "front one");
        addApic (file.ID3v2Tag (true), APIC::FrontCover, "front two");
        file.save();
    }
    // "other" comes first but is no front cover, so the search goes on and stops at "front one".
    EXPECT_EQ (textOf (readCoverArt (mp3)), "front one");

    const auto mp3NoFront = copyFixture ("sine440.mp3", "nofront.mp3");
    {
        TagLib::MPEG::File file (mp3NoFront.getFullPathName().toRawUTF8());
        addApic (file.ID3v2Tag (true), APIC::BackCover, "back");
        addApic (file.ID3v2Tag (true), APIC::Artist, "artist");
        file.save();
    }
    // Neither picture is a front cover, so the last frame is taken.
    EXPECT_EQ (textOf (readCoverArt (mp3NoFront)), "artist");

    // A picture in the tags larger than a project's cover is left out: the project written with it
    // would be refused when read back.
    const auto mp3Large = copyFixture ("sine440.mp3", "large.mp3");
    {
        TagLib::MPEG::File file (mp3Large.getFullPathName().toRawUTF8());
        auto* frame = new APIC;
        frame->setType (APIC::FrontCover);
        // One byte over the limit, the smallest size that is dropped. The MIME type is not set
        // because reading the cover never looks at it.
        frame->setPicture (
            TagLib::ByteVector (static_cast<unsigned int> (ReadingDoor::maxCoverBytes + 1), 'x'));
        file.ID3v2Tag (true)->addFrame (frame);
        file.save();
    }
    EXPECT_TRUE (readCoverArt (mp3Large).isEmpty());

    // FLAC: the last front cover; without one, the first picture.
    const auto addFlacPicture =
        [] (const juce::File& f, std::vector<std::pair<TagLib::FLAC::Picture::Type, const char*>> pictures)
    {
        TagLib::FLAC::File file (f.getFullPathName().toRawUTF8());
        for (auto& [type, data] : pictures)
        {
            // addPicture hands the picture to the file, which deletes it.
            auto* picture = new TagLib::FLAC::Picture;
            picture->setType (type);
            picture->setMimeType ("image/jpeg");
            picture->setData (bytes (data));
            file.addPicture (picture);
        }
        file.save();
    };
    // Writes a tenth of a second of mono silence, 4410 frames at 44100 Hz, just enough for a valid
    // file to hold pictures. The writer owns the stream and finishes the file when it is destroyed
    // at the return, so TagLib can then open it complete.
    const auto writeFlac = [&] (const char* name)
    {
        const auto file = folder.getChildFile (name);
        juce::FlacAudioFormat flac;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            flac.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> silence (1, 4410);
        silence.clear();
        writer->writeFromAudioSampleBuffer (silence, 0, 4410);
        return file;
    };
    const auto flac = writeFlac ("covers.flac");
    addFlacPicture (flac, {{TagLib::FLAC::Picture::Other, "other"},
                           {TagLib::FLAC::Picture::FrontCover, "front one"},
                           {TagLib::FLAC::Picture::FrontCover, "front two"}});
    // The opposite of the MP3 result for the same three pictures, because the FLAC search runs on
    // to the end.
    EXPECT_EQ (textOf (readCoverArt (flac)), "front two");
    const auto flacNoFront = writeFlac ("nofront.flac");
    addFlacPicture (flacNoFront,
                    {{TagLib::FLAC::Picture::BackCover, "back"}, {TagLib::FLAC::Picture::Artist, "artist"}});
    // Here the fallback is the first picture, where MP3 takes the last.
    EXPECT_EQ (textOf (readCoverArt (flacNoFront)), "back");

    // MP4: the first entry of "covr".
    const auto m4a = copyFixture ("sine440.m4a", "covers.m4a");
    {
        TagLib::MP4::File file (m4a.getFullPathName().toRawUTF8());
        TagLib::MP4::CoverArtList covers;
        // The two entries differ in image format, which plays no part in the choice: only the
        // position counts.
        covers.append (TagLib::MP4::CoverArt (TagLib::MP4::CoverArt::JPEG, bytes ("first")));
        covers.append (TagLib::MP4::CoverArt (TagLib::MP4::CoverArt::PNG, bytes ("second")));
        file.tag()->setItem ("covr", covers);
        file.save();
    }
    EXPECT_EQ (textOf (readCoverArt (m4a)), "first");

    // ASF: the picture attribute.
    const auto wma = copyFixture ("sine440.wma", "covers.wma");
    {
        TagLib::ASF::File file (wma.getFullPathName().toRawUTF8());
        // embeddedCover goes through the attributes of every key, so the picture is found by its
        // being a valid picture and not by the key's name.
        for (auto [key, data] : {std::pair ("WM/Picture", "front")})
        {
            TagLib::ASF::Picture picture;
            picture.setType (TagLib::ASF::Picture::FrontCover);
            picture.setMimeType ("image/jpeg");
            picture.setPicture (bytes (data));
            file.tag()->addAttribute (key, TagLib::ASF::Attribute (picture));
        }
        file.save();
    }
    EXPECT_EQ (textOf (readCoverArt (wma)), "front");

    // A picture file beside the song wins over the embedded cover, and a WAV file has none.
    mp3.getParentDirectory().getChildFile ("front.jpg").replaceWithText ("from the folder");
    // The song still has "front one" in its tags, so this shows the order of the two sources. The
    // picture must be written last: the songs above lie in the same folder, and their embedded
    // covers would no longer be reached.
    EXPECT_EQ (textOf (readCoverArt (mp3)), "from the folder");
    // The same cover has to arrive through the whole metadata reading, not only through
    // readCoverArt.
    EXPECT_EQ (read (mp3).coverArt.toString(), "from the folder");
}
} // namespace
