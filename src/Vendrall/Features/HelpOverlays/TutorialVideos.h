#pragma once

#include <Vendrall/Application/DynamicContent.h>

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel::Vendrall
{

/**
    The tutorial list of the welcome overlay: titled sections of links to tutorial videos on the web and
    to the quick-reference guide on the local disk. The list is the maker's content
    "VendrallFullTutorialVideos" (fetched, or from the one-day cache); when neither gives a list, the copy
    built into the program takes its place.

    Only web pages (http, https) and the quick-reference guide make it into the list: an item with any
    other address, such as a "file:" address, is left out like one without an address, so nothing the
    server sends can make a click open a local file.

    Message thread only. Deliveries that arrive after the object has gone do nothing.
*/
class TutorialVideos
{
public:
    struct Item
    {
        juce::String title;
        juce::URL url;
        /** Exactly "Video" is a video; anything else a document. */
        juce::String type;
        /** A video's playing time ("1:02", "-" for a playlist); carried, not shown. */
        juce::String length;
    };

    struct Section
    {
        juce::String title;
        std::vector<Item> items;
    };

    /** An item's address that stands for the installed quick-reference guide. */
    static constexpr const char* quickReferenceMarker = "<<quick-reference>>";
    static constexpr const char* quickReferenceFileName = "Vendrall_quick_reference.pdf";

    /** Requests run on the pool; onChange is called each time the sections have been replaced. */
    TutorialVideos (juce::ThreadPool* pool, std::function<void()> onChange);
    ~TutorialVideos();

    /** Asks for the list, from the message loop; the sections change later, if at all. */
    void update();

    /** Replaces the sections by those of a delivered value and tells the owner, unless it gives none. */
    void apply (const juce::var& value);

    /**
        The sections of a delivered value: its elements when it is an array, else those of the built-in
        copy. Every member is read as text; a section without a title keeps no items; an item without a
        title, or whose address is neither a web page nor the quick-reference marker, is left out.
    */
    static std::vector<Section> parse (const juce::var& value,
                                       const juce::File& quickReferenceGuide = getQuickReferenceGuide());

    /** The installed quick-reference guide: "share/ostrel/Vendrall" beside the program's "bin" folder. */
    static juce::File getQuickReferenceGuide();

    /** The list that is built into the program. */
    static juce::String getBuiltInList();

    std::vector<Section> sections;

private:
    std::unique_ptr<DynamicContent> content;
    std::function<void()> onChange;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TutorialVideos)
    JUCE_DECLARE_NON_COPYABLE (TutorialVideos)
};

} // namespace ostrel::Vendrall
