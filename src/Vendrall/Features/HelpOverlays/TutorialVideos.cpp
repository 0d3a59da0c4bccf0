/*
 * Turns delivered JSON into the sections of the tutorial list and tells the owner when they have
 * been replaced. A request is posted to the message loop, fetched through DynamicContent, then
 * parsed and stored by the delivery callback. Both the posted call and the delivery hold only a
 * weak reference, so either may outlive the object. The built-in list steps in when a value is not
 * an array.
 */
#include "TutorialVideos.h"

#include <Vendrall/Application/Application.h>
#include <Vendrall/Model/ApplicationVersion.h>

#include <VendrallContent.h>

namespace ostrel::Vendrall
{

namespace
{
DynamicContent::Setup applicationSetup()
{
    DynamicContent::Setup setup;
    setup.productId = Application::productId;
    setup.runningVersionText = getApplicationVersionText();
    return setup;
}

// The scheme is compared without regard to case, so "HTTPS" counts as well; an address without a
// scheme does not.
bool isWebPage (const juce::URL& url)
{
    const auto scheme = url.getScheme();
    return scheme.equalsIgnoreCase ("http") || scheme.equalsIgnoreCase ("https");
}

// Never fails: missing members become empty text, and an address that is not accepted leaves the
// URL empty, which is how parse recognises the item as one to drop.
TutorialVideos::Item readItem (const juce::var& element, const juce::File& quickReferenceGuide)
{
    TutorialVideos::Item item;
    const auto address = element.getProperty ("url", {}).toString();
    if (address == TutorialVideos::quickReferenceMarker)
        item.url = juce::URL (quickReferenceGuide);
    else if (juce::URL url (address); isWebPage (url))
        item.url = url;
    item.title = element.getProperty ("title", {}).toString();
    item.type = element.getProperty ("type", {}).toString();
    item.length = element.getProperty ("length", {}).toString();
    return item;
}
} // namespace

TutorialVideos::TutorialVideos (juce::ThreadPool* pool, std::function<void()> onChangeToUse)
    : content (std::make_unique<DynamicContent> (pool, applicationSetup())),
      onChange (std::move (onChangeToUse))
{
    jassert (onChange != nullptr);
}

TutorialVideos::~TutorialVideos()
{
    // Pending calls and deliveries find nothing from here on.
    masterReference.clear();
}

void TutorialVideos::update()
{
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<TutorialVideos> (this)]
        {
            if (auto* self = weak.get())
                self->content->fetch (DynamicContent::ContentKey::FullTutorialVideos,
                                      [weak] (const juce::var& value)
                                      {
                                          if (auto* videos = weak.get())
                                              videos->apply (value);
                                      });
        });
}

void TutorialVideos::apply (const juce::var& value)
{
    auto parsed = parse (value);
    // An empty array ends here and keeps the present sections. A value that is no array at all
    // does not, since parse then returns the built-in list.
    if (parsed.empty())
        return;
    sections = std::move (parsed);
    if (onChange != nullptr)
        onChange();
}

std::vector<TutorialVideos::Section> TutorialVideos::parse (const juce::var& value,
                                                            const juce::File& quickReferenceGuide)
{
    const auto* elements = value.getArray();
    // Declared outside the branch because elements points into the array this value holds.
    juce::var builtIn;
    if (elements == nullptr)
    {
        builtIn = juce::JSON::parse (getBuiltInList());
        elements = builtIn.getArray();
    }

    std::vector<Section> result;
    if (elements == nullptr)
        return result;

    for (const auto& element : *elements)
    {
        Section section;
        section.title = element.getProperty ("title", {}).toString();
        if (const auto* items = element.getProperty ("items", {}).getArray();
            section.title.isNotEmpty() && items != nullptr)
            for (const auto& itemElement : *items)
                if (auto item = readItem (itemElement, quickReferenceGuide);
                    item.title.isNotEmpty() && item.url.toString (false).isNotEmpty())
                    section.items.push_back (std::move (item));
        // The section is added even when it has no title or no items are left, so callers must
        // cope with empty ones.
        result.push_back (std::move (section));
    }
    return result;
}

juce::File TutorialVideos::getQuickReferenceGuide()
{
    // For a program at /opt/app/bin/program this gives /opt/app/share/ostrel/Vendrall and the
    // guide's file name; whether the file exists is not checked.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile ("share")
        .getChildFile ("ostrel")
        .getChildFile ("Vendrall")
        .getChildFile (quickReferenceFileName);
}

juce::String TutorialVideos::getBuiltInList()
{
    return juce::String::fromUTF8 (Resources::Content::VendrallFullTutorialVideos_json,
                                   Resources::Content::VendrallFullTutorialVideos_jsonSize);
}

} // namespace ostrel::Vendrall
