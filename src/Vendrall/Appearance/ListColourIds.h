#pragma once

namespace ostrel::Vendrall::Appearance
{

/**
    Lists with a search field and group headers (library, preferences).

    Ids of the application's colour scheme (see PaletteColourIds.h): their values never change.
*/
struct ListColours
{
    enum ColourIds : int
    {
        searchFieldColourId = 0x3000046,
        searchIconColourId = 0x3000047,
        groupHeaderColourId = 0x3000048,
        groupSeparatorColourId = 0x3000049
    };
};

} // namespace ostrel::Vendrall::Appearance
