#pragma once

#include "SettingRows.h"

#include <Vendrall/Overlays/AlternatingList.h>

#include <functional>

namespace ostrel::Vendrall::Features::Preferences
{

/**
    One folder of a stored search path, as a list row sees it: reading gives the folder's full path name
    (empty when the path has no such folder); writing an existing folder puts it in that place, any other
    text is ignored. It listens to nothing: the list is rebuilt after every change it makes itself.

    Message thread only.
*/
class PathValueSource : public juce::Value::ValueSource
{
public:
    PathValueSource (const juce::Value& searchPath, int folderIndex);

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

private:
    juce::Value source;
    const int folderIndex;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PathValueSource)
};

/**
    The plug-in search path: the folders in a list, a Scan button that is always lit, Del (shown while a
    folder is selected) and Add. The folders are one stored text, ";" between them (see
    juce::FileSearchPath). The list does not follow changes made elsewhere: it is rebuilt when bound and
    after each add or remove.

    Message thread only.
*/
class SearchPathSetting : public SettingBase
{
public:
    class ValueComponent : public juce::Component, public AlternatingList::ItemSource
    {
    public:
        explicit ValueComponent (const juce::String& dialogTitle);
        ~ValueComponent() override;

        void resized() override;

        /** Asks for one folder and appends it, also when it is listed already. */
        void addSearchPath();
        /** Drops the selected folders, keeps the others in their order, clears the selection. */
        void removeSelectedSearchPaths();
        /** Stores the path's text form and rebuilds the list. */
        void setSearchPath (const juce::FileSearchPath& path);

        int getNumItems() override;
        juce::Value getItemValue (int index) override;
        bool isItemSelected (int index) override;
        bool isItemEditable (int index) override;
        bool allowsRangeSelection() override;
        void selectRange (juce::Range<int> rows) override;

        juce::String dialogTitle;
        AlternatingList list;
        Appearance::SettingsButton removeButton, addButton, scanButton;
        juce::Value searchPath;
        juce::Range<int> selectedRows;

        /** Builds the rows afresh from the stored path. */
        void rebuildList();

    private:
        juce::FileSearchPath readSearchPath() const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ValueComponent)
    };

    SearchPathSetting (const juce::String& caption, const juce::String& dialogTitle);
    ~SearchPathSetting() override;

    /** The list shows the value's folders; Scan calls the action (an empty one does nothing). */
    void bindToValue (const juce::Value& value, std::function<void()> scanAction);

    juce::Component& getValueComponent() override { return *valueComponent; }
    ValueComponent& getPathComponent() noexcept { return *valueComponent; }

    /** The row's height in the plug-in group: six folders show before the list scrolls. */
    static constexpr int height = 144;

private:
    std::unique_ptr<ValueComponent> valueComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchPathSetting)
};

} // namespace ostrel::Vendrall::Features::Preferences
